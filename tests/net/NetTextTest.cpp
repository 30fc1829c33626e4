/*
 * Unit tests for the text functions of net/NetText.h, none of which touch the network: reading a
 * proxy setting, form encoding and building the POST request, choosing what to do with an update
 * reply, filtering links, the bounded reply buffer and cutting long text for a message box. Most
 * tests run a table of inputs against exact expected strings, so each row reads as one rule of the
 * function it covers. Every EXPECT streams the input or the case name, so a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/NetText.h"

namespace {

// One ProxyServer registry value and the host and port ParseProxyServer must make of it.
struct ProxyCase {
  const char* value;
  const char* host;
  int32_t port;
};

// Rows show the rules: the http= entry is found in any position and with any case; a missing port
// gives 80; "cache:" and "cache:x12" give 0; "cache: 42abc" keeps the leading digits after the
// blank, 42; a port too large for int32 is clamped to INT32_MAX.
TEST(ParseProxyServer, ReadsTheHttpProxyOfEveryForm) {
  const ProxyCase cases[] = {
      {"ftp=a:21;http=cache:8080", "cache", 8080},
      {"Cache:3128", "Cache", 3128},
      {"proxy.lan", "proxy.lan", 80},
      {"ftp=a:21;HTTP=Upper:81;https=s:443", "Upper", 81},
      {"http=cache:8080;ftp=a:21", "cache", 8080},
      {"https=s:443;http=plain", "plain", 80},
      {"cache:", "cache", 0},
      {"cache:x12", "cache", 0},
      {"cache: 42abc", "cache", 42},
      {"cache:99999999999", "cache", INT32_MAX},
      {"", "", 80},
      {"http=", "", 80},
      // A proxy list with no http= entry: the first entry up to ";" is used.
      {"ftp=a:21;gopher=g:70", "ftp=a", 21},
  };
  for (const ProxyCase& c : cases) {
    ProxyAddress p = ParseProxyServer(c.value);
    EXPECT_EQ(p.host, c.host) << c.value;
    EXPECT_EQ(p.port, c.port) << c.value;
  }
}

// The explicit length 7 keeps the zero byte in the view; parsing stops there, so ":12" is never
// read and the port stays at the default 80.
TEST(ParseProxyServer, StopsAtAnEmbeddedZero) {
  ProxyAddress p = ParseProxyServer(std::string_view("abc\0:12", 7));
  EXPECT_EQ(p.host, "abc");
  EXPECT_EQ(p.port, 80);
}

// Lines end in "\n" alone, and Content-Length 12 is the size of "version=1.07".
TEST(FormPost, UpdateRequestIsByteExact) {
  EXPECT_EQ(BuildFormPost("www.quorvex.example", "/updates/bk1_update.php", false,
                          UpdateCheckBody("1.07")),
            "POST /updates/bk1_update.php HTTP/1.0\n"
            "Host: www.quorvex.example\n"
            "Connection: close\n"
            "Content-type: application/x-www-form-urlencoded\n"
            "Content-Length: 12\n"
            "\n"
            "version=1.07");
  EXPECT_EQ(BuildFormPost("www.quorvex.example", "/updates/bk1_update.php", true, "a=b"),
            "POST http://www.quorvex.example/updates/bk1_update.php HTTP/1.0\n"
            "Host: www.quorvex.example\n"
            "Connection: close\n"
            "Content-type: application/x-www-form-urlencoded\n"
            "Content-Length: 3\n"
            "\n"
            "a=b");
}

TEST(FormPost, ValuesAreEncodedAndCountedEncoded) {
  // The fields go in this order; '=', '&', CR, LF, control and high bytes become uppercase %XX,
  // and a blank becomes '+'. An empty comment is still sent as "comments=".
  std::string body = ErrorReportBody("a=1&b 2\r\n\x01\xff", "", "Quorvex Software Backlume", "1.07");
  EXPECT_EQ(body,
            "logData=a%3D1%26b+2%0D%0A%01%FF&comments=&appName=Quorvex+Software+Backlume"
            "&appVersion=1.07");
  std::string text = BuildFormPost("h", "/p", false, body);
  // Content-Length must count the encoded body, not the raw log.
  EXPECT_NE(text.find("Content-Length: " + std::to_string(body.size()) + "\n\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - body.size()), body);
  // Letters, digits, '*', '-', '.' and '_' pass through, but '~' and '/' are encoded.
  EXPECT_EQ(FormEncode("AZaz09*-._~/"), "AZaz09*-._%7E%2F");
}

// One update reply, and the answer kind, text and link that DecideUpdateReply must return for it.
struct UpdateCase {
  const char* name;
  std::string reply;
  UpdateAnswer answer;
  const char* text;
  const char* link;
};

TEST(DecideUpdateReply, FollowsTheMarkers) {
  // Markers match in any case. A link with a message asks to update with that message, and a link
  // alone asks with kDefaultUpdateQuestion. A message alone is a note, and an unclosed or reversed
  // message tag gives kDefaultUpdateNote. A link that is not a web link is dropped, leaving a note
  // if a message exists and nothing otherwise. The href must be quoted on both sides and come
  // after "<a". In the last row the length 41 keeps the bytes after the zero, yet its link is
  // never seen.
  const UpdateCase cases[] = {
      {"link and msg", "HTTP/1.0 200 OK\n\n<A HREF=\"http://x.example/get\">x</a><MSG>New 1.08!</Msg>",
       UpdateAnswer::kAskToUpdate, "New 1.08!", "http://x.example/get"},
      {"link only", "<a href=\"https://x.example/\">", UpdateAnswer::kAskToUpdate,
       kDefaultUpdateQuestion, "https://x.example/"},
      {"msg without link", "<msg>Up to date</msg>", UpdateAnswer::kNote, "Up to date", ""},
      {"msg not closed", "<msg>Up to date", UpdateAnswer::kNote, kDefaultUpdateNote, ""},
      {"close before open", "</msg><msg>x", UpdateAnswer::kNote, kDefaultUpdateNote, ""},
      {"no markers", "HTTP/1.0 200 OK\n\nnothing new", UpdateAnswer::kNothing, "", ""},
      {"empty", "", UpdateAnswer::kNothing, "", ""},
      {"file link refused", "<a href=\"file:///C:/windows/system32/calc.exe\"><msg>go</msg>",
       UpdateAnswer::kNote, "go", ""},
      {"drive path refused", "<a href=\"C:\\evil.exe\">", UpdateAnswer::kNothing, "", ""},
      {"href without quote", "<a href=http://x.example/>", UpdateAnswer::kNothing, "", ""},
      {"href without closing quote", "<a href=\"http://x.example/", UpdateAnswer::kNothing, "", ""},
      {"href before the anchor", "href=\"http://x.example/\" <a>", UpdateAnswer::kNothing, "", ""},
      {"zero byte ends the text", std::string("<msg>a</msg>\0<a href=\"http://x.example/\">", 41),
       UpdateAnswer::kNote, "a", ""},
  };
  for (const UpdateCase& c : cases) {
    UpdateReplyAction a = DecideUpdateReply(c.reply);
    EXPECT_EQ(a.answer, c.answer) << c.name;
    EXPECT_EQ(a.text, c.text) << c.name;
    EXPECT_EQ(a.link, c.link) << c.name;
  }
}

// Only http or https in any case, followed by "//" and a host, passes. An empty host, backslashes,
// blanks or quotes anywhere, another scheme, or text before the scheme are refused.
TEST(IsWebLink, AcceptsOnlyAbsoluteWebAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"http://www.quorvex.example/get", true},
      {"HTTPS://x.example", true},
      {"http://127.0.0.1:8080/a?b=c#d", true},
      {"file:///C:/x.exe", false},
      {"C:\\x.exe", false},
      {"\\\\server\\share\\x.exe", false},
      {"javascript:alert(1)", false},
      {"mailto:a@b", false},
      {"http:/x", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"http://\\\\server", false},
      {"http://x.example/ -o c:\\x", false},
      {"http://x.example/\"", false},
      {"notepad.exe http://x.example", false},
      {"", false},
  };
  for (const auto& [link, ok] : cases) EXPECT_EQ(IsWebLink(link), ok) << link;
}

TEST(SolutionLink, OnlyWebLinks) {
  // SolutionLink returns the quoted href only when IsWebLink accepts it; a file: link or a reply
  // without an anchor gives "".
  EXPECT_EQ(SolutionLink("<a href=\"http://x.example/fix\">"), "http://x.example/fix");
  EXPECT_EQ(SolutionLink("<a href=\"file:c:/x\">"), "");
  EXPECT_EQ(SolutionLink("<msg>hello</msg>"), "");
}

// The appended pieces split "<msg>" and "</msg>" across calls, so the marker is found only if the
// buffer joins them.
TEST(ReplyBuffer, KeepsTheReplyWholeUpToTheLimit) {
  ReplyBuffer buffer;
  std::string first = "xx<ms";
  std::string second = "g>split</m";
  EXPECT_TRUE(buffer.Append(first.data(), first.size()));
  EXPECT_TRUE(buffer.Append(second.data(), second.size()));
  EXPECT_TRUE(buffer.Append("sg>", 3));
  EXPECT_EQ(DecideUpdateReply(buffer.Text()).text, "split");

  // Eighteen bytes are already stored, so this block overflows: Append keeps the prefix that fits,
  // reports false and leaves Text() exactly kReplyLimit long.
  std::string big(kReplyLimit, 'z');
  EXPECT_FALSE(buffer.Append(big.data(), big.size()));
  EXPECT_TRUE(buffer.Full());
  EXPECT_EQ(buffer.Text().size(), kReplyLimit);
  // Once full, further appends are dropped whole, and the decision still reads the earlier
  // "split".
  EXPECT_FALSE(buffer.Append("<msg>late</msg>", 15));
  EXPECT_EQ(buffer.Text().size(), kReplyLimit);
  EXPECT_EQ(DecideUpdateReply(buffer.Text()).text, "split");
}

struct CutCase {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(CutForMessageBox, CutsAtTheBestEndThatFits) {
  // Three lines of 20 columns: a cut text keeps two and ends in an ellipsis.
  // A run without blanks may be 30 columns wide.
  const MessageBoxRoom room{3, 20, 30};
  // The ellipsis every cut text ends in.
  const std::string e = "\xE2\x80\xA6";
  const std::string spring = "\xE6\x98\xA5";  // a wide character, 3 bytes
  std::string springs;
  for (int i = 0; i < 50; ++i) springs += spring;
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  // Preferred ends are a line end, then a sentence end: "1.08" is no sentence end, and "Hi." comes
  // too early to be used. Failing those, the cut falls at a blank. The ideographic full stop
  // counts as a sentence end and gets a blank before the ellipsis.
  const CutCase cases[] = {
      {"short", "Up to date", "Up to date"},
      {"three full lines", std::string(20, 'a') + "\n" + std::string(20, 'b') + "\r\n" + std::string(20, 'c'),
       std::string(20, 'a') + "\n" + std::string(20, 'b') + "\r\n" + std::string(20, 'c')},
      {"line end", "Line one here.\nLine two here.\nLine three.\nLine four.",
       "Line one here.\nLine two here.\n" + e},
      {"many short lines", "1\n2\n3\n4\n5", "1\n2\n" + e},
      {"sentence end", "This is a test. Here is another one. And a third sentence too.",
       "This is a test. Here is another one. " + e},
      {"version number is no sentence end",
       "Version 1.08 is out now with many fixes for you and all your friends",
       "Version 1.08 is out now with many fixes" + e},
      {"sentence end too early",
       "Hi. this text goes on without any stop at all for a while and then some",
       "Hi. this text goes on without any stop" + e},
      {"blank right after what fits", "Nothing new today, you have got the best version there is, enjoy it",
       "Nothing new today, you have got the best" + e},
      {"no blank", std::string(100, 'x'), std::string(29, 'x') + e},
      {"run wider than the box", "Get " + std::string(40, 'x') + " now", "Get " + std::string(29, 'x') + e},
      {"widest run", std::string(30, 'x') + " ok", std::string(30, 'x') + " ok"},
      {"two-byte characters", accents, accents.substr(0, 29 * 2) + e},
      {"wide characters", springs, springs.substr(0, 20 * spring.size()) + e},
      {"ideographic full stop", springs.substr(0, 12 * 3) + "\xE3\x80\x82" + springs,
       springs.substr(0, 12 * 3) + "\xE3\x80\x82 " + e},
  };
  for (const CutCase& c : cases) EXPECT_EQ(CutForMessageBox(c.text, room), c.shown) << c.name;
}

// Without a room argument the default room applies: of 40 numbered lines, the first 29 are kept
// and the ellipsis follows.
TEST(CutForMessageBox, LongReleaseNotesKeepTheirFirstLines) {
  std::string notes;
  std::string first29;
  for (int i = 1; i <= 40; ++i) {
    notes += "Fixed problem number " + std::to_string(i) + ".\n";
    if (i == 29) first29 = notes;
  }
  EXPECT_EQ(CutForMessageBox(notes), first29 + "\xE2\x80\xA6");
  // A paragraph of 1500 characters fits.
  std::string paragraph;
  while (paragraph.size() < 1500) paragraph += "word ";
  EXPECT_EQ(CutForMessageBox(paragraph), paragraph);
}

}  // namespace
