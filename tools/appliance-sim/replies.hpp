#pragma once
// Small pieces every route family answers with.
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Response;
}

namespace sim {

// A refusal in the appliance's usual shape: {"status":false,"message":…}.
void Refuse(httplib::Response& res, int status, const std::string& message);

// The current UTC time as the appliance stamps records: 2024-01-31T09:05:07.123Z.
std::string NowIso();

// ASCII lower case.
std::string Lower(std::string s);

// `obj` has member `key` of `type`; number_integer also takes unsigned numbers.
bool HasMember(const nlohmann::json& obj, const char* key, nlohmann::json::value_t type);

}  // namespace sim
