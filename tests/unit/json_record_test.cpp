// The record decoder's rules, read from a document and as the pull reader
// reads them (both must agree), and the string helpers it sits beside.
#include <gtest/gtest.h>

#include "base/json_depth.hpp"
#include "base/json_record.hpp"
#include "base/strings.hpp"

namespace recordtest {

struct Leaf {
  std::string name;
  int64_t n = 0;
};

struct Sample {
  std::string text;
  int64_t count = 0;
  bool flag = false;
  base::Timestamp at;
  std::vector<std::string> words;
  Leaf leaf;
  std::vector<Leaf> leaves;
  base::KeptList raw = base::KeptList::array();
};

template <class V>
void Fields(V& v, Leaf& l) {
  v("name", l.name);
  v("n", l.n);
}

template <class V>
void Fields(V& v, Sample& s) {
  v("text", s.text);
  v("count", s.count);
  v("flag", s.flag);
  v("at", s.at);
  v("words", s.words);
  v("leaf", s.leaf);
  v("leaves", s.leaves);
  v("raw", s.raw);
}

// One line per sample, so a table row states every member at once.
std::string show(const Sample& s) {
  std::string out = s.text + "|" + std::to_string(s.count) + "|" + (s.flag ? "T" : "F") + "|" +
                    base::FormatRFC3339(s.at) + "|";
  for (const auto& w : s.words) out += "<" + w + ">";
  out += "|" + s.leaf.name + "/" + std::to_string(s.leaf.n) + "|";
  for (const auto& l : s.leaves) out += "[" + l.name + "/" + std::to_string(l.n) + "]";
  return out + "|" + s.raw.dump();
}

}  // namespace recordtest

namespace {

using recordtest::Sample;

constexpr const char* kZero = "0001-01-01T00:00:00Z";

TEST(JsonRecord, DocumentAndReaderFollowOneRule) {
  const std::string untouched = std::string("|0|F|") + kZero + "||/0||[]";
  struct Case {
    const char* body;
    std::string shown;
    bool mismatch;
  } cases[] = {
      // Absent and null members leave the defaults.
      {"{}", untouched, false},
      {R"({"text":null,"count":null,"flag":null,"at":null,"words":null,"leaf":null,"leaves":null,"raw":null})",
       untouched, false},
      // Every member of its type.
      {R"({"text":"t","count":-3,"flag":true,"at":"2024-01-31T09:05:07Z","words":["a","b"],
           "leaf":{"name":"x","n":2},"leaves":[{"name":"p"},{"n":4}],"raw":[{"z":1},2]})",
       R"(t|-3|T|2024-01-31T09:05:07Z|<a><b>|x/2|[p/0][/4]|[{"z":1},2])", false},
      // Wrong types leave the member as it was and count as a mismatch.
      {R"({"text":5})", untouched, true},
      {R"({"count":"7"})", untouched, true},
      {R"({"count":1.5})", untouched, true},
      {R"({"flag":"true"})", untouched, true},
      {R"({"leaf":[1]})", untouched, true},
      {R"({"raw":{"a":1}})", untouched, true},
      {R"({"words":"a"})", untouched, true},
      // Integers: the whole int64 range, nothing beyond it.
      {R"({"count":-9223372036854775808})", std::string("|-9223372036854775808|F|") + kZero + "||/0||[]", false},
      {R"({"count":9223372036854775808})", untouched, true},
      // Beyond double range: that member reads as null, the rest stays.
      {R"({"count":1e400,"text":"rest"})", std::string("rest|0|F|") + kZero + "||/0||[]", false},
      {R"({"text":-1e400,"leaf":{"n":1E+999,"name":"deep"}})", std::string("|0|F|") + kZero + "||deep/0||[]",
       false},
      // Text that is no RFC 3339 time leaves the zero time.
      {R"({"at":"yesterday"})", untouched, false},
      // Lists of texts keep their length; other items read as "".
      {R"({"words":["a",1,null,"b"]})", std::string("|0|F|") + kZero + "|<a><><><b>|/0||[]", false},
      // Lists of records skip the items that are no records; only non-null ones mismatch.
      {R"({"leaves":[null,{"name":"r"},null]})", std::string("|0|F|") + kZero + "||/0|[r/0]|[]", false},
      {R"({"leaves":[1,"x",{"name":"r"},[]]})", std::string("|0|F|") + kZero + "||/0|[r/0]|[]", true},
      // Repeated members: the last decides.
      {R"({"text":"a","text":"b","count":1,"count":"x"})", std::string("b|0|F|") + kZero + "||/0||[]", true},
      // A value that is no record at all: every member absent.
      {"null", untouched, false},
      {"[1,2]", untouched, true},
      {R"("text")", untouched, true},
  };
  // A document leaves absent members as they were in a record filled before.
  Sample filled;
  filled.text = "kept";
  filled.count = 7;
  EXPECT_TRUE(base::DecodeStrictRecord(base::ParseJson(R"({"count":null,"flag":true})"), filled));
  EXPECT_EQ(recordtest::show(filled), std::string("kept|7|T|") + kZero + "||/0||[]");
  // The pull reader starts from zero values.
  EXPECT_TRUE(base::DecodeStrictRecord(R"({"flag":true})", filled));
  EXPECT_EQ(recordtest::show(filled), std::string("|0|T|") + kZero + "||/0||[]");
  for (const auto& c : cases) {
    base::json doc = base::ParseJson(c.body);
    ASSERT_FALSE(doc.is_discarded()) << c.body;
    Sample fromDoc;
    bool shaped = base::DecodeStrictRecord(doc, fromDoc);
    EXPECT_EQ(recordtest::show(fromDoc), c.shown) << "document: " << c.body;
    EXPECT_EQ(shaped, !c.mismatch) << "document: " << c.body;

    Sample read;
    EXPECT_EQ(base::DecodeStrictRecord(c.body, read), !c.mismatch) << "reader: " << c.body;
    EXPECT_EQ(recordtest::show(read), c.shown) << "reader: " << c.body;
    EXPECT_EQ(recordtest::show(base::DecodeRecord<Sample>(c.body)), c.shown) << "lenient reader: " << c.body;
    EXPECT_EQ(recordtest::show(base::DecodeRecord<Sample>(doc)), c.shown) << "lenient document: " << c.body;
  }
}

TEST(JsonRecord, ListsOfRecords) {
  // Records kept when other items are skipped, and when they refuse the list.
  struct Case {
    const char* body;
    size_t skipping, refusing;
  } cases[] = {
      {"[]", 0, 0},
      {R"([{"name":"a"},{"name":"b"}])", 2, 2},
      {R"([1,"x",null])", 0, 0},
      {R"([{"name":"a"},1,{"name":"b"},[]])", 2, 0},
      // A null item is no record either.
      {R"([{"name":"a"},null])", 1, 0},
      // Not a list, or not JSON: nothing.
      {R"({"name":"a"})", 0, 0},
      {R"([{"name":"a"})", 0, 0},
      {R"([{"name":"a"}] x)", 0, 0},
  };
  using base::NonRecords;
  for (const auto& c : cases) {
    EXPECT_EQ(base::DecodeRecordList<recordtest::Leaf>(c.body).size(), c.skipping) << c.body;
    EXPECT_EQ(base::DecodeRecordList<recordtest::Leaf>(c.body, NonRecords::Refuse).size(), c.refusing) << c.body;
  }
  // Nested lists follow the same rule in a document.
  base::json doc = base::ParseJson(R"({"leaves":[1,{"name":"only"},"x"]})");
  base::Record rec(doc);
  auto leaves = rec.Records("leaves");
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].As<recordtest::Leaf>().name, "only");
  EXPECT_TRUE(rec.Mismatched());
}

TEST(JsonRecord, AnswersThatAreNoJsonDecodeAsNothing) {
  for (const char* body : {"", "<html>", "{\"text\":", "{\"text\":\"a\"} {}", "{\"text\":\"\\ud800\"x"}) {
    // Nothing is kept of what was read before the text failed.
    Sample s;
    s.count = 7;
    const std::string before = recordtest::show(s);
    EXPECT_FALSE(base::DecodeStrictRecord(body, s)) << body;
    EXPECT_EQ(recordtest::show(s), before) << body;
    EXPECT_FALSE(base::DecodeStrictRecord(base::ParseJson(body), s)) << body;
    EXPECT_EQ(recordtest::show(base::DecodeRecord<Sample>(body)), recordtest::show(Sample{})) << body;
  }
}

// One nesting limit for the document decoder and the pull reader alike.
TEST(JsonRecord, AnswersNestedBeyondTheLimitAreNoJson) {
  for (size_t depth : {base::kJsonMaxDepth, base::kJsonMaxDepth + 1}) {
    const bool within = depth <= base::kJsonMaxDepth;
    // The record itself is the first level.
    std::string list = std::string(depth - 2, '[') + std::string(depth - 2, ']');
    std::string body = R"({"text":"t","raw":[)" + list + "]}";
    Sample s;
    EXPECT_EQ(base::DecodeStrictRecord(body, s), within) << depth;
    EXPECT_EQ(base::DecodeStrictRecord(base::ParseJson(body), s), within) << depth;
    EXPECT_EQ(base::ParseOrderedJson(body).is_discarded(), !within) << depth;
    if (within) {
      EXPECT_EQ(s.text, "t");
    }
  }
  // Brackets inside strings, escaped quotes included, do not count.
  std::string quoted = R"({"text":"\")" + std::string(1000, '[') + R"("})";
  EXPECT_FALSE(base::ParseJson(quoted).is_discarded());
  EXPECT_FALSE(base::JsonNestsTooDeep(quoted));
}

TEST(ParseJson, NumbersBeyondDoubleRangeLoseOnlyTheirMember) {
  struct Case {
    const char* text;
    const char* compact;
  } cases[] = {
      {R"({"success":true,"limit":1e400})", R"({"limit":null,"success":true})"},
      {R"([1e400,-1E+400,"1e400",1e-400,2])", R"([null,null,"1e400",0.0,2])"},
      {R"({"a\"1e400":[1e999]})", R"({"a\"1e400":[null]})"},
  };
  for (const auto& c : cases) {
    base::json j = base::ParseJson(c.text);
    ASSERT_FALSE(j.is_discarded()) << c.text;
    EXPECT_EQ(j.dump(), c.compact) << c.text;
    EXPECT_EQ(base::ParseOrderedJson(c.text).is_discarded(), false) << c.text;
  }
  EXPECT_TRUE(base::ParseJson("{\"a\":1e400").is_discarded());
}

TEST(Strings, SplitKeepsEveryPiece) {
  struct Case {
    const char* text;
    char sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", ',', {""}},
      {"a", ',', {"a"}},
      {"a,,b", ',', {"a", "", "b"}},
      {",a,", ',', {"", "a", ""}},
      {"l1\nl2\n", '\n', {"l1", "l2", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Split(c.text, c.sep), c.pieces) << c.text;
}

TEST(Strings, TrimTakesTheNamedWhiteSpace) {
  EXPECT_EQ(base::Trim(" \t\r\na b\n "), "a b");
  EXPECT_EQ(base::Trim("\v a \f"), "\v a \f");
  EXPECT_EQ(base::TrimSpace("\v\f a b \f\v"), "a b");
  EXPECT_EQ(base::TrimSpace(" \t "), "");
  EXPECT_EQ(base::Trim("''x''", "'"), "x");
}

TEST(Strings, PercentEncodeKeepsEachSetAsItWas) {
  using base::UrlKeep;
  struct Case {
    std::string text;
    UrlKeep keep;
    std::string encoded;
  } cases[] = {
      {"aZ09-._~", UrlKeep::Unreserved, "aZ09-._~"},
      {"a b/c?d#e%f", UrlKeep::Unreserved, "a%20b%2Fc%3Fd%23e%25f"},
      {"!$&'()*+,;=:@", UrlKeep::Unreserved, "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40"},
      {"!$&'()*+,;=:@", UrlKeep::PathSegment, "!$&'()*+,;=:@"},
      {"a/b?c#d%", UrlKeep::PathSegment, "a%2Fb%3Fc%23d%25"},
      {std::string("\x00\x7f\x80\xff", 4), UrlKeep::PathSegment, "%00%7F%80%FF"},
      {"caf\xC3\xA9", UrlKeep::Unreserved, "caf%C3%A9"},
      {"http://h:1/p?q=a&b=%41#f", UrlKeep::Url, "http://h:1/p?q=a&b=%41#f"},
      {"a b\"<>\\^`{|}\x7f\t", UrlKeep::Url, "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%7F%09"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::PercentEncode(c.text, c.keep), c.encoded) << c.text;
}

}  // namespace
