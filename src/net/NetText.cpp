#include "net/NetText.h"

#include <algorithm>
#include <climits>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` (lower-case ASCII) in `hay` ignoring ASCII case, or npos.
size_t FindNoCase(std::string_view hay, std::string_view needle, size_t from = 0) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && LowerAscii(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view UpToZero(std::string_view s) {
  size_t zero = s.find('\0');
  return zero == std::string_view::npos ? s : s.substr(0, zero);
}

// atoi's reading (blanks, sign, digits; nothing gives 0), saturated instead of
// overflowing.
int32_t ToInt32(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > INT32_MAX) {
      value = INT64_C(1) + INT32_MAX;
      break;
    }
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

ProxyAddress ParseProxyServer(std::string_view value) {
  value = UpToZero(value);
  size_t http = FindNoCase(value, "http=");
  std::string_view text = http == std::string_view::npos ? value : value.substr(http + 5);
  text = text.substr(0, text.find(';'));
  ProxyAddress result;
  size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    result.port = ToInt32(text.substr(colon + 1));
    text = text.substr(0, colon);
  }
  result.host.assign(text);
  return result;
}

std::string FormEncode(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() + value.size() / 4);
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string BuildFormPost(std::string_view host, std::string_view path, bool viaProxy,
                          std::string_view body) {
  std::string text = "POST ";
  if (viaProxy) {
    text += "http://";
    text += host;
  }
  text += path;
  text += " HTTP/1.0\nHost: ";
  text += host;
  text += "\nConnection: close";
  text += "\nContent-type: application/x-www-form-urlencoded";
  text += "\nContent-Length: ";
  text += std::to_string(body.size());
  text += "\n\n";
  text += body;
  return text;
}

std::string UpdateCheckBody(std::string_view version) { return "version=" + FormEncode(version); }

std::string ErrorReportBody(std::string_view logText, std::string_view comments,
                            std::string_view appName, std::string_view appVersion) {
  std::string body = "logData=" + FormEncode(logText);
  body += "&comments=" + FormEncode(comments);
  body += "&appName=" + FormEncode(appName);
  body += "&appVersion=" + FormEncode(appVersion);
  return body;
}

bool ReplyBuffer::Append(const char* data, size_t length) {
  size_t room = kReplyLimit - std::min(text_.size(), kReplyLimit);
  text_.append(data, std::min(length, room));
  return !Full();
}

ReplyMarkers ScanReply(std::string_view reply) {
  reply = UpToZero(reply);
  ReplyMarkers m;
  size_t anchor = FindNoCase(reply, "<a");
  if (anchor != std::string_view::npos) {
    m.hasAnchor = true;
    size_t href = FindNoCase(reply, "href=", anchor + 2);
    if (href != std::string_view::npos && href + 5 < reply.size() && reply[href + 5] == '"') {
      size_t start = href + 6;
      size_t end = reply.find('"', start);
      if (end != std::string_view::npos) m.link.assign(reply.substr(start, end - start));
    }
  }
  size_t msg = FindNoCase(reply, "<msg>");
  if (msg != std::string_view::npos) {
    m.hasMsg = true;
    size_t start = msg + 5;
    size_t end = FindNoCase(reply, "</msg>", start);
    if (end != std::string_view::npos) {
      m.msgClosed = true;
      m.msg.assign(reply.substr(start, end - start));
    }
  }
  return m;
}

bool IsWebLink(std::string_view link) {
  size_t rest;
  if (FindNoCase(link, "http://") == 0) {
    rest = 7;
  } else if (FindNoCase(link, "https://") == 0) {
    rest = 8;
  } else {
    return false;
  }
  // A host must follow: "http:///x" or "http://\\server" is no web address.
  if (rest >= link.size()) return false;
  char first = link[rest];
  if (first == '/' || first == '\\' || first == '?' || first == '#' || first == '@' ||
      first == ':')
    return false;
  for (char ch : link) {
    auto c = static_cast<unsigned char>(ch);
    // Blanks, quotes and control characters would let the shell read the text
    // as a command line rather than one address.
    if (c <= ' ' || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>') return false;
  }
  return true;
}

UpdateReplyAction DecideUpdateReply(std::string_view reply) {
  ReplyMarkers m = ScanReply(reply);
  UpdateReplyAction action;
  if (m.hasAnchor && IsWebLink(m.link)) {
    action.answer = UpdateAnswer::kAskToUpdate;
    action.text = m.msgClosed ? m.msg : kDefaultUpdateQuestion;
    action.link = m.link;
  } else if (m.hasMsg) {
    action.answer = UpdateAnswer::kNote;
    action.text = m.msgClosed ? m.msg : kDefaultUpdateNote;
  }
  return action;
}

std::string SolutionLink(std::string_view reply) {
  ReplyMarkers m = ScanReply(reply);
  return m.hasAnchor && IsWebLink(m.link) ? m.link : std::string();
}

namespace {

// The code point of the UTF-8 character at `i` and its length in bytes. A
// byte that starts no well-formed character stands for itself, so a cut
// between such bytes splits nothing a reader could see.
size_t CharAt(std::string_view s, size_t i, char32_t& cp) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  size_t length = lead < 0x80            ? 1
                  : (lead >> 5) == 0x6   ? 2
                  : (lead >> 4) == 0xE   ? 3
                  : (lead >> 3) == 0x1E  ? 4
                                         : 0;
  cp = lead;
  if (length <= 1 || i + length > s.size()) return 1;
  char32_t value = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 1;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  cp = value;
  return length;
}

// East Asian wide characters take about two average Latin ones.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Bytes of the longest prefix of `text` that fits `room`, counting a line
// break as the end of a line and wrapping a line at `room.columns`.
size_t FittingPrefix(std::string_view text, MessageBoxRoom room) {
  size_t line = 1;
  size_t column = 0;
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t length = CharAt(text, i, cp);
    if (cp == '\n') {
      ++line;
      column = 0;
      run = 0;
    } else if (cp != '\r') {
      size_t width = IsWide(cp) ? 2 : 1;
      if (column + width > room.columns) {
        ++line;
        column = 0;
      }
      column += width;
      // Lines break at blanks, and between East Asian wide characters.
      run = cp == ' ' || cp == '\t' || width == 2 ? 0 : run + width;
    }
    if (line > room.lines || run > room.longestRun) return i;
    i += length;
  }
  return text.size();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t WithoutTrailingBlanks(std::string_view text, size_t end) {
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return end;
}

// The end of the last sentence within text[0, limit): after ".", "!" or "?"
// followed by a blank, or after an ideographic full stop, exclamation or
// question mark. 0 when there is none.
size_t LastSentenceEnd(std::string_view text, size_t limit) {
  static constexpr std::string_view kWideEnds[] = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F"};
  for (size_t end = limit; end > 0; --end) {
    char last = text[end - 1];
    if ((last == '.' || last == '!' || last == '?') && end < text.size() && IsBlank(text[end]))
      return end;
    for (std::string_view mark : kWideEnds) {
      if (end >= mark.size() && text.substr(end - mark.size(), mark.size()) == mark) return end;
    }
  }
  return 0;
}

}  // namespace

std::string CutForMessageBox(std::string_view text, MessageBoxRoom room) {
  static constexpr char kEllipsis[] = "\xE2\x80\xA6";
  room.lines = std::max<size_t>(room.lines, 2);
  room.columns = std::max<size_t>(room.columns, 1);
  room.longestRun = std::max<size_t>(room.longestRun, 2);
  if (FittingPrefix(text, room) == text.size()) return std::string(text);
  // The ellipsis may need a line of its own, or end a run.
  --room.lines;
  --room.longestRun;
  const size_t limit = FittingPrefix(text, room);
  // A natural end is taken only when it keeps at least half of what fits.
  auto worth = [limit](size_t kept) { return kept > 0 && kept * 2 >= limit; };

  // A line break right at the limit ends a line that fits.
  size_t lineEnd = text.substr(0, std::min(limit + 1, text.size())).rfind('\n');
  size_t lineKept = lineEnd == std::string_view::npos ? 0 : WithoutTrailingBlanks(text, lineEnd);
  size_t sentenceKept = LastSentenceEnd(text, limit);
  if (worth(std::max(lineKept, sentenceKept))) {
    if (lineKept >= sentenceKept) return std::string(text.substr(0, lineKept)) + "\n" + kEllipsis;
    return std::string(text.substr(0, sentenceKept)) + " " + kEllipsis;
  }

  size_t blank = limit < text.size() && IsBlank(text[limit]) ? limit
                                                             : text.substr(0, limit).find_last_of(" \t");
  size_t wordKept = blank == std::string_view::npos ? 0 : WithoutTrailingBlanks(text, blank);
  size_t kept = worth(wordKept) ? wordKept : WithoutTrailingBlanks(text, limit);
  return std::string(text.substr(0, kept)) + kEllipsis;
}
