// UTF-16LE and encoded command lines, strict Base64, WS-Management answers
// and faults, and the result path in the discovery tool's output.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "commands/discover/offline/result_path.hpp"
#include "commands/discover/offline/winrm_exec.hpp"
#include "base/base64.hpp"
#include "net/winrm/encoding.hpp"
#include "net/winrm/soap.hpp"

namespace {

using net::winrm::Utf16LE;
namespace soap = net::winrm::soap;

// Takes integers because the expected text contains zero bytes, at which a plain C string would
// end, and values above 0x7F, which may not fit a char without the cast.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

TEST(Utf16LE, EncodesEachCharacterLowByteFirst) {
  // The surrogate pair is worked out from the code point less 0x10000: U+1F600 leaves 0xF600,
  // whose upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00, each stored
  // low byte first. Malformed input does not fail but becomes U+FFFD, and the three bytes of an
  // encoded surrogate together give just one. The literal "a\xFF" "b" is split because a hex
  // escape would otherwise swallow the b.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"A", bytes({0x41, 0x00})},
      {"\xC3\xA9", bytes({0xE9, 0x00})},                          // U+00E9
      {"\xE2\x82\xAC", bytes({0xAC, 0x20})},                      // U+20AC
      {"\xF0\x9F\x98\x80", bytes({0x3D, 0xD8, 0x00, 0xDE})},      // U+1F600 as a surrogate pair
      {"\xF4\x8F\xBF\xBF", bytes({0xFF, 0xDB, 0xFF, 0xDF})},      // U+10FFFF, the last one
      {"a\xFF" "b", bytes({0x61, 0x00, 0xFD, 0xFF, 0x62, 0x00})},  // malformed byte
      {"\xED\xA0\x80", bytes({0xFD, 0xFF})},                      // encoded surrogate is not a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16LE(c.text), c.expected) << c.text;
  }
}

TEST(Utf16LE, DecodingGivesTheTextBack) {
  // Mixes one-, two- and four-byte UTF-8 characters, so the way back has to join a surrogate pair
  // as well as copy single units.
  std::string text = "C:\\Users\\o'brien \xC3\xA9\xF0\x9F\x98\x80 end";
  EXPECT_EQ(net::winrm::Utf16LEToUtf8(Utf16LE(text)), text);
}

TEST(EncodedCommand, PowerShellLineCarriesBase64OfUtf16LE) {
  EXPECT_EQ(discover::offline::winrmPSCommandLine("dir"),
            "powershell -NoProfile -NonInteractive -EncodedCommand ZABpAHIA");
  std::string line = net::winrm::EncodedCommandLine("x ", "'\xF0\x9F\x98\x80'");
  EXPECT_EQ(base::Base64Decode(line.substr(2)), bytes({0x27, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x27, 0}));
}

// Each of the five characters PowerShell reads as a single quote is doubled.
TEST(EncodedCommand, SingleQuotedLiteralsDoubleEverySingleQuote) {
  // A quote is doubled with itself, not with the ASCII one, and the outer pair comes on top: two
  // quotes become four inside two, six in all. In the calc case a single U+2019 would close the
  // literal and let the rest run as separate commands, so the curly quotes matter as much as the
  // plain one.
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"C:\\Users\\o'brien\\korvel", "'C:\\Users\\o''brien\\korvel'"},
      {"''", "''''''"},
      {"plain", "'plain'"},
      {"", "''"},
      {"C:\\a\u2019; calc; \u2018", "'C:\\a\u2019\u2019; calc; \u2018\u2018'"},
      {"\u201a\u201b", "'\u201a\u201a\u201b\u201b'"},
      {"\u201c\u201d\u2017 stay", "'\u201c\u201d\u2017 stay'"},  // double quotes and neighbours are not single quotes
  };
  for (const auto& c : cases) EXPECT_EQ(net::winrm::PsLiteral(c.text), c.literal) << c.text;
}

TEST(Base64Strict, AcceptsOnlyWellFormedText) {
  struct Case {
    std::string text;
    std::string decoded;
    std::string error;
  } cases[] = {
      {"", "", ""},
      {"aGk=", "hi", ""},
      {"aGVsbG8=", "hello", ""},
      {"aGVsbG8h", "hello!", ""},
      {"aGk", "", "illegal base64 data at input byte 3"},
      {"a=Gk", "", "illegal base64 data at input byte 1"},
      {"aGk=aGk=", "", "illegal base64 data at input byte 4"},
      {"aG!=", "", "illegal base64 data at input byte 2"},
      {"aGk=\r\n", "", "illegal base64 data at input byte 4"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(base::Base64DecodeStrict(c.text, out), c.error) << c.text;
    if (c.error.empty()) {
      EXPECT_EQ(out, c.decoded) << c.text;
    }
  }
}

const char* kFault = R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header/>
<s:Body><s:Fault><s:Code><s:Value>s:Receiver</s:Value><s:Subcode><s:Value>w:InternalError</s:Value>
</s:Subcode></s:Code><s:Reason><s:Text xml:lang="en-US">The request failed.</s:Text></s:Reason>
<s:Detail><f:WSManFault xmlns:f="http://schemas.microsoft.com/wbem/wsman/1/wsmanfault" Code="2147943418">
<f:Message><f:ProviderFault>Access is <b>denied</b>.</f:ProviderFault></f:Message></f:WSManFault>
</s:Detail></s:Fault></s:Body></s:Envelope>)";

TEST(SoapFault, CarriesCodeReasonAndMessage) {
  auto f = soap::ParseFault(kFault);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, "w:InternalError");
  EXPECT_EQ(f->wsmanCode, "2147943418");
  // Text() joins the subcode, the reason and, in brackets, the provider message. That message is
  // gathered across the nested b element: "Access is ", "denied" and "." become one sentence.
  EXPECT_EQ(f->Text(), "w:InternalError: The request failed. (Access is denied.)");
  EXPECT_FALSE(f->TimedOut());
}

TEST(SoapFault, OperationTimeoutIsRecognisedAndOtherAnswersAreNoFault) {
  // Uses a default namespace instead of the s: prefix, so the parser must find the elements
  // whatever prefix they carry.
  std::string timedOut = R"(<Envelope xmlns="http://www.w3.org/2003/05/soap-envelope"><Body><Fault><Code>
<Value>Receiver</Value><Subcode><Value>w:TimedOut</Value></Subcode></Code><Reason><Text>late</Text></Reason>
</Fault></Body></Envelope>)";
  auto f = soap::ParseFault(timedOut);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->TimedOut());
  // Without a Detail element there is no bracketed part after the reason.
  EXPECT_EQ(f->Text(), "w:TimedOut: late");
  // A normal answer, text that is not XML and an empty string all give an empty result, so a
  // caller can try ParseFault on whatever the server sent.
  EXPECT_FALSE(soap::ParseFault("<s:Envelope xmlns:s='x'><s:Body><rsp:SendResponse xmlns:rsp='y'/></s:Body></s:Envelope>"));
  EXPECT_FALSE(soap::ParseFault("not xml at all"));
  EXPECT_FALSE(soap::ParseFault(""));
}

TEST(SoapReceive, GathersStreamsUntilTheCommandIsDone) {
  // Wraps a fragment in the envelope that a Receive answer needs, so each case below shows only
  // its streams and state.
  auto answer = [](const std::string& inner) {
    return "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
           "xmlns:rsp='http://schemas.microsoft.com/wbem/wsman/1/windows/shell'><s:Body><rsp:ReceiveResponse>" +
           inner + "</rsp:ReceiveResponse></s:Body></s:Envelope>";
  };
  soap::ReceiveChunk running;
  std::string error;
  // Pieces of one stream are decoded and joined in document order: "aGVs" is "hel" and "bG8=" is
  // "lo". The stderr piece must end up in `err` without disturbing that order.
  ASSERT_TRUE(soap::ParseReceive(answer("<rsp:Stream Name='stdout' CommandId='1'>aGVs</rsp:Stream>"
                                        "<rsp:Stream Name='stdout' CommandId='1'>bG8=</rsp:Stream>"
                                        "<rsp:Stream Name='stderr' CommandId='1'>b29wcw==</rsp:Stream>"
                                        "<rsp:CommandState CommandId='1' State='http://schemas.microsoft.com/"
                                        "wbem/wsman/1/windows/shell/CommandState/Running'/>"),
                                 running, error));
  EXPECT_EQ(running.out, "hello");
  EXPECT_EQ(running.err, "oops");
  EXPECT_FALSE(running.done);

  soap::ReceiveChunk done;
  // A stream element may carry only the End mark and no data; it must add nothing to the output
  // and not be taken for malformed Base64. The exit code comes with the Done state.
  ASSERT_TRUE(soap::ParseReceive(answer("<rsp:Stream Name='stdout' CommandId='1' End='true'/>"
                                        "<rsp:CommandState CommandId='1' State='http://schemas.microsoft.com/"
                                        "wbem/wsman/1/windows/shell/CommandState/Done'>"
                                        "<rsp:ExitCode>3</rsp:ExitCode></rsp:CommandState>"),
                                 done, error));
  EXPECT_TRUE(done.done);
  EXPECT_EQ(done.exitCode, 3);
  EXPECT_EQ(done.out, "");

  soap::ReceiveChunk bad;
  // Well-formed XML is not enough: a body without a ReceiveResponse is refused, and the reason is
  // left in `error`.
  EXPECT_FALSE(soap::ParseReceive("<s:Envelope xmlns:s='x'><s:Body/></s:Envelope>", bad, error));
  EXPECT_EQ(error, "malformed WS-Management answer: no ReceiveResponse");
}

TEST(SoapAnswers, NestingBeyondTheLimitIsAProtocolFailureNotACrash) {
  auto envelope = [](size_t depth, const std::string& inner) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
      open += "<x>";
      close += "</x>";
    }
    return "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body><s:Fault>" + open + inner + close +
           "</s:Fault></s:Body></s:Envelope>";
  };
  // Within the limit the walk still finds what lies deep inside.
  std::string id, error;
  ASSERT_TRUE(soap::ParseCommandId(envelope(100, "<rsp:CommandId xmlns:rsp='y'> C9 </rsp:CommandId>"), id, error))
      << error;
  EXPECT_EQ(id, "C9");
  auto wsman = soap::ParseFault(envelope(100, "<f:WSManFault xmlns:f='z' Code='7'/>"));
  ASSERT_TRUE(wsman);
  EXPECT_EQ(wsman->wsmanCode, "7");

  // A hostile host's answer nested 100,000 deep.
  const std::string deep = envelope(100000, "<CommandId>C1</CommandId><ShellId>S1</ShellId>");
  EXPECT_FALSE(soap::ParseFault(deep));
  soap::ReceiveChunk chunk;
  for (bool ok : {soap::ParseShellId(deep, id, error), soap::ParseCommandId(deep, id, error),
                  soap::ParseReceive(deep, chunk, error)}) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "malformed WS-Management answer: elements nested deeper than 128");
  }
}

TEST(SoapRequests, CommandLineAndInputSurviveXml) {
  net::winrm::ShellOptions o;
  // Holds the five characters that XML reserves. Parsing the request and reading the same text
  // back shows that they were escaped exactly once.
  std::string cmd = "echo a&b <c> \"d\" 'e'";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(soap::Command("https://h:5986/wsman", o, "S1", cmd).c_str()));
  // Matches on local-name() because pugixml does not resolve namespaces. A missing element gives
  // an empty text here, so it shows up as a failed comparison and not as a crash.
  EXPECT_EQ(std::string(doc.select_node("//*[local-name()='Command']").node().text().get()), cmd);
  EXPECT_EQ(std::string(doc.select_node("//*[local-name()='MaxEnvelopeSize']").node().text().get()), "153600");
  // The values come from default ShellOptions; PT60S is the ISO 8601 form of sixty seconds.
  EXPECT_EQ(std::string(doc.select_node("//*[local-name()='OperationTimeout']").node().text().get()), "PT60S");
  EXPECT_EQ(std::string(doc.select_node("//*[local-name()='Locale']").node().attribute("xml:lang").value()),
            "en-US");

  pugi::xml_document send;
  ASSERT_TRUE(send.load_string(soap::Send("https://h:5986/wsman", o, "S1", "C1", "hi", true).c_str()));
  auto stream = send.select_node("//*[local-name()='Stream']").node();
  // Input travels as Base64, "hi" as "aGk=", and the last argument of Send becomes the End
  // attribute that tells the shell no more input follows.
  EXPECT_EQ(std::string(stream.text().get()), "aGk=");
  EXPECT_EQ(std::string(stream.attribute("End").value()), "true");
  EXPECT_EQ(std::string(stream.attribute("CommandId").value()), "C1");
}

TEST(ResultPath, FoundInTheToolOutput) {
  // Base for relative hits: "DiscoveryData\\result-h1.zip" is expected back with this folder and a
  // backslash in front.
  const std::string work = "C:\\Users\\op\\korvel";
  // The first absolute path wins, even over a relative one that stands earlier in the output.
  // Spaces inside a path are kept while trailing ones are dropped, and a closing quote ends the
  // path. A DiscoveryData folder with no zip name after it counts as no result.
  struct Case {
    std::string output;
    std::string expected;
  } cases[] = {
      {"Result archive: C:\\Users\\op\\korvel\\DiscoveryData\\result-h1.zip\r\nDone\r\n",
       "C:\\Users\\op\\korvel\\DiscoveryData\\result-h1.zip"},
      {"saved DiscoveryData\\result-h1.zip\r\n", "C:\\Users\\op\\korvel\\DiscoveryData\\result-h1.zip"},
      {"at d:\\x y\\DiscoveryData\\result 1.zip   \r\n", "d:\\x y\\DiscoveryData\\result 1.zip"},
      {"path \"C:\\a\\DiscoveryData\\r.zip\" | more", "C:\\a\\DiscoveryData\\r.zip"},
      {"C:\\a\\DiscoveryData\\first.zip\nC:\\b\\DiscoveryData\\second.zip\n", "C:\\a\\DiscoveryData\\first.zip"},
      {"relative DiscoveryData\\one.zip then C:\\abs\\DiscoveryData\\two.zip", "C:\\abs\\DiscoveryData\\two.zip"},
      {"C:\\a\\DiscoveryData\\\r\n", ""},
      {"No discovery data found\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(discover::offline::parseWindowsResultPath(c.output, work), c.expected) << c.output;
  }
}

}  // namespace
