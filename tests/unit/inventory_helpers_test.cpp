// Column alignment, path segments and the discovery records' JSON forms.
#include <gtest/gtest.h>

#include "commands/discover/records.hpp"
#include "commands/discover/start_discover.hpp"
#include "commands/discover/xray.hpp"
#include "base/columns.hpp"
#include "base/path_segment.hpp"

// Widths count characters, not bytes: jävä is five bytes in UTF-8 but is padded like the four
// letters of Name. With a gap of 2, Entry makes the first column 5 + 2 = 7 wide, so the entry 1
// gets six blanks.
TEST(AlignColumns, PadsAllButTheLastColumn) {
  EXPECT_EQ(base::AlignColumns({{"Entry", "Name", "PID"}, {"1", "jävä", "12345"}, {"10", "x", "1"}}, 2),
            "Entry  Name  PID\n"
            "1      jävä  12345\n"
            "10     x     1\n");
  EXPECT_EQ(base::AlignColumns({{"1", "ok", "msg"}}, 3), "1   ok   msg\n");
}

// A slash, question mark or hash would end the segment, and a bare percent sign would read as an
// escape. Dots are escaped only when they are the whole name, since a path step of . or .. would
// be resolved away; a..b stays. The NUL case passes its length because a plain literal would stop
// at a.
TEST(PathSegment, KeepsANameInsideItsSegment) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"my project", "my%20project"}, {"a/b?c#d%e", "a%2Fb%3Fc%23d%25e"}, {"..", "%2E%2E"},
      {".", "%2E"},                   {"a..b", "a..b"},                   {"été", "%C3%A9t%C3%A9"},
      {"Q&A_1-2~x", "Q&A_1-2~x"},     {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::EscapePathSegment(c.in), c.out) << c.in;
}

TEST(InventoryRecords, DecodingIsLenientAndEncodingKeepsMemberOrder) {
  // Port is a string, status a number and connectionCheckTime no time, so each is left at its
  // empty value while the rest of the node is kept.
  auto list = discover::DecodeNodeList(
      R"({"status":true,"data":[{"_id":"n1","alias":"web","port":"22","status":7,"discoveryStartTime":"2024-01-31T09:05:07Z",)"
      R"("connectionCheckTime":"not a time","classification":{"value":"app"},"id":"x1","extra":1}],)"
      R"("cumulativeCount":[{"label":"linux","count":1}]})");
  ASSERT_TRUE(list.status);
  ASSERT_EQ(list.nodes().size(), 1u);
  const auto& n = list.nodes()[0];
  EXPECT_EQ(n.port, 0);        // wrong type left empty
  EXPECT_EQ(n.status, "");
  EXPECT_TRUE(n.connectionCheckTime.IsZero());
  ASSERT_EQ(list.cumulativeCount.size(), 1u);
  EXPECT_EQ(list.cumulativeCount[0].count, 1);
  // The order is the encoder's own: _id came first in the input and is written ninth. Unset
  // members are written too, a zero time as year 1, and the unknown member extra is dropped.
  EXPECT_EQ(base::EncodeJson(discover::EncodeNode(n)),
            R"({"classification":{"value":"app"},"port":0,"osType":"","connectionType":"","status":"",)"
            R"("winrmSchemeIsSecure":false,"connectionCheckStatus":"","prerequisitesCheckStatus":"","_id":"n1",)"
            R"("alias":"web","host":"","username":"","vaultId":"","createdBy":"","actionId":"",)"
            R"("connectionCheckTime":"0001-01-01T00:00:00Z","prerequisitesCheckTime":"0001-01-01T00:00:00Z",)"
            R"("discoveryStartTime":"2024-01-31T09:05:07Z","id":"x1"})");

  // An absent list differs from an empty one: data holds no value here, whether the text is no
  // JSON, no object, or has data missing or null.
  for (const char* empty : {"", "<html>", "[]", R"({"status":true})", R"({"status":true,"data":null})"}) {
    EXPECT_FALSE(discover::DecodeNodeList(empty).data.has_value()) << empty;
  }
  EXPECT_FALSE(discover::DecodeStatusResponse("not json").status);
}

TEST(XrayPayload, LeavesOutEmptyMembers) {
  // The fourth value, 40, appears in none of the payloads below.
  discover::Process p{"n1", "java", 42, 40, "p1"};
  EXPECT_EQ(base::EncodeJson(discover::XrayProcessPayload("n1", p, false)),
            R"({"nodeId":"n1","pid":42,"name":"java","processId":"p1"})");
  EXPECT_EQ(base::EncodeJson(discover::XrayProcessPayload("n1", p, true)),
            R"({"nodeId":"n1","pid":42,"name":"java","processId":"p1","testExecuted":true})");
  // A pid of 0 counts as empty, and testExecuted is written only when true.
  EXPECT_EQ(base::EncodeJson(discover::XrayProcessPayload("", {}, false)), "{}");
}

namespace {

discover::NodeList nodes(std::vector<std::pair<std::string, std::string>> idAndStatus) {
  discover::NodeList l;
  l.status = true;
  // The list must exist before the loop pushes into it, and nodes({}) then means a list with no
  // nodes, not a missing one.
  l.data.emplace();
  for (auto& [id, status] : idAndStatus) {
    discover::Node n;
    n.ID = id;
    n.connectionCheckStatus = status;
    l.data->push_back(n);
  }
  return l;
}

}  // namespace

// Records before the wanted node cost a pause whatever their status, and those after a decision
// are not reached. Two undeciding records over 20 passes give 40 pauses; an empty list is fetched
// 20 times with none.
TEST(WaitForCheck, PausesOncePerUndecidingRecordAndGivesUpAfterTwentyPasses) {
  struct Case {
    const char* name;
    std::vector<discover::NodeList> passes;  // the last one repeats
    discover::CheckOutcome outcome;
    int listings, pauses;
  } cases[] = {
      {"decided at once", {nodes({{"me", "success"}, {"other", "pending"}})}, discover::CheckOutcome::Success, 1, 0},
      {"failed", {nodes({{"me", "failed"}})}, discover::CheckOutcome::Failed, 1, 0},
      {"behind another node", {nodes({{"other", "success"}, {"me", "success"}})}, discover::CheckOutcome::Success, 1, 1},
      {"decided on the third pass",
       {nodes({{"me", "pending"}}), nodes({{"me", "running"}}), nodes({{"me", "success"}})},
       discover::CheckOutcome::Success, 3, 2},
      {"never decided", {nodes({{"me", "pending"}, {"other", "failed"}})}, discover::CheckOutcome::Undecided, 20, 40},
      {"node gone", {nodes({})}, discover::CheckOutcome::Undecided, 20, 0},
  };
  for (const auto& c : cases) {
    int listings = 0, pauses = 0;
    auto list = [&] {
      // The old count is the index, capped at the last pass, so a single pass serves all 20
      // listings.
      size_t i = std::min<size_t>(listings++, c.passes.size() - 1);
      return c.passes[i];
    };
    // The member pointer picks which check is waited for, and the callback counts pauses instead
    // of sleeping.
    auto outcome = discover::waitForCheck(list, "me", &discover::Node::connectionCheckStatus, [&] { ++pauses; });
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(listings, c.listings) << c.name;
    EXPECT_EQ(pauses, c.pauses) << c.name;
  }
}
