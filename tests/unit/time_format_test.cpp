#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/time_format.hpp"

namespace {

// Local zone fixed for the duration of a test.
class TimeFormat : public ::testing::Test {
 protected:
  void SetUp() override { setZone("UTC0"); }
  void TearDown() override {
    if (old_) setenv("TZ", old_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  void setZone(const char* tz) {
    if (!saved_) {
      saved_ = true;
      if (const char* o = std::getenv("TZ")) old_ = o;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  bool saved_ = false;
  std::optional<std::string> old_;
};

TEST_F(TimeFormat, PrintsBothFormsFromTheZoneGiven) {
  struct Case {
    const char* in;
    const char* rfc;
    const char* table;
    const char* clock;
  } cases[] = {
      {"2024-01-31T09:05:07Z", "2024-01-31T09:05:07Z", "2024-01-31 09:05:07 +0000 UTC", "09:05:07"},
      {"2024-01-31t09:05:07.250000000z", "2024-01-31T09:05:07.25Z", "2024-01-31 09:05:07.25 +0000 UTC", "09:05:07"},
      {"2024-02-29T23:59:59.000000001+05:30", "2024-02-29T23:59:59.000000001+05:30",
       "2024-02-29 23:59:59.000000001 +0530 +0530", "23:59:59"},
      {"1999-12-31T00:00:00.1234567891-08:00", "1999-12-31T00:00:00.123456789-08:00",
       "1999-12-31 00:00:00.123456789 -0800 -0800", "00:00:00"},
  };
  for (const auto& c : cases) {
    auto t = base::ParseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in;
    EXPECT_EQ(base::FormatRFC3339(*t), c.rfc);
    EXPECT_EQ(base::FormatDateTimeZone(*t), c.table);
    EXPECT_EQ(base::FormatClock(*t), c.clock);
  }
}

TEST_F(TimeFormat, AnOffsetTheLocalZoneUsesTakesItsName) {
  setZone("IST-5:30");
  auto t = base::ParseRFC3339("2024-01-31T09:05:07+05:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(base::FormatDateTimeZone(*t), "2024-01-31 09:05:07 +0530 IST");
  auto other = base::ParseRFC3339("2024-01-31T09:05:07+01:00");
  ASSERT_TRUE(other);
  EXPECT_EQ(base::FormatDateTimeZone(*other), "2024-01-31 09:05:07 +0100 +0100");
}

TEST_F(TimeFormat, TheZeroTime) {
  base::Timestamp zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(base::FormatRFC3339(zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(base::FormatDateTimeZone(zero), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_EQ(base::FormatClock(zero), "00:00:00");
}

TEST_F(TimeFormat, RefusesWhatIsNotRFC3339) {
  for (const char* bad : {"", "null", "2024-01-31", "2024-01-31 09:05:07Z", "2024-01-31T09:05:07",
                          "2024-01-31T09:05:07+0530", "2024-01-31T09:05:07.Z", "2024-13-01T00:00:00Z",
                          "2023-02-29T00:00:00Z", "2024-01-31T24:00:00Z", "2024-01-31T09:60:00Z",
                          "2024-01-31T09:05:07+24:00", "2024-01-31T09:05:07Zjunk", "24-01-31T09:05:07Z"}) {
    EXPECT_FALSE(base::ParseRFC3339(bad)) << bad;
  }
}

}  // namespace
