#include <gtest/gtest.h>

#include "base/csv.hpp"

using Records = std::vector<std::vector<std::string>>;

TEST(Csv, StandardQuoting) {
  auto p = base::ReadCsv(
      "a,b,c\r\n"
      "\"x, y\",\"say \"\"hi\"\"\", z \n"
      "\n"
      "\"two\nlines\",,\"\"\n"
      "last,row,\"end\"");
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.records, (Records{{"a", "b", "c"},
                                {"x, y", "say \"hi\"", " z "},
                                {"two\nlines", "", ""},
                                {"last", "row", "end"}}));
}

TEST(Csv, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
    size_t recordsBefore;
  } cases[] = {
      {"a,b\nc,d\ne,f\"g\n", "parse error on line 3, column 4: bare \" in non-quoted field", 2},
      {"a,b\n\"c\"d,e\n", "parse error on line 2, column 4: extraneous or missing \" in quoted-field", 1},
      {"a,b\n\"c,d\n\nmore", "record on line 2; parse error on line 4, column 5: extraneous or missing \" in quoted-field", 1},
      {"a,b\nc,d\ne\n", "record on line 3: wrong number of fields", 2},
  };
  for (const auto& c : cases) {
    auto p = base::ReadCsv(c.text);
    EXPECT_EQ(p.error, c.error) << c.text;
    EXPECT_EQ(p.records.size(), c.recordsBefore) << c.text;
  }
}

TEST(Csv, FieldCountRules) {
  EXPECT_EQ(base::ReadCsv("a\nb,c\n", -1).records, (Records{{"a"}, {"b", "c"}}));
  EXPECT_EQ(base::ReadCsv("a,b\n", 3).error, "record on line 1: wrong number of fields");
  EXPECT_TRUE(base::ReadCsv("").records.empty());
  EXPECT_EQ(base::ReadCsv("").error, "");
}
