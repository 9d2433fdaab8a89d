/*
 * Loads the image archive through `docker load` while a second thread draws a spinner.
 * loadContainers starts the indicator, blocks on the child process, stops the indicator and then
 * prints the captured output as a ticked list. The two threads share just the stop flag, guarded
 * by the mutex, and the condition variable that cuts the wait between frames short.
 */
#include "commands/appliance/image_load.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "commands/appliance/installation.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"

namespace appliance {

const char* const ProgressIndicator::kFrames[10] = {"\u280B", "\u2819", "\u2839", "\u2838", "\u283C",
                                                    "\u2834", "\u2826", "\u2827", "\u2807", "\u280F"};

ProgressIndicator::ProgressIndicator(Writer write, std::chrono::milliseconds interval)
    : write_(std::move(write)), interval_(interval) {}

// Destroying a joinable std::thread terminates the program, so the thread is also joined when an
// exception leaves the scope early.
ProgressIndicator::~ProgressIndicator() { Stop(); }

void ProgressIndicator::Start() {
  // A second call while running does nothing. After Stop() the thread is no longer joinable, so
  // the indicator can be started again.
  if (thread_.joinable()) return;
  stop_ = false;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Under a thread limit the load goes on without its indicator.
  }
}

void ProgressIndicator::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so the change cannot fall between run()'s check of the flag and its
    // wait, where the wake-up would be lost.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressIndicator::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (size_t frame = 0;; frame = (frame + 1) % 10) {
    if (stop_) break;
    // Writing without the lock keeps slow output from blocking Stop() at the mutex. The wait tests
    // the flag before sleeping, so a stop during the write is noticed at once.
    lock.unlock();
    write_(std::string("\r    ") + kFrames[frame] + "  Still loading, please wait...");
    lock.lock();
    wake_.wait_for(lock, interval_, [this] { return stop_; });
  }
  lock.unlock();
  write_("\r");
}

bool loadContainers() {
  struct stat st {};
  // The size serves the message alone: 2147483648 bytes print as 2048 MB. When stat fails, the
  // load is still tried.
  if (stat("containers.tar", &st) == 0) {
    base::Out(base::Sprintf(">>>> Loading appliance into memory (%.0f MB). This can take a few minutes...\n",
                            static_cast<double>(st.st_size) / 1048576.0));
  } else {
    say(">>>> Loading appliance into the memory. This can take a few minutes...");
  }
  std::fflush(stdout);

  ProgressIndicator indicator([](const std::string& text) {
    base::Out(text);
    std::fflush(stdout);
  });
  indicator.Start();
  base::ProcessResult r = base::RunProcess(base::ProcessSpec({"docker", "load", "-i", "containers.tar"})
                                               .Out(base::Stream::Capture)
                                               .Err(base::Stream::Inherit));
  // Joins the spinner before anything else is printed, so no frame lands among the result lines.
  indicator.Stop();
  say("");

  if (!r.ok()) {
    say(">>>> Failed to load containers with error:\n", r.error);
    return false;
  }
  std::string output = base::TrimSpace(r.out);
  size_t pos = 0;
  // Empty output skips the loop. A last line without "\n" is printed and then ends it.
  while (pos <= output.size() && !output.empty()) {
    size_t nl = output.find('\n', pos);
    std::string line = output.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) say("    \u2713 " + line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  say(">>>> Completed loading containers into the memory.");
  return true;
}

}  // namespace appliance
