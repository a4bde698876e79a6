// The one reply reader: the errno rule (shared with CheckResult), the log
// lines of each failure, the size guard and the typed member readers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonParseError>

#include "network/Http.h"
#include "network/ReplyRule.h"
#include "qtservices/Reply.h"
#include "testsupport/Recorder.h"

namespace {

using reply::Status;
using testsupport::CountInLog;

// A depth of 500 stays below the nesting limit of Qt's JSON parser and 1100 goes beyond it, so the
// same shape of text serves as a good reply and as a parse error.
std::string Nested(int depth) {
  return R"({"errno":0,"d":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Each body goes through both ReadBody and CheckResult. CheckResult gives only yes or no, so it
// must say yes exactly where ReadBody says Ok. The code is the server's own number for Ok and
// Refused, and -1 for the other statuses in the table.
TEST(ReplyRule, EveryReaderJudgesErrnoTheSameWay) {
  struct Case {
    std::string body;
    Status status;
    int code;
  };
  // The lowest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int. The
  // body with NUL bytes gives its length of 11: built from the pointer alone it would stop at the
  // first NUL and become a second empty body, which is Status::Empty and not ParseError.
  const Case cases[] = {
      // Numbers: only 0 succeeds; another whole number within int is the code.
      {R"({"errno":0,"data":{}})", Status::Ok, 0},
      {"{\n \"errno\" : 0 ,\"data\":[]}", Status::Ok, 0},
      {R"({"errno":0.0})", Status::Ok, 0},
      {R"({"errno":-0})", Status::Ok, 0},
      {R"({"errno":0e5})", Status::Ok, 0},
      {R"({"errno":5})", Status::Refused, 5},
      {R"({"errno":-1})", Status::Refused, -1},
      {R"({"errno":-2147483648})", Status::Refused, -2147483647 - 1},
      {R"({"errno":40004,"errmsg":"用户不存在"})", Status::Refused, 40004},
      // Fractions and numbers beyond int are not a code.
      {R"({"errno":0.5})", Status::NoErrno, -1},
      {R"({"errno":2147483648})", Status::NoErrno, -1},
      {R"({"errno":18446744073709551615})", Status::NoErrno, -1},
      {R"({"errno":1e300})", Status::NoErrno, -1},
      // Texts, other values and a missing errno are not success.
      {R"({"errno":"0"})", Status::NoErrno, -1},
      {R"({"errno":"5"})", Status::NoErrno, -1},
      {R"({"errno":null})", Status::NoErrno, -1},
      {R"({"errno":false})", Status::NoErrno, -1},
      {R"({"errno":{}})", Status::NoErrno, -1},
      {R"({"errno":[0]})", Status::NoErrno, -1},
      {R"({"data":{}})", Status::NoErrno, -1},
      // Only the top level counts.
      {R"({"data":{"errno":0}})", Status::NoErrno, -1},
      {R"({"errno":1,"data":{"errno":0}})", Status::Refused, 1},
      {R"([{"errno":0}])", Status::NoErrno, -1},
      {Nested(500), Status::Ok, 0},
      // Not JSON, whatever bytes it holds.
      {R"(<html>"errno":0</html>)", Status::ParseError, -1},
      {R"({"errno":0,"data":[1,2,})", Status::ParseError, -1},
      {R"({"errno":0} x)", Status::ParseError, -1},
      {std::string("\0\"errno\":0\0", 11), Status::ParseError, -1},
      {Nested(1100), Status::ParseError, -1},
      {"", Status::Empty, -1},
  };
  for (const Case& c : cases) {
    // The nested bodies run to hundreds or thousands of brackets, so the trace keeps the first 80
    // bytes.
    SCOPED_TRACE(c.body.size() > 80 ? c.body.substr(0, 80) : c.body);
    // Null texts keep the reader from logging; no log is opened for the ReplyRule tests.
    const reply::Reply answer = reply::ReadBody(c.body.data(), c.body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.ok(), c.status == Status::Ok);
    EXPECT_EQ(CheckResult(std::vector<char>(c.body.begin(), c.body.end())), c.status == Status::Ok);
  }
}

// Texts the two parsers once took differently: the raw check refused raw
// control characters, other escapes, lone surrogates and numbers such as
// ".5" that Qt's parser takes, and took numbers that Qt's parser refuses.
// Each reader now judges them alike, and as Qt's parser reads them.
TEST(ReplyRule, BothReadersTakeTheSameTextsAsJson) {
  using namespace std::string_literals;
  // The body with "a\0b" needs the s suffix, or the string would end at the NUL. An unknown escape
  // such as \o stands for the letter itself, so "errn\o" names errno. Numbers must fit a double:
  // 1e-320 is tiny but can still be held, while 1e-400 and 1e400 are refused. Among the refused
  // bytes, ed a0 80 is a surrogate put into UTF-8 and c0 80 an overlong NUL.
  const struct {
    std::string body;
    bool ok;
  } cases[] = {
      {"{\"errno\":0,\"errmsg\":\"a\tb\"}", true},
      {"{\"errno\":0,\"errmsg\":\"line\nnext\r\"}", true},
      {"{\"errno\":0,\"errmsg\":\"\x01\x1f\"}", true},
      {"{\"errno\":0,\"m\":\"a\0b\"}"s, true},
      {R"({"errno":0,"m":"\a\q\'"})", true},
      {"{\"errno\":0,\"m\":\"\\\x01\"}", true},
      {R"({"errno":0,"m":"\ud800 \udc00\ud83d"})", true},
      {R"({"errn\o":0})", true},
      {R"({"\u0065rrno":0})", true},
      {R"({"errno":0,"m":[.5,1.,-.5,1.e5,0.e1,1e-320]})", true},
      {R"({"errno":.0})", true},
      {"\xef\xbb\xbf{\"errno\":0}", true},
      {R"({"errno":0,"m":1e-400})", false},
      {R"({"errno":1e-400})", false},
      {R"({"errno":0,"m":1e400})", false},
      {R"({"errno":0,"m":-1.7976931348623159e308})", false},
      {R"({"errno":0,"m":[.,-,1e,.e5,01,+1]})", false},
      {R"({"errno":0,"m":"\u12"})", false},
      {"{\"errno\":0,\"m\":\"\xed\xa0\x80\"}", false},
      {"{\"errno\":0,\"m\":\"\xc0\x80\"}", false},
      {"{\"errno\":0,\"m\":\"\\\xe4\xb8\"}", false},
      {"{\"errno\":0}\x0b", false},
      {"{\"errno\":0,\t\"m\":\x01}", false},
      {R"(0)", false},
      {R"("errno")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const reply::Reply answer = reply::ReadBody(c.body.data(), c.body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
    // Qt's parser is asked directly as well, but compared in one direction only: a text the
    // readers take must parse in Qt. For a refused text nothing is claimed about Qt's own verdict.
    QJsonParseError error;
    QJsonDocument::fromJson(QByteArray::fromStdString(c.body), &error);
    EXPECT_EQ(c.ok, answer.ok());
    EXPECT_EQ(c.ok, CheckResult(std::vector<char>(c.body.begin(), c.body.end())));
    if (c.ok) {
      EXPECT_EQ(QJsonParseError::NoError, error.error);
    }
  }
}

// A top-level "errno" written more than once is read by neither reader,
// whatever the copies hold and however the name is spelt (each escape that
// may stand for a letter of it); one in a nested object or a text does not
// count.
TEST(ReplyRule, ARepeatedErrnoIsAFailureForBothReaders) {
  // Sixteen copies hold 1 and the last holds 0, so a reader that kept the last copy would report
  // success here.
  std::string many = "{";
  for (int i = 0; i < 16; ++i) many += R"("errno":1,)";
  many += R"("errno":0})";
  const struct {
    std::string body;
    Status status;
  } cases[] = {
      {R"({"errno":1,"errno":0})", Status::NoErrno},
      {R"({"errno":0,"errno":0})", Status::NoErrno},
      {R"({"errno":0,"errno":1})", Status::NoErrno},
      {R"({"errno":1,"m":2,"errno":0})", Status::NoErrno},
      {R"({"errno":"0","errno":0})", Status::NoErrno},
      {R"({"errno":0,"\u0065rrno":0})", Status::NoErrno},
      {R"({"errn\o":0,"errno":0})", Status::NoErrno},
      {R"({"\errno":1,"errno":0})", Status::NoErrno},
      {R"({"err\u006eo":1,"errno":0})", Status::NoErrno},
      {R"({"errno":0,"err\u006Eo":0})", Status::NoErrno},
      {R"({"errn\u006f":0,"errno":0})", Status::NoErrno},
      {R"({"e\u0072rno":0,"errno":0})", Status::NoErrno},
      {R"({"errno":0,"errno":0,"errno":0})", Status::NoErrno},
      {many, Status::NoErrno},
      {R"({"errno":0,"data":{"errno":1,"errno":0}})", Status::Ok},
      {R"({"errno":0,"data":[{"errno":1},{"errno":2}]})", Status::Ok},
      {R"({"errno":0,"errnos":1,"errn":2})", Status::Ok},
      {R"({"errno":0,"m":"\\errno","n":"\u4e2d\/"})", Status::Ok},
      {R"({"errno":0,"m":"\"errno\":1"})", Status::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.size() > 80 ? c.body.substr(0, 80) : c.body);
    const reply::Reply answer = reply::ReadBody(c.body.data(), c.body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
    EXPECT_EQ(answer.status, c.status);
    // A repeated errno gets the code of an unreadable one, so no value from any of the copies
    // reaches the caller.
    EXPECT_EQ(answer.code, c.status == Status::Ok ? 0 : network::reply::kUnreadableErrno);
    EXPECT_EQ(CheckResult(std::vector<char>(c.body.begin(), c.body.end())), c.status == Status::Ok);
  }
}

// Which texts the reader takes the parsed "errno" of without a scan: the
// name's bytes once at most, and no escape of one of its letters (escapes
// pair up from the left).
TEST(ReplyRule, OnlyATextThatCannotNameErrnoTwiceGoesUnscanned) {
  // False only means that a scan is needed, not that the text is bad: a nested errno or an errno
  // as a value also gives false. The closing quote counts, so "errnos" is no second hit, and no
  // hit at all gives true. In \\e the backslashes pair up and e is plain, while in \\\e the third
  // one escapes the e. \n is a newline and not the letter n. A text that ends inside an escape
  // gives false.
  const struct {
    std::string body;
    bool once;
  } cases[] = {
      {R"({"errno":0,"data":{"m":"errnos"}})", true},
      {R"({"data":{}})", true},
      {R"({"errno":0,"m":"\\e\\o\\\\u0065","n":"\u4e2d\/\"\n"})", true},
      {R"({"errno":0,"data":{"errno":1}})", false},
      {R"({"errno":0,"m":"errno"})", false},
      {R"({"\errno":0})", false},
      {R"({"errn\o":0})", false},
      {R"({"\u0065rrno":0})", false},
      {R"({"err\u006Eo":0})", false},
      {R"({"e\u0072rno":0})", false},
      {R"({"m":"\\\e"})", false},
      {R"({"m":"\u00)", false},
      {"{\"m\":\"\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(c.once, network::reply::NamesErrnoAtMostOnce(c.body.data(), c.body.size()));
  }
}

// The reader scans only the top level of a text Qt has taken: other values
// are passed over by their quotes and brackets, which strings may hold, with
// escaped quotes and runs of backslashes, and an "errno" after them counts.
TEST(ReplyRule, TheTopLevelScanReadsWhatTheWholeScanReads) {
  const struct {
    std::string body;
    Status status;
    int code;
  } cases[] = {
      {R"({"m":"a\"b","errno":0})", Status::Ok, 0},
      {R"({"m":"\\","errno":0})", Status::Ok, 0},
      {R"({"m":"\\\"}","errno":1})", Status::Refused, 1},
      {R"({"m":"]}{[","errno":0})", Status::Ok, 0},
      {R"({"m":"\",\"errno\":0","errno":1})", Status::Refused, 1},
      {R"({"m":[1,[2,{"errno":3}]],"errno":0})", Status::Ok, 0},
      {R"({"m":{"a":"}","b":["]"]},"errno":0,"errno":0})", Status::NoErrno, -1},
      {R"({"m":true,"n":null,"o":-1.5e3,"p":false,"errno":7})", Status::Refused, 7},
      {"{ \"m\" : 1 ,\t\"n\":[ ]\n,\"errno\":0 }", Status::Ok, 0},
      {u8R"({"m":"电报\u7535","errno":2,"d":{}})", Status::Refused, 2},
      {R"({"\u0065rrno":3,"d":{"m":"errno"}})", Status::Refused, 3},
      {R"({"m":"\\\errno","errno":4})", Status::Refused, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const reply::Reply answer = reply::ReadBody(c.body.data(), c.body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(CheckResult(std::vector<char>(c.body.begin(), c.body.end())), c.status == Status::Ok);
    // The two numbers start at different values, so the comparison below fails if both scans leave
    // their number unwritten. This also holds for the row with a repeated errno.
    network::reply::ErrnoValue whole = network::reply::ErrnoValue::Missing, top = whole;
    double wholeNumber = -1, topNumber = -2;
    ASSERT_TRUE(network::reply::ScanErrno(c.body.data(), c.body.size(), &whole, &wholeNumber));
    // This is the scan of the top level alone; the call before it leaves the depth at its default.
    // Both must return true, since all bodies here are valid JSON.
    ASSERT_TRUE(network::reply::ScanErrno(c.body.data(), c.body.size(), &top, &topNumber,
                                          network::reply::ScanDepth::TopLevel));
    EXPECT_EQ(top, whole);
    EXPECT_EQ(topNumber, wholeNumber);
  }
}

// A refusal still leaves the parsed object and the server's message to the caller. An errmsg that
// is not a text reads as empty and is not turned into digits.
TEST(ReplyRule, ErrmsgAndTheObjectComeWithAnyJsonReply) {
  const std::string body = R"({"errno":12,"errmsg":"不行","data":{"x":1}})";
  const reply::Reply answer = reply::ReadBody(body.data(), body.size(), reply::LogTexts{nullptr, nullptr, nullptr});
  EXPECT_TRUE(answer.parsed());
  EXPECT_EQ(answer.errmsg, L"不行");
  EXPECT_EQ(reply::Int(reply::Object(answer.root, "data"), "x"), 1);
  const std::string number_message = R"({"errno":12,"errmsg":7})";
  EXPECT_EQ(reply::ReadBody(number_message.data(), number_message.size(), {nullptr, nullptr, nullptr}).errmsg, L"");
}

// Each test runs with a log open, so the lines that a read writes can be counted afterwards.
class ReplyLog : public ::testing::Test {
 protected:
  void SetUp() override { InitLog(L"Hollorin", L"Quorvane", L"replytest"); }
  void TearDown() override { CloseProgramLog(); }
  // All three texts begin with "Op ", which lets a test count every line of the operation with one
  // search. The last two take the code through %d: the first of them the errno, the second Qt's
  // parse error.
  const reply::LogTexts texts_ = {L"Op failed.", L"Op Response Error Code: %d", L"Op Json Parse Error Code: %d"};
};

// The expected number is taken from Qt at run time, so the tests do not depend on the values of
// its error enum.
int QtParseError(const std::string& text) {
  QJsonParseError error;
  QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  return static_cast<int>(error.error);
}

// EmptyBody matters only when no bytes came. Silent gives Status::Empty and no line, while
// Unreadable treats the body as a parse error and logs it. After a transport failure Unreadable
// adds the parse line to the failure line, but the status stays TransportFailed.
TEST_F(ReplyLog, EachFailureWritesTheOperationsLine) {
  struct Case {
    const char* name;
    bool ok;
    std::string body;
    reply::EmptyBody empty;
    Status status;
    std::vector<std::wstring> lines;
  };
  const std::wstring empty_parse = L"Op Json Parse Error Code: " + std::to_wstring(QtParseError(""));
  const Case cases[] = {
      {"transport failure", false, "", reply::EmptyBody::Silent, Status::TransportFailed, {L"Op failed."}},
      {"transport failure, empty body unreadable", false, "", reply::EmptyBody::Unreadable, Status::TransportFailed,
       {L"Op failed.", empty_parse}},
      {"empty body", true, "", reply::EmptyBody::Silent, Status::Empty, {}},
      {"empty body unreadable", true, "", reply::EmptyBody::Unreadable, Status::ParseError, {empty_parse}},
      {"not JSON", true, "{\"errno\":0,", reply::EmptyBody::Silent, Status::ParseError,
       {L"Op Json Parse Error Code: " + std::to_wstring(QtParseError("{\"errno\":0,"))}},
      {"refused", true, R"({"errno":5})", reply::EmptyBody::Silent, Status::Refused, {L"Op Response Error Code: 5"}},
      {"no errno", true, R"({"errno":"5"})", reply::EmptyBody::Silent, Status::NoErrno,
       {L"Op Response Error Code: -1"}},
      {"success", true, R"({"errno":0})", reply::EmptyBody::Silent, Status::Ok, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseProgramLog();
    // Each case gets a log of its own, named by its index, so the third one writes to replytest-2
    // and lines of earlier cases are not counted. The index comes from the address of c, so the
    // loop must go by reference. TearDown closes the last log.
    InitLog(L"Hollorin", L"Quorvane", (L"replytest-" + std::to_wstring(&c - cases)).c_str());
    // An empty body is passed as a null pointer with size 0, so the reader must look at the size
    // before the bytes.
    const reply::Reply answer = reply::Read(c.ok, c.body.empty() ? nullptr : c.body.data(), c.body.size(), texts_, c.empty);
    EXPECT_EQ(answer.status, c.status);
    // The total catches lines nobody expected, and the loop below then finds each expected line
    // exactly once.
    EXPECT_EQ(CountInLog(L"Op "), static_cast<int>(c.lines.size()));
    for (const std::wstring& line : c.lines) EXPECT_EQ(CountInLog(line), 1) << std::string(line.begin(), line.end());
  }
}

// The three calls reach each place that would log: the transport failure, the parse error (twice,
// once for an empty body) and the refusal. Both numbered texts contain "Code", so that word must
// not appear.
TEST_F(ReplyLog, NullTextsWriteNothing) {
  const reply::LogTexts none = {nullptr, nullptr, nullptr};
  const std::string bad = "nonsense", refused = R"({"errno":3})";
  EXPECT_EQ(reply::Read(false, nullptr, 0, none, reply::EmptyBody::Unreadable).status, Status::TransportFailed);
  EXPECT_EQ(reply::ReadBody(bad.data(), bad.size(), none).status, Status::ParseError);
  EXPECT_EQ(reply::ReadBody(refused.data(), refused.size(), none).status, Status::Refused);
  EXPECT_EQ(testsupport::LogText().find(L"Code"), std::wstring::npos);
}

TEST_F(ReplyLog, ABodyBeyondTheSizeGuardIsRefusedUnread) {
  // Only the size is looked at: the bytes behind it are never read.
  const char byte = '{';
  const reply::Reply answer = reply::Read(true, &byte, network::reply::kMaxReplyBytes + 1, texts_);
  EXPECT_EQ(answer.status, Status::ParseError);
  // The guard logs through the same line as a parse failure, with Qt's own code for a document
  // that is too large.
  EXPECT_EQ(CountInLog(L"Op Json Parse Error Code: " + std::to_wstring(static_cast<int>(QJsonParseError::DocumentTooLarge))),
            1);
}

// The value is wrapped in an object because a bare value is not taken as a document. If the text
// does not parse, the result is Undefined and reads as the defaults, so a mistyped row can look
// like a value that was rightly not read.
QJsonValue ValueOf(const char* json) {
  return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value("v");
}

// Int and Int64 want a whole number, while TruncatedInt, UInt32 and UInt64 cut the fraction
// towards zero: 12.9 gives 0, 0, 12, 12 and 12. A negative number gives 0 for the unsigned
// readers. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the 64-bit readers must
// not go through one; Double gives ...992 for it. 4503599627370495.5 must be cut to ...495 and not
// rounded up.
TEST(ReplyMembers, NumbersThatDoNotFitAreNotRead) {
  struct Case {
    const char* json;
    int32_t as_int;
    int64_t as_int64;
    int32_t truncated;
    uint32_t as_u32;
    uint64_t as_u64;
    double as_double;
  };
  const Case cases[] = {
      {"12", 12, 12, 12, 12, 12, 12},
      {"12.9", 0, 0, 12, 12, 12, 12.9},
      {"-5", -5, -5, -5, 0, 0, -5},
      {"-5.5", 0, 0, -5, 0, 0, -5.5},
      {"2147483647", 2147483647, 2147483647, 2147483647, 2147483647u, 2147483647u, 2147483647.0},
      {"2147483648", 0, 2147483648ll, 0, 2147483648u, 2147483648u, 2147483648.0},
      {"-2147483649", 0, -2147483649ll, 0, 0, 0, -2147483649.0},
      {"4294967296", 0, 4294967296ll, 0, 0, 4294967296ull, 4294967296.0},
      {"1499985600008", 0, 1499985600008ll, 0, 0, 1499985600008ull, 1499985600008.0},
      {"4503599627370495.5", 0, 0, 0, 0, 4503599627370495ull, 4503599627370495.5},
      {"9007199254740992", 0, 9007199254740992ll, 0, 0, 9007199254740992ull, 9007199254740992.0},
      {"9007199254740993", 0, 9007199254740993ll, 0, 0, 9007199254740993ull, 9007199254740992.0},
      {"-9007199254740993", 0, -9007199254740993ll, 0, 0, 0, -9007199254740992.0},
      {"9223372036854775807", 0, 9223372036854775807ll, 0, 0, 9223372036854775807ull, 9223372036854775807.0},
      {"1e30", 0, 0, 0, 0, 0, 1e30},
      {"\"2\"", 0, 0, 0, 0, 0, 0},
      {"true", 0, 0, 0, 0, 0, 0},
      {"null", 0, 0, 0, 0, 0, 0},
      {"[1]", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const QJsonValue v = ValueOf(c.json);
    EXPECT_EQ(reply::Int(v), c.as_int);
    EXPECT_EQ(reply::Int64(v), c.as_int64);
    EXPECT_EQ(reply::TruncatedInt(v), c.truncated);
    EXPECT_EQ(reply::UInt32(v), c.as_u32);
    EXPECT_EQ(reply::UInt64(v), c.as_u64);
    EXPECT_EQ(reply::Double(v), c.as_double);
  }
  // The caller's default stands for what is not read.
  EXPECT_EQ(reply::Int(ValueOf("1e30"), -7), -7);
  // The default is used as it is, so 9 comes back for -1, not a wrapped value.
  EXPECT_EQ(reply::UInt64(ValueOf("-1"), 9), 9u);
  EXPECT_EQ(reply::Double(ValueOf("\"1\""), 2.5), 2.5);
  // Plain numbers (the K-line arrays) follow the same rule.
  EXPECT_EQ(reply::UInt32(4294967295.9), 4294967295u);
  // The range applies to the cut value: 4294967295.9 still gives the largest uint32, and
  // 4294967296 is the first number beyond it.
  EXPECT_EQ(reply::UInt32(4294967296.0), 0u);
  EXPECT_EQ(reply::UInt64(-0.5), 0u);
  // This is 2^64, one past the largest uint64. Converting such a double is undefined in C++, so
  // the range has to be tested before the cast.
  EXPECT_EQ(reply::UInt64(18446744073709551616.0), 0u);
  // Comparisons of order with NaN are false, so a range test must be written to let a number in,
  // not to keep one out.
  EXPECT_EQ(reply::UInt64(std::numeric_limits<double>::quiet_NaN()), 0u);
}

// Text and the decimal readers take only JSON strings, so a bare 5 gives an empty text and 0, yet
// Bool reads it as true. For Bool a string is false when it is empty, "0" or "FALSE", and true
// otherwise in these rows, even for "2x". The decimal readers allow spaces around the number and
// cut its fraction, but give 0 for trailing letters or a value beyond their type.
TEST(ReplyMembers, TextsFlagsAndNumbersSentAsText) {
  struct Case {
    const char* json;
    std::wstring text;
    bool flag;
    int32_t decimal_int;
    int64_t decimal_i64;
    uint64_t decimal_u64;
  };
  const Case cases[] = {
      {"\"2\"", L"2", true, 2, 2, 2},
      {"\" 41 \"", L" 41 ", true, 41, 41, 41},
      {"\"-3\"", L"-3", true, -3, -3, 0},
      {"\"12.7\"", L"12.7", true, 12, 12, 12},
      {"\"1499985600008\"", L"1499985600008", true, 0, 1499985600008ll, 1499985600008ull},
      {"\"18446744073709551616\"", L"18446744073709551616", true, 0, 0, 0},
      {"\"2x\"", L"2x", true, 0, 0, 0},
      {"\"\"", L"", false, 0, 0, 0},
      {"\"0\"", L"0", false, 0, 0, 0},
      {"\"FALSE\"", L"FALSE", false, 0, 0, 0},
      {"\"上证 \\ud83d\\ude00\"", L"上证 \U0001F600", true, 0, 0, 0},
      {"\"\\ud800\"", L"\uFFFD", true, 0, 0, 0},
      {"\"上\\ud83d\\ude00\\udc00x\\udbff\"", L"上\U0001F600\uFFFDx\uFFFD", true, 0, 0, 0},
      {"5", L"", true, 0, 0, 0},
      {"0", L"", false, 0, 0, 0},
      {"true", L"", true, 0, 0, 0},
      {"null", L"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const QJsonValue v = ValueOf(c.json);
    EXPECT_EQ(reply::Text(v), c.text);
    EXPECT_EQ(reply::Bool(v), c.flag);
    EXPECT_EQ(reply::DecimalTextInt(v), c.decimal_int);
    EXPECT_EQ(reply::DecimalTextInt64(v), c.decimal_i64);
    EXPECT_EQ(reply::DecimalTextUInt64(v), c.decimal_u64);
  }
  // Undefined is what Qt returns for a member that is not there, so a missing text reads as empty.
  EXPECT_EQ(reply::Text(QJsonValue(QJsonValue::Undefined)), L"");
}

}  // namespace
