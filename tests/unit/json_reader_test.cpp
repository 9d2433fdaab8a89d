// The listing decoder that reads records straight from the answer's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/discover/records.hpp"
#include "base/json_depth.hpp"
#include "base/json_pretty.hpp"
#include "base/json_reader.hpp"
#include "base/json_scan.hpp"
#include "base/json_util.hpp"

namespace {

// The node text goes in verbatim, so a caller can pass several items separated by commas, or
// broken JSON. The part before it is 23 characters long, a number the handing-on test further down
// relies on.
std::string nodesBody(const std::string& node) { return R"({"status":true,"data":[)" + node + "]}"; }

}  // namespace

// Only agreement is checked in the first loop: Skip passes over one value, Finish tells whether
// that was the whole text, and the result must equal the re-indenter's verdict.
TEST(JsonReader, AcceptsExactlyWhatTheReindenterAccepts) {
  for (std::string text :
       {"", " ", "1", " -0 ", "01", "-", "1.", ".5", "1e", "1e+", "1.5E-3", "1e400", "tru", "true", "nulL", "null ",
        "\"a\\x\"", "\"\\u12g4\"", "\"\\u00e9\\ud83d\\ude00\"", "\"\\ud800\"", "\"tab\there\"", "\"open",
        "[", "[]", "[1,]", "[,1]", "[1 2]", "[1,[2,[3]]]", "{}", "{\"a\" 1}", "{\"a\":1,}", "{,}", "{\"a\":{}}",
        "{\"a\":1}}", "{\"a\":1} x", "{\"a\":[1,{\"b\":null}],\"c\":\"\xff\"}\n", "{1:2}", "<html>"}) {
    base::JsonReader r(text);
    r.Skip();
    EXPECT_EQ(r.Finish(), base::Prettyprint(text).ok()) << text;
  }
  // Nesting stops at the limit every JSON reader shares, whether the reader
  // skips the containers or opens them: the answer is no JSON.
  auto deep = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  // The depths are the last one allowed, the first one refused, and one far beyond, which must end
  // in a refusal and not exhaust the stack.
  for (size_t depth : {base::kJsonMaxDepth, base::kJsonMaxDepth + 1, size_t{200000}}) {
    const bool within = depth <= base::kJsonMaxDepth;
    // A node list opens two levels (the answer, its list) and the node a third.
    std::string body = nodesBody(R"({"alias":"a","x":)" + deep(depth - 3) + "}");
    base::JsonReader skipped(body);
    skipped.Skip();
    EXPECT_EQ(skipped.Finish(), within) << depth;
    EXPECT_EQ(base::Prettyprint(body).ok(), within) << depth;
    // An answer nested too deeply loses its whole list, even though the excess sits in a member
    // that the node does not use.
    EXPECT_EQ(discover::DecodeNodeList(body).nodes().size(), within ? 1u : 0u) << depth;

    std::string text = deep(depth);
    base::JsonReader opened(text);
    size_t levels = 0;
    while (opened.BeginArray()) ++levels;
    // BeginArray returns false in two situations: at the innermost closing bracket, which is no
    // error, and at the nesting limit, which is. The level count and ok() together tell them
    // apart.
    EXPECT_EQ(levels, std::min(depth, base::kJsonMaxDepth)) << depth;
    EXPECT_EQ(opened.ok(), within) << depth;
  }
}

TEST(NodeListDecode, KeepsTheRecordWhenOneMemberIsUnusable) {
  struct Case {
    std::string node;
    std::string alias;
    // The bounds are those of int64: 9223372036854775808 is one more than the maximum and leaves
    // 0, while the same digits with a minus sign are exactly INT64_MIN. 22.0 is refused for its
    // form, not its value.
    int64_t port;
    std::string status;
  } cases[] = {
      // Escapes, a surrogate pair and bytes that are not UTF-8.
      {R"({"alias":"we\"b\\\n\u00e9\ud83d\ude00\/","port":22})", "we\"b\\\n\xC3\xA9\xF0\x9F\x98\x80/", 22, ""},
      {"{\"alias\":\"a\xff" "b\",\"port\":1}", "a\xEF\xBF\xBD" "b", 1, ""},
      // Numbers no int64 holds, or not integers: the member stays empty.
      {R"({"alias":"big","port":1e400,"status":"ok"})", "big", 0, "ok"},
      {R"({"alias":"big","port":9223372036854775808})", "big", 0, ""},
      {R"({"alias":"min","port":-9223372036854775808})", "min", INT64_MIN, ""},
      {R"({"alias":"frac","port":22.0})", "frac", 0, ""},
      {R"({"alias":"neg","port":-0})", "neg", 0, ""},
      // Wrong types and a lone surrogate leave members empty.
      {R"({"alias":5,"port":"22","status":null})", "", 0, ""},
      {R"({"alias":"\ud800x","status":["ok"],"port":{"n":1}})", "", 0, ""},
      // Missing members, and a value that is no object at all.
      {R"({})", "", 0, ""},
      {R"("text")", "", 0, ""},
      // The last of repeated members decides, as in a document.
      {R"({"alias":"a","alias":7,"port":1,"port":2})", "", 2, ""},
  };
  for (const auto& c : cases) {
    auto list = discover::DecodeNodeList(nodesBody(c.node));
    ASSERT_TRUE(list.status) << c.node;
    // Even an item that is a string and no object yields a node, an empty one, so the number of
    // nodes matches the number of items. For the repeated members, alias 7 also wipes the earlier
    // "a" instead of leaving it, and port ends as 2.
    ASSERT_EQ(list.nodes().size(), 1u) << c.node;
    const auto& n = list.nodes()[0];
    EXPECT_EQ(n.alias, c.alias) << c.node;
    EXPECT_EQ(n.port, c.port) << c.node;
    EXPECT_EQ(n.status, c.status) << c.node;
  }
}

TEST(NodeListDecode, BrokenAnswersGiveNothingAndTheLastListWins) {
  // In order: the opening brace cut off, a trailing byte, a trailing comma, a raw control byte
  // inside a string, and the last closing brace absent.
  for (std::string bad : {nodesBody(R"({"alias":"a"})").substr(1), nodesBody(R"({"alias":"a"})") + "x",
                          nodesBody(R"({"alias":"a",})"), nodesBody("{\"alias\":\"a\x01\"}"),
                          std::string(R"({"status":true,"data":[{"alias":"a"}])")}) {
    discover::NodeList head;
    int handed = 0;
    EXPECT_FALSE(discover::StreamNodeList(bad, head, [&](discover::Node&&) { ++handed; })) << bad;
    // Some of these texts hold a complete node before the defect, so nothing may be handed on
    // until the whole text has been found well formed. NodeListReader, tested below, works
    // differently and hands nodes on as they arrive.
    EXPECT_EQ(handed, 0) << bad;
    // The head is left empty as well, although most of these texts say status true before they
    // break.
    EXPECT_FALSE(head.status);
    EXPECT_FALSE(discover::DecodeNodeList(bad).data.has_value()) << bad;
  }
  std::string twice = R"({"data":[{"alias":"old"}],"status":true,"data":[{"alias":"new1"},{"alias":"new2"}]})";
  std::vector<std::string> streamed;
  discover::NodeList head;
  ASSERT_TRUE(discover::StreamNodeList(twice, head, [&](discover::Node&& n) { streamed.push_back(n.alias); }));
  // The node "old" must not reach the callback at all, so the last list has to be known before the
  // first node is handed on.
  EXPECT_EQ(streamed, (std::vector<std::string>{"new1", "new2"}));
  auto decoded = discover::DecodeNodeList(twice);
  ASSERT_EQ(decoded.nodes().size(), 2u);
  EXPECT_EQ(decoded.nodes()[0].alias, "new1");
  // A later null replaces the list just as a later list would, leaving no data at all.
  EXPECT_FALSE(discover::DecodeNodeList(R"({"status":true,"data":[{"alias":"a"}],"data":null})").data.has_value());
}

// A list is read into one node reused for every item: nothing of an item
// may show in the next, in any of the three ways a listing reads it.
TEST(NodeListDecode, NoItemInheritsFromTheOneBefore) {
  // The first item fills the members, and the following ones set one member or none. The number 7
  // is an item too and must come out as a blank node, not as a copy of its neighbour.
  std::string body = R"({"status":true,"data":[)"
                     R"({"alias":"a","host":"h","status":"added","discoveryStartTime":"2024-01-31T09:05:07Z",)"
                     R"("classification":{"value":"x"},"port":22,"winrmSchemeIsSecure":true},)"
                     R"({"host":"h2"},7,{"alias":"c"}]})";
  // With whole false, only the members a table-only read is relied on for are compared;
  // classification, port and winrmSchemeIsSecure are left out.
  auto check = [](const std::vector<discover::Node>& nodes, bool whole) {
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0].alias, "a");
    // The first node must really carry its values, or the emptiness of the later ones would prove
    // nothing.
    EXPECT_EQ(base::FormatRFC3339(nodes[0].discoveryStartTime), "2024-01-31T09:05:07Z");
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(nodes[i].alias, i == 3 ? "c" : "") << i;
      EXPECT_EQ(nodes[i].host, i == 1 ? "h2" : "") << i;
      EXPECT_EQ(nodes[i].status, "") << i;
      EXPECT_TRUE(nodes[i].discoveryStartTime.IsZero()) << i;
      if (whole) {
        EXPECT_EQ(nodes[i].classification.value, "") << i;
        EXPECT_EQ(nodes[i].port, 0) << i;
        EXPECT_FALSE(nodes[i].winrmSchemeIsSecure) << i;
      }
    }
  };
  check(discover::DecodeNodeList(body).nodes(), true);
  std::vector<discover::Node> table, streamed;
  discover::NodeList head;
  // The list callback clears what was collected, because a repeated data member starts the list
  // over. The named parameter n is an lvalue, so push_back copies it and the reader can go on
  // reusing its node.
  ASSERT_TRUE(discover::ReadNodeList(body, head, [&] { table.clear(); }, [&](discover::Node&& n) { table.push_back(n); }, true));
  check(table, false);
  ASSERT_TRUE(discover::StreamNodeList(body, head, [&](discover::Node&& n) { streamed.push_back(n); }));
  check(streamed, true);
}

// The same nodes take two routes to text: WriteNode straight into the writer, and EncodeNode into
// a document that is then encoded and re-indented. Any change to one route, in member order,
// escaping or layout, has to be made in the other. The third node stays at its defaults to cover
// empty strings and zero times.
TEST(PrettyWriter, WritesNodesAsTheReindenterLaysOutTheirDocument) {
  std::vector<discover::Node> nodes(3);
  nodes[0].alias = "plain";
  nodes[0].port = -5;
  nodes[0].winrmSchemeIsSecure = true;
  nodes[1].alias = "quote\" back\\ tab\t nl\n ctl\x01 del\x7f caf\xC3\xA9 bad\xff";
  nodes[1].classification.value = "\xF0\x9F\x98\x80";
  // A fraction and an offset other than Z make both routes agree on how such a time is written.
  nodes[1].discoveryStartTime = *base::ParseRFC3339("2024-01-31T09:05:07.250+05:30");
  base::ordered_json doc = base::ordered_json::array();
  base::PrettyWriter w;
  w.BeginArray();
  for (const auto& n : nodes) {
    doc.push_back(discover::EncodeNode(n));
    discover::WriteNode(w, n);
  }
  w.EndArray();
  EXPECT_EQ(w.Text(), base::PrettyOrEmpty(base::EncodeJson(doc)));

  // An empty array stays on one line, and the member after it still gets its comma and
  // indentation.
  base::PrettyWriter empty;
  empty.BeginObject();
  empty.Key("list");
  empty.BeginArray();
  empty.EndArray();
  empty.StringMember("k", "v");
  empty.EndObject();
  EXPECT_EQ(empty.Text(), "{\n  \"list\": [],\n  \"k\": \"v\"\n}");
}

// Long strings are scanned in blocks: a byte that needs a closer look must
// stop the scan wherever it falls in a block and whatever its value.
TEST(JsonScan, StopsAtTheFirstStopByteAtAnyOffset) {
  // Each byte value is placed at offsets 0 to 39 of a 48-byte text, so it falls at every position
  // of a block and also after earlier blocks have been passed.
  auto check = [](auto scan, auto stops) {
    for (int byte = 0; byte < 256; ++byte) {
      for (size_t at = 0; at < 40; ++at) {
        std::string text(48, 'a');
        text[at] = static_cast<char>(byte);
        size_t want = stops(static_cast<unsigned char>(byte)) ? at : text.size();
        ASSERT_EQ(scan(text.data(), 0, text.size()), want) << "byte " << byte << " at " << at;
        // Starting just behind the byte must run to the end, as only the letter a follows. This
        // catches a scan that looks back before its start.
        ASSERT_EQ(scan(text.data(), at + 1, text.size()), text.size());
      }
    }
  };
  // The template argument is the value from which high bytes stop the scan: 0x80 stops at any byte
  // outside ASCII, 0x7F at DEL too, and 0x100 lets all of them through.
  check(base::JsonPlainRunEnd<0x80>, base::JsonStopByte<0x80>);
  check(base::JsonPlainRunEnd<0x7F>, base::JsonStopByte<0x7F>);
  check(base::JsonPlainRunEnd<0x100>, base::JsonStopByte<0x100>);
  // The loops above compare the scan with JsonStopByte, so these lines pin JsonStopByte itself;
  // otherwise both could be wrong together.
  EXPECT_TRUE(base::JsonStopByte<0x80>('"') && base::JsonStopByte<0x80>('\\') && base::JsonStopByte<0x80>('\x1f'));
  EXPECT_TRUE(base::JsonStopByte<0x80>('\x80') && !base::JsonStopByte<0x80>('\x7f') && base::JsonStopByte<0x7F>('\x7f'));
  EXPECT_FALSE(base::JsonStopByte<0x100>('\xff') || base::JsonStopByte<0x100>(' '));
}

TEST(JsonScan, LongStringsReadAndWriteWithTheirSpecialBytesAnywhere) {
  for (std::string special : {"\\n", "\\u00e9", "\xC3\xA9", "\x7f", "\\\"", "\xff"}) {
    for (size_t at = 0; at < 40; ++at) {
      std::string raw = std::string(at, 'x') + special + std::string(40 - at, 'y');
      // The special sequence moves through 40 filler characters in key and value alike, since both
      // are strings the scan must stop in. The leading k keeps the two texts different.
      std::string doc = "{\"k" + raw + "\":\"" + raw + "\"}";
      base::JsonReader r(doc);
      ASSERT_TRUE(r.BeginObject());
      std::string_view key;
      ASSERT_TRUE(r.Member(key));
      // Member gives the key as a view, which owns no text, so it is copied before the reader
      // moves on to the value.
      std::string keyText(key), value;
      ASSERT_TRUE(r.Read(value));
      // Member returning false is what consumes the end of the object; Finish comes after it.
      ASSERT_FALSE(r.Member(key));
      ASSERT_TRUE(r.Finish());
      base::ordered_json parsed = base::ordered_json::parse(doc, nullptr, false, true);
      // The library refuses the byte 0xff as invalid UTF-8, so for that case alone the expected
      // text is built by hand, with U+FFFD in its place.
      ASSERT_FALSE(parsed.is_discarded() && special != "\xff");
      std::string expect = special == "\xff" ? std::string(at, 'x') + "\xEF\xBF\xBD" + std::string(40 - at, 'y')
                                             : parsed.begin().value().get<std::string>();
      EXPECT_EQ(value, expect) << at;
      EXPECT_EQ(keyText, "k" + expect) << at;

      base::PrettyWriter w;
      w.BeginObject();
      w.StringMember(keyText, value);
      w.EndObject();
      // What was read is written back and must match the document route, which covers escaping in
      // keys as well as in values.
      EXPECT_EQ(w.Text(), base::PrettyOrEmpty(base::EncodeJson(base::ordered_json{{keyText, value}}))) << at;
    }
  }
}

// The listing read as it arrives decides as the whole text does, wherever
// the pieces break: the same head, broken or not, and the same nodes handed
// on when it reads well (from a broken one the caller drops them).
TEST(NodeListReader, DecidesAsTheWholeTextWhereverThePiecesBreak) {
  auto deep = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  const std::string node = R"({"alias":"a","host":"h","port":22,"status":"ok","discoveryStartTime":"2024-01-31T09:05:07Z"})";
  std::vector<std::string> bodies = {
      nodesBody(node + "," + node),
      " {\"status\" : true , \"data\" : [ " + node + " , 7 , null , \"x\" , [1] ] , \"cumulativeCount\":[{\"label\":\"l\",\"count\":3}] } \n",
      R"({"data":[{"alias":"old"}],"status":true,"data":[{"alias":"new1"},{"alias":"new2"}]})",
      R"({"status":true,"data":[{"alias":"a"}],"data":null})",
      R"({"status":true,"data":{"alias":"a"}})",
      R"({"status":true})",
      R"({"status":12345,"data":[12345,-1.5e+10,true,false],"x":123})",
      nodesBody(R"({"alias":"we\"b\\\n\u00e9\ud83d\ude00\/","host":"\ud800x","port":1e400,"status":["ok"]})"),
      nodesBody("{\"alias\":\"\xe4\xb8\xad\xe6\x96\x87\xff\",\"host\":\"\\u001b[2J\",\"st\\u0061tus\":\"esc key\"}"),
      nodesBody(R"({"alias":"a","x":)" + deep(base::kJsonMaxDepth - 3) + "}"),
      nodesBody(R"({"alias":"a","x":)" + deep(base::kJsonMaxDepth - 2) + "}"),
      R"({"status":true,"deep":)" + deep(5000) + "}",
      // Long enough that pieces break both inside and between long steps.
      [&] {
        // 80 nodes of 92 characters, then strings of 9000 and 5000, make a text of over 21000
        // characters, longer than the largest piece size used below.
        std::string many = R"({"status":true,"data":[)";
        for (int i = 0; i < 80; ++i) many += (i ? "," : "") + node;
        return many + R"(,{"alias":")" + std::string(9000, 'x') + R"("},)" + node + R"(],"message":")" +
               std::string(5000, 'y') + R"("})";
      }(),
      // Broken: truncated, trailing bytes, a control byte, a bad escape, no JSON.
      nodesBody(node).substr(0, 40),
      nodesBody(node) + "x",
      nodesBody(node) + " }",
      nodesBody("{\"alias\":\"a\x01\"}"),
      nodesBody(R"({"alias":"\q"})"),
      nodesBody(R"({"alias":"a",})"),
      R"({"status":true,"data":[{"alias":"a"}],})",
      R"({"status":tru})",
      R"({"status":true,"data":[1 2]})",
      // Not an object: an empty head either way.
      "[" + node + "]", "null", "", "   ", "<html><body>502</body></html>", "\"text\"", "12",
  };
  // Turns one reading into a string that can be compared: L for each list begun, then each node,
  // then the head. The order of the callbacks is therefore compared too.
  auto transcript = [](bool tableOnly, auto read) {
    std::string t;
    auto onList = [&] { t += "L;"; };
    auto onNode = [&, tableOnly](discover::Node&& n) {
      t += tableOnly ? n.alias + "|" + n.host + "|" + n.status + "|" + base::FormatRFC3339(n.discoveryStartTime)
                     : discover::EncodeNode(n).dump();
      t += ";";
    };
    discover::NodeList head;
    // After a failed read the events are thrown away, because a reader fed in pieces may have
    // handed nodes on before it met the defect. The head is still compared.
    if (!read(head, onList, onNode)) t = "broken;";
    t += "status=" + std::to_string(head.status) + " data=" + std::to_string(head.data.has_value()) +
         " counts=" + std::to_string(head.cumulativeCount.size());
    for (const auto& c : head.cumulativeCount) t += "," + c.label + ":" + std::to_string(c.count);
    return t;
  };
  for (const auto& body : bodies) {
    for (bool tableOnly : {false, true}) {
      std::string whole = transcript(tableOnly, [&](discover::NodeList& head, auto onList, auto onNode) {
        // A well-formed answer that is no object hands nothing on either way.
        const size_t start = body.find_first_not_of(" \t\r\n");
        // The brace test makes a well-formed answer such as 12 count as broken here, so End has to
        // return false for it as well.
        return discover::ReadNodeList(body, head, onList, onNode, tableOnly) && start != std::string::npos &&
               body[start] == '{';
      });
      // Cuts are ascending offsets into the body; with none, the whole text goes in as one piece.
      // Begin comes first, then the pieces in order, then End, which gives the verdict and fills
      // the head.
      auto pieces = [&](std::vector<size_t> cuts) {
        return transcript(tableOnly, [&](discover::NodeList& head, auto onList, auto onNode) {
          discover::NodeListReader reader(onList, onNode, tableOnly);
          reader.Begin();
          size_t from = 0;
          for (size_t cut : cuts) {
            reader.Take(std::string_view(body).substr(from, cut - from));
            from = cut;
          }
          reader.Take(std::string_view(body).substr(from));
          return reader.End(head);
        });
      };
      ASSERT_EQ(pieces({}), whole) << body;
      std::vector<size_t> bytes;
      for (size_t i = 1; i < body.size(); ++i) bytes.push_back(i);
      ASSERT_EQ(pieces(bytes), whole) << "byte by byte: " << body.substr(0, 200);
      // A short body is cut at each offset, a long one at every seventh to keep the run time down.
      // A cut at 0 or at the very end also checks that an empty piece changes nothing.
      const size_t every = body.size() < 2000 ? 1 : 7;
      for (size_t i = 0; i <= body.size(); i += every) {
        ASSERT_EQ(pieces({i}), whole) << "cut at " << i << ": " << body.substr(0, 200);
      }
      for (size_t size : {100, 4095, 4097, 6000}) {
        std::vector<size_t> cuts;
        for (size_t at = size; at < body.size(); at += size) cuts.push_back(at);
        ASSERT_EQ(pieces(cuts), whole) << "pieces of " << size << ": " << body.substr(0, 200);
      }
    }
  }
  // Nodes are handed on as their text comes, not at the end.
  {
    std::string many = R"({"status":true,"data":[)";
    for (int i = 0; i < 200; ++i) many += (i ? "," : "") + node;
    many += "]}";
    // End is never called here, so the count can only come from nodes handed on during Take.
    for (size_t size : {100, 6000}) {
      size_t handed = 0;
      discover::NodeListReader reader([] {}, [&](discover::Node&&) { ++handed; });
      reader.Begin();
      for (size_t at = 0; at < many.size(); at += size) {
        reader.Take(std::string_view(many).substr(at, size));
        const size_t given = std::min(at + size, many.size());
        // After the 23 characters of the opening, each node takes 92 plus a comma. With 6000
        // characters given, (6000 - 23) / 93 = 64 nodes have arrived, and at least 63 must have
        // been handed on; the one of slack allows for the latest. The subtraction is unsigned, so
        // the first piece must not be shorter than 23.
        ASSERT_GE(handed + 1, std::min<size_t>(200, (given - 23) / (node.size() + 1))) << size << " " << at;
      }
    }
  }
  // A reader used again (a redirect's body came first) keeps nothing of the first answer.
  std::vector<std::string> seen;
  discover::NodeListReader reader([&] { seen.clear(); }, [&](discover::Node&& n) { seen.push_back(n.alias); });
  discover::NodeList head;
  reader.Begin();
  reader.Take(R"({"status":true,"cumulativeCount":[{"label":"x","count":1}],"data":[{"alias":"moved"}]})");
  // Begin without a preceding End drops the answer in progress, including its status and counts.
  // Nodes already handed on are beyond the reader's reach; the caller drops them when the list
  // callback runs for the new list.
  reader.Begin();
  reader.Take(R"({"data":[{"alias":"here"}]})");
  ASSERT_TRUE(reader.End(head));
  // The second answer has no status member, so true here would be left over from the first.
  EXPECT_FALSE(head.status);
  EXPECT_TRUE(head.cumulativeCount.empty());
  EXPECT_EQ(seen, std::vector<std::string>{"here"});
}
