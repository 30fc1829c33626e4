#include "imagelist/Playlist.h"

#include <utility>

#include "base/Utf.h"
#include "imagelist/ImageExtensions.h"

namespace {

// The picture types are whatever the system's decoders claim (ImageExtensions.h).
constexpr std::string_view kWebPageList = ".htm.html";
constexpr std::string_view kBitmapList = ".bmp";

// Test order matters only for documentation; the six never overlap.
constexpr std::string_view kFormatExtensions[] = {".m3u", ".b4s", ".pls", ".asx", ".wpl", ".bpl"};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsAsciiNoCase(s.substr(0, prefix.size()), prefix);
}

bool ExtensionInList(std::string_view path, std::string_view list) {
  std::string_view ext = ExtensionOf(path);
  // A bare trailing dot is a piece of every list, but names no file type.
  if (ext.size() < 2) return false;
  return ContainsNoCase(list, ext) != std::string_view::npos;
}

size_t SkipSpaces(std::string_view s, size_t p) {
  while (p < s.size() && s[p] == ' ') ++p;
  return p;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "&#233;" / "&#xE9;" at s[0]: the code point and the reference's length.
bool NumericReference(std::string_view s, uint32_t& cp, size_t& length) {
  if (s.size() < 4 || s[0] != '&' || s[1] != '#') return false;
  size_t p = 2;
  bool hex = s[p] == 'x' || s[p] == 'X';
  if (hex) ++p;
  uint32_t value = 0;
  size_t digits = 0;
  for (; p < s.size() && s[p] != ';'; ++p, ++digits) {
    int d = hex ? HexDigit(s[p]) : (s[p] >= '0' && s[p] <= '9' ? s[p] - '0' : -1);
    if (d < 0 || digits >= 8) return false;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (p >= s.size() || digits == 0) return false;
  // Control characters cannot stand in a file name (and NUL or Ctrl-Z would
  // cut the path or a saved list short); surrogates are no characters.
  if (value < 0x20 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  cp = value;
  length = p + 1;
  return true;
}

// Escaped control characters stay escaped: no file name holds one.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = i + 2 < s.size() && s[i] == '%' ? HexDigit(s[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(s[i + 2]) : -1;
    if (lo >= 0 && hi * 16 + lo >= 0x20) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "File12=" (any case, spaces allowed before the "="): an entry key of a .pls.
bool IsNumberedFileKey(std::string_view line) {
  if (!StartsWithNoCase(line, "file")) return false;
  size_t p = 4;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
  if (p == 4) return false;
  p = SkipSpaces(line, p);
  return p < line.size() && line[p] == '=';
}

class Scanner {
 public:
  Scanner(std::string_view text, std::string_view folder, bool decodeEntities, const FileExists& fileExists)
      : text_(text), folder_(folder), decodeEntities_(decodeEntities), fileExists_(fileExists) {}

  std::vector<std::string> Run(int32_t format) {
    switch (format) {
      case kFormatPls: ScanPls(); break;
      case kFormatB4s:
      case kFormatBpl: ScanQuoted("Playstring", true); break;
      case kFormatAsx: ScanQuoted("href", false); break;
      case kFormatWpl: ScanQuoted("media src", false); break;
      default: ScanM3u(); break;
    }
    return std::move(entries_);
  }

 private:
  // Next line from p, skipping empty lines; false at the end of the text.
  bool NextLine(size_t& p, std::string_view& line) {
    while (p < text_.size() && text_[p] == '\n') ++p;
    if (p >= text_.size()) return false;
    size_t end = text_.find('\n', p);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(p, end - p);
    p = end + 1;
    return true;
  }

  void Add(std::string_view value) {
    std::string path;
    if (FileUriToPath(value, path)) value = path;
    entries_.push_back(ResolveEntryPath(value, folder_));
  }

  // Some players write a plain line percent-encoded ("a%20b.jpg", UTF-8 as
  // "%E6%98%A5") without making it a file URI. The line is read as written
  // unless that names no file and the decoded form does: a name with a real
  // '%' in it ("100% sure.jpg", or "50%41.jpg" on disk just so) must keep
  // working, and without a way to ask the file system nothing is decoded.
  void AddLine(std::string_view value) {
    std::string path;
    if (FileUriToPath(value, path)) {
      entries_.push_back(ResolveEntryPath(path, folder_));
      return;
    }
    std::string asWritten = ResolveEntryPath(value, folder_);
    if (fileExists_ && value.find('%') != std::string_view::npos &&
        value.find("://") == std::string_view::npos) {
      std::string decoded = PercentDecode(value);
      if (decoded != value && IsValidUtf8(decoded) && !fileExists_(asWritten)) {
        std::string resolved = ResolveEntryPath(decoded, folder_);
        if (fileExists_(resolved)) asWritten = std::move(resolved);
      }
    }
    entries_.push_back(std::move(asWritten));
  }

  void ScanM3u() {
    size_t p = 0;
    std::string_view line;
    while (NextLine(p, line)) {
      line.remove_prefix(SkipSpaces(line, 0));
      if (!line.empty() && line[0] == '#') continue;
      AddLine(line);
    }
  }

  // Lists whose version marker is missing or not at the end still carry their
  // entries as "FileN=" lines; only a list without any key is a bare list of
  // paths, one per line.
  void ScanPls() {
    std::string_view tail = text_.size() > 15 ? text_.substr(text_.size() - 15) : text_;
    const bool version2 = ContainsNoCase(tail, "Version=2") != std::string_view::npos;
    size_t start = ContainsNoCase(text_, "[playlist]");
    if (start == std::string_view::npos) {
      start = 0;
    } else {
      // Also skip the character after it (normally the line end), whole: a
      // multi-byte one must not leave half a character to start a line.
      start += 10 + 1;
      while (start < text_.size() && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) ++start;
    }
    std::string_view line;
    bool keyed = version2;
    for (size_t p = start; !keyed && NextLine(p, line);) keyed = IsNumberedFileKey(line.substr(SkipSpaces(line, 0)));
    for (size_t p = start; NextLine(p, line);) {
      line.remove_prefix(SkipSpaces(line, 0));
      if (!keyed) {
        Add(line);
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) {
        // A hand-added path among the keys counts; a comment does not. The
        // version-2 form has never taken lines without a key.
        if (!version2 && !line.empty() && line[0] != '#' && line[0] != ';') Add(line);
        continue;
      }
      // Title, Length, NumberOfEntries, Version and the like name no file.
      if (!StartsWithNoCase(line, "file")) continue;
      Add(line.substr(SkipSpaces(line, eq + 1)));
    }
  }

  void ScanQuoted(std::string_view key, bool stripFilePrefix) {
    size_t p = 0;
    while (p < text_.size()) {
      size_t k = ContainsNoCase(text_.substr(p), key);
      if (k == std::string_view::npos) return;
      size_t quote = text_.find('"', p + k + key.size());
      if (quote == std::string_view::npos) return;
      size_t v = SkipSpaces(text_, quote + 1);
      // Winamp writes "file:C:\..." and "file:\..."; a real URI ("file:/...")
      // is left whole for FileUriToPath instead.
      if (stripFilePrefix && StartsWithNoCase(text_.substr(v), "file:") &&
          !StartsWithNoCase(text_.substr(v), "file:/")) {
        v = SkipSpaces(text_, v + 5);
      }
      size_t end = text_.find('"', v);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view raw = text_.substr(v, end - v);
      if (decodeEntities_) {
        Add(DecodeEntities(raw));
      } else {
        Add(raw);
      }
      p = end + 1;
    }
  }

  std::string_view text_;
  std::string_view folder_;
  bool decodeEntities_;
  const FileExists& fileExists_;
  std::vector<std::string> entries_;
};

}  // namespace

size_t ContainsNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  const char first = Lower(needle[0]);
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (Lower(text[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string_view ExtensionOf(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool IsImageFile(std::string_view path) { return ExtensionInList(path, ImageExtensionText()); }
bool IsWallpaperFile(std::string_view path) {
  return IsImageFile(path) || ExtensionInList(path, kWebPageList);
}
bool IsBitmapFile(std::string_view path) { return ExtensionInList(path, kBitmapList); }

int32_t FormatFromPath(std::string_view path, int32_t defaultFormat) {
  std::string_view ext = ExtensionOf(path);
  if (ext.size() > 4) return defaultFormat;
  for (int32_t i = 0; i < 6; ++i)
    if (EqualsAsciiNoCase(ext, kFormatExtensions[i])) return i + 1;
  return defaultFormat;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  // 0x80..0x9F; the five unassigned bytes map to the C1 control of the same
  // number, as the system's own conversion does.
  static const char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::u16string wide;
  wide.reserve(bytes.size());
  for (unsigned char b : bytes) wide += (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  return Utf16ToUtf8(wide);
}

std::string DecodePlaylistText(std::string_view bytes, const AnsiDecoder& ansi) {
  auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  std::string text;
  if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
    const bool little = bytes[0] == '\xFF';
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      wide += static_cast<char16_t>(lo | (hi << 8));
    }
    text = Utf16ToUtf8(wide);
  } else if (startsWith("\xEF\xBB\xBF")) {
    // The mark promises UTF-8; stray bad bytes become U+FFFD rather than
    // turning the whole file into another encoding.
    text = Utf16ToUtf8(Utf8ToUtf16(bytes.substr(3)));
  } else {
    // Text mode stops at Ctrl-Z before anything else looks at the bytes.
    std::string_view body = bytes.substr(0, bytes.find('\x1A'));
    if (IsValidUtf8(body)) {
      text.assign(body);
    } else {
      text = ansi ? ansi(body) : Cp1252ToUtf8(body);
    }
  }
  size_t stop = text.find_first_of(std::string_view("\x1A\0", 2));
  if (stop != std::string::npos) text.resize(stop);
  // CR LF (Windows), LF (Unix) and a lone CR (classic Mac OS, and lists
  // exported by programs that kept its convention) all end a line.
  size_t kept = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      text[kept++] = '\n';
      continue;
    }
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

std::string DecodeEntities(std::string_view value) {
  static constexpr struct {
    std::string_view name;
    char ch;
  } kNamed[] = {{"&apos;", '\''}, {"&quot;", '"'}, {"&nbsp;", ' '}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
  std::string out;
  out.reserve(value.size());
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '&') {
      out += value[i++];
      continue;
    }
    std::string_view rest = value.substr(i);
    bool matched = false;
    for (const auto& e : kNamed) {
      if (rest.substr(0, e.name.size()) == e.name) {
        out += e.ch;
        i += e.name.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    uint32_t cp;
    size_t length;
    if (NumericReference(rest, cp, length)) {
      AppendUtf8(out, static_cast<char32_t>(cp));
      i += length;
    } else {
      out += value[i++];
    }
  }
  return out;
}

bool FileUriToPath(std::string_view value, std::string& path) {
  if (!StartsWithNoCase(value, "file:/")) return false;
  std::string_view rest = value.substr(5);
  std::string_view host;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    host = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (EqualsAsciiNoCase(host, "localhost")) host = {};
  }
  std::string local = PercentDecode(rest);
  // Bytes that percent-decode to invalid UTF-8 came from some other code
  // page; keep the escapes rather than guessing.
  if (!IsValidUtf8(local)) local.assign(rest);
  // "/C:/..." and the old "/C|/..." spelling name a drive.
  if (local.size() >= 3 && local[0] == '/' && IsAsciiLetter(local[1]) && (local[2] == ':' || local[2] == '|')) {
    local.erase(0, 1);
    local[1] = ':';
  }
  for (char& c : local)
    if (c == '/') c = '\\';
  path = host.empty() ? local : "\\\\" + std::string(host) + local;
  return true;
}

std::string ResolveEntryPath(std::string_view value, std::string_view folder) {
  if (value.substr(0, 2) == "\\\\" || value.find(':') != std::string_view::npos) return std::string(value);
  if (!value.empty() && (value[0] == '\\' || value[0] == '/')) value.remove_prefix(1);
  std::string out;
  out.reserve(folder.size() + value.size());
  out.append(folder).append(value);
  return out;
}

ParsedPlaylist ParsePlaylistText(std::string_view text, std::string_view filePath, int32_t defaultFormat,
                                 bool decodeEntities, const FileExists& fileExists) {
  ParsedPlaylist result;
  size_t slash = filePath.rfind('\\');
  if (slash != std::string_view::npos) result.folder.assign(filePath.substr(0, slash + 1));
  result.format = FormatFromPath(filePath, defaultFormat);
  result.entries = Scanner(text, result.folder, decodeEntities, fileExists).Run(result.format);
  return result;
}

std::string EntryTitle(std::string_view entry) {
  size_t start = entry.find_last_of("\\/");
  if (start == std::string_view::npos) start = (entry.size() >= 2 && entry[1] == ':') ? 2 : 0;
  else ++start;
  std::string_view name = entry.substr(start);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

namespace {

// Appends text as a text-mode stream writes it: every line feed, also one
// inside an entry, goes out as CR LF.
void AppendText(std::string& out, std::string_view text) {
  for (size_t start = 0;;) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.append(text.substr(start));
      return;
    }
    out.append(text.substr(start, lf - start)).append("\r\n");
    start = lf + 1;
  }
}

}  // namespace

bool WritePlaylist(const std::vector<std::string>& entries, int32_t format, std::string& out) {
  if (format != kFormatM3u && format != kFormatPls) return false;
  size_t estimate = 64;
  for (const std::string& e : entries) estimate += 2 * e.size() + 32;
  out.clear();
  out.reserve(estimate);
  if (format == kFormatM3u) {
    out.append("#EXTM3U\r\n");
    for (const std::string& e : entries) {
      out.append("#EXTINF:-1,");
      AppendText(out, EntryTitle(e));
      out.append("\r\n");
      AppendText(out, e);
      out.append("\r\n");
    }
    return true;
  }
  out.append("[playlist]\r\nPlaylistName=Quorvex playlist\r\n");
  size_t n = 0;
  for (const std::string& e : entries) {
    const std::string num = std::to_string(++n);
    out.append("File").append(num).append("=");
    AppendText(out, e);
    out.append("\r\nTitle").append(num).append("=");
    AppendText(out, EntryTitle(e));
    out.append("\r\n");
  }
  out.append("NumberOfEntries=").append(std::to_string(entries.size())).append("\r\nVersion=2");
  return true;
}

void ShuffleEntries(std::vector<std::string>& entries, int32_t seed, int passes) {
  PlayOrderRandom random(static_cast<uint32_t>(seed));
  const size_t count = entries.size();
  if (count == 0) return;
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < count; ++i) {
      size_t j = static_cast<size_t>(random.Next()) % count;
      if (i != j) std::swap(entries[i], entries[j]);
    }
  }
}
