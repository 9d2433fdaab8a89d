/*
 * Formats refusals and timestamps, and holds the text and JSON checks that request handlers share;
 * nothing here keeps state or locks.
 */
#include "appliance-sim/replies.hpp"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "appliance-sim/appliance.hpp"

namespace sim {

void Refuse(httplib::Response& res, int status, const std::string& message) {
  // ordered_json keeps status ahead of message; plain json would sort the keys.
  Reply(res, status, nlohmann::ordered_json{{"status", false}, {"message", message}}.dump());
}

std::string NowIso() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  struct tm utc {};
  gmtime_r(&t, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, hence the unsigned cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasMember(const nlohmann::json& obj, const char* key, nlohmann::json::value_t type) {
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  // The parser stores 42 as unsigned, so comparing types exactly would reject it.
  if (type == nlohmann::json::value_t::number_integer) return it->is_number_integer();
  return it->type() == type;
}

}  // namespace sim
