#include "app/PictureTip.h"

#include "base/Utf.h"

namespace backlume {

namespace {

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The last `units` units of text, moved forward past half a pair.
std::u16string Tail(const std::u16string& text, size_t units) {
  if (units >= text.size()) return text;
  size_t start = text.size() - units;
  if (IsLowSurrogate(text[start])) ++start;
  return text.substr(start);
}

// The first `units` units of text, moved back before half a pair.
std::u16string Head(const std::u16string& text, size_t units) {
  if (units >= text.size()) return text;
  if (units > 0 && IsHighSurrogate(text[units - 1])) --units;
  return text.substr(0, units);
}

}  // namespace

std::u16string PictureTipText(std::string_view picturePath, size_t capacity) {
  const size_t room = capacity > 0 ? capacity - 1 : 0;
  if (picturePath.empty()) return Head(u"Quorvex Software Backlume", room);

  const size_t slash = picturePath.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? picturePath : picturePath.substr(slash + 1);
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : picturePath.substr(0, slash);
  // "C:\x.jpg": the folder is the drive's root, which needs its backslash.
  std::u16string folderText = Utf8ToUtf16(folder);
  if (folderText.size() == 2 && folderText[1] == u':') folderText += u'\\';

  const std::u16string first = u"Backlume - " + Utf8ToUtf16(name);
  if (first.size() > room) {
    constexpr size_t kEllipsis = 3;
    if (room <= kEllipsis) return Head(first, room);
    return Head(first, room - kEllipsis) + u"...";
  }
  if (folderText.empty()) return first;
  const size_t left = room - first.size();  // for the line break and the folder
  if (folderText.size() + 1 <= left) return first + u"\n" + folderText;
  // Keep the end of the folder: its last parts are what tell folders apart.
  constexpr size_t kMinFolder = 8;  // "..." and a few characters worth showing
  if (left < 1 + kMinFolder) return first;
  return first + u"\n..." + Tail(folderText, left - 1 - 3);
}

}  // namespace backlume
