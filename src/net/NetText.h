#pragma once
// The plain-text side of the network code: the proxy value of the Internet
// Settings, the form-post request text, and what a server's reply says. No
// Win32 here, so all of it is tested natively and fuzzed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The host and port of the HTTP proxy from a "ProxyServer" value, either one
// proxy for every protocol ("cache:3128") or a per-protocol list
// ("ftp=a:21;http=cache:8080"). A missing port means 80; a port without
// digits is 0.
struct ProxyAddress {
  std::string host;
  int32_t port = 80;
};
ProxyAddress ParseProxyServer(std::string_view value);

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank
// becomes "+", every other byte "%XX".
std::string FormEncode(std::string_view value);

// The whole request text, lines ending in a bare line feed. Through a proxy
// the request line carries the absolute address. The caller sends the text
// with its terminating zero byte, which Content-Length does not count.
std::string BuildFormPost(std::string_view host, std::string_view path, bool viaProxy,
                          std::string_view body);
std::string UpdateCheckBody(std::string_view version);
std::string ErrorReportBody(std::string_view logText, std::string_view comments,
                            std::string_view appName, std::string_view appVersion);

// A reply is kept whole up to this many bytes, so a marker split between two
// reads is still found; the rest is ignored.
constexpr size_t kReplyLimit = 64 * 1024;

class ReplyBuffer {
 public:
  // Appends what still fits; false once the limit has been reached.
  bool Append(const char* data, size_t length);
  bool Full() const { return text_.size() >= kReplyLimit; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// What a reply carries. The reply is read as text up to its first zero byte;
// markers are found without regard to case.
struct ReplyMarkers {
  bool hasAnchor = false;  // contains "<a"
  std::string link;        // the quoted href= value after the first "<a", or empty
  bool hasMsg = false;     // contains "<msg>"
  bool msgClosed = false;  // ... and a "</msg>" after it
  std::string msg;         // the text between them (only when closed)
};
ReplyMarkers ScanReply(std::string_view reply);

// Only an absolute http:// or https:// address with a host is ever opened:
// a reply can be forged, and the shell would run a program or open a local
// file just as willingly.
bool IsWebLink(std::string_view link);

inline constexpr const char* kDefaultUpdateQuestion =
    "An update was found!  Would you like to update now?";
inline constexpr const char* kDefaultUpdateNote = "You currently have the most recent version.";
inline constexpr const char* kSolutionQuestion =
    "There appears to be a suggested solution\nto the problem that caused the error.\n\n"
    "Would you like to see the suggested\nsolution?";

// What the update check shows for a reply.
enum class UpdateAnswer { kNothing, kAskToUpdate, kNote };
struct UpdateReplyAction {
  UpdateAnswer answer = UpdateAnswer::kNothing;
  std::string text;  // the question or the note
  std::string link;  // for kAskToUpdate: a web link
};
UpdateReplyAction DecideUpdateReply(std::string_view reply);

// The link of a suggested solution in an error-report reply, or empty.
std::string SolutionLink(std::string_view reply);

// Room for a server's text in a message box on a 1024 x 768 screen. The work
// area is about 728 pixels high once the taskbar is off; the box's caption,
// margins and button row take about 120 of them, leaving some 600 pixels, or
// 37 lines of the message font (8 or 9 points, 16 pixels a line at 96 dpi).
// The box wraps its text well short of the screen's width, counted here as
// 70 average characters. 30 lines of 70 leave room for a somewhat larger font
// and for the ragged right edge of word wrapping; Wine, which wraps at about
// 48 characters, shows about 2100 characters of prose in a box 673 pixels
// high. A run without blanks is never broken: the box grows as wide as
// the run instead, so a run is held to 100 characters, some 700 pixels.
struct MessageBoxRoom {
  size_t lines;
  size_t columns;  // average characters a line; East Asian wide ones count 2
  size_t longestRun;  // columns of a run without blanks
};
inline constexpr MessageBoxRoom kMessageBoxRoom{30, 70, 100};

// A server's text as it may go into a message box: unchanged when it fits
// `room` (in height, and in width for runs without blanks), else cut with an
// ellipsis so that the result fits. The cut falls at
// the last line or sentence end that fits, else at the last blank, else
// between two characters; a natural end that would drop more than half of
// what fits is passed over for the next kind. UTF-8 is never split inside a
// character. `room.lines` must be at least 2 (one is kept for the ellipsis).
std::string CutForMessageBox(std::string_view text, MessageBoxRoom room = kMessageBoxRoom);
