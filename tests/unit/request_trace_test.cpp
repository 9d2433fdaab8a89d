#include <gtest/gtest.h>

#include "appliance_api/request_trace.hpp"

namespace {

TEST(RequestTrace, UrlsLoseTheirSecrets) {
  struct Case {
    std::string url, shown;
  } cases[] = {
      {"https://a.example/api/x", "https://a.example/api/x"},
      {"https://op:pw@a.example:8443/x", "https://op:***@a.example:8443/x"},
      {"https://op@a.example/x", "https://op@a.example/x"},
      {"http://a/x?limit=999&filter=sshkey", "http://a/x?limit=999&filter=sshkey"},
      {"http://a/x?token=abc&limit=1", "http://a/x?token=***&limit=1"},
      {"http://a/x?apiKey=k&Password=p&sig=1#frag", "http://a/x?apiKey=***&Password=***&sig=1#frag"},
      {"http://a/x?flag&x-auth-token=1", "http://a/x?flag&x-auth-token=***"},
      {"http://a/p@th", "http://a/p@th"},  // an @ in the path is no user
  };
  for (const auto& c : cases) EXPECT_EQ(appliance_api::UrlWithoutSecrets(c.url), c.shown) << c.url;
}

TEST(RequestTrace, OneLineNamesStatusBytesAndTime) {
  using std::chrono::milliseconds;
  EXPECT_EQ(appliance_api::ExchangeLine({"GET", "http://a/x", 200, 0, 1234, milliseconds(7), ""}),
            "GET http://a/x: HTTP 200, sent 0 bytes, received 1234 bytes, 7 ms");
  EXPECT_EQ(appliance_api::ExchangeLine({"POST", "http://a/x", 0, 10, 0, milliseconds(2000), "Connection refused\n"}),
            "POST http://a/x: no answer, sent 10 bytes, received 0 bytes, 2000 ms (Connection refused)");
}

}  // namespace
