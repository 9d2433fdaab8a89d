// Costs that every listing command pays: re-indenting the appliance's
// answer and drawing the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/files.hpp"
#include "base/json_pretty.hpp"
#include "base/table.hpp"

// Builds a synthetic list body by plain concatenation: listAnswer(2) gives one object whose data
// array holds web-0 and web-1. The text has to stay valid JSON for the re-indenter to do its full
// work on it.
static std::string listAnswer(int items) {
  std::string s = R"({"status":true,"data":[)";
  for (int i = 0; i < items; ++i) {
    if (i) s += ',';
    s += R"({"_id":"6b76000000000000000)" + std::to_string(i) +
         R"(","alias":"web-)" + std::to_string(i) + R"(","host":"10.0.0.)" + std::to_string(i % 250) +
         R"(","port":22,"connection":"success","tags":[],"meta":{}})";
  }
  return s + "]}";
}

static void BM_Prettyprint(benchmark::State& state) {
  // Built before the loop, so the cost of making the input stays out of the measured time.
  std::string body = listAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(base::Prettyprint(body));
  // Total bytes over all iterations, which lets the library report throughput that compares across
  // input sizes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Prettyprint)->Arg(100)->Arg(10000);

// A saved appliance answer named by KVCTL_BENCH_JSON, so the same file can be
// handed to another pretty-printer for comparison (scripts/bench).
static void BM_PrettyprintFile(benchmark::State& state) {
  const char* path = std::getenv("KVCTL_BENCH_JSON");
  // An unset and an empty variable both skip the benchmark; the return keeps the timed loop from
  // being entered after the skip.
  if (path == nullptr || *path == '\0') {
    state.SkipWithError("KVCTL_BENCH_JSON is not set");
    return;
  }
  base::FileRead file = base::ReadWholeFile(path);
  if (!file.error.empty()) {
    state.SkipWithError(file.error.c_str());
    return;
  }
  const std::string& body = file.content;
  for (auto _ : state) benchmark::DoNotOptimize(base::Prettyprint(body));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_PrettyprintFile)->Unit(benchmark::kMillisecond);

static void BM_RenderTable(benchmark::State& state) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < state.range(0); ++i) {
    rows.push_back({"web-" + std::to_string(i), "10.0.0." + std::to_string(i % 250), "success",
                    "a longer description that needs wrapping across more than one line", std::to_string(i)});
  }
  for (auto _ : state) {
    // The rows are prepared once, but the header list is built anew inside the timed loop and
    // counts towards the result.
    benchmark::DoNotOptimize(base::RenderTable({"alias", "host", "connection", "description", "n"}, rows));
  }
}
BENCHMARK(BM_RenderTable)->Arg(100)->Arg(5000);

BENCHMARK_MAIN();
