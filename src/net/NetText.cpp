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
