/*
 * Reads two environment overrides at each call, treating an empty variable like an unset one and
 * falling back to the caller's or the built-in value.
 */
#include "commands/appliance/settings.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace appliance {

namespace {
constexpr const char* kDefaultRegistryAccount = "482910376154";
}

void waitSeconds(int defaultSeconds) {
  int seconds = defaultSeconds;
  if (const char* v = std::getenv("KV_DB_WAIT_SECONDS"); v != nullptr && *v != '\0') {
    std::string_view text(v);
    int parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole text must parse: 30 replaces the default, while 30s, -5 or an overflowing number
    // keeps it.
    if (ec == std::errc() && end == text.data() + text.size() && parsed >= 0) seconds = parsed;
  }
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::string registryAccount() {
  const char* v = std::getenv("KV_REGISTRY_ACCOUNT");
  return (v != nullptr && *v != '\0') ? v : kDefaultRegistryAccount;
}

}  // namespace appliance
