/*
 * Keeps one process-wide set of picture extensions and builds the file dialog's filter from it.
 * Build merges kOurs with the claimed list and keeps only entries that are plain once normalised.
 * It puts the kClassic types found in the merge first, in classic order, then the rest in merge
 * order, with no duplicates. Current builds the set from DefaultDecoderExtensions on first use;
 * SetDecoderExtensions assigns a new set into that same object, so references already returned by
 * ImageExtensions and ImageExtensionText see the new contents.
 */
#include "imagelist/ImageExtensions.h"

#include <algorithm>

#include "base/Utf.h"

namespace {

// The nine the program has always scanned for, in its scan order.
const char* const kClassic[] = {".tga", ".bmp", ".pcx", ".tif", ".tiff", ".jpg", ".jpeg", ".gif", ".png"};
// Read by our own decoders whatever the system has.
const char* const kOurs[] = {".tga", ".pcx", ".jpg", ".jpeg", ".jpe", ".jfif"};

struct ExtensionSet {
  std::vector<std::string> list;
  std::string text;
};

bool PlainExtension(std::string_view ext) {
  // The bounds count the dot, so "." alone fails. Only lower case passes, which is why callers
  // normalise first.
  if (ext.size() < 2 || ext.size() > 16 || ext[0] != '.') return false;
  return std::all_of(ext.begin() + 1, ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Trims spaces only, lowers ASCII and adds a missing dot: " BMP " becomes ".bmp". An all-space
// input stays empty and gets no dot.
std::string Normalised(std::string_view raw) {
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  std::string ext = ToLowerAscii(std::string(raw));
  if (!ext.empty() && ext[0] != '.') ext.insert(0, 1, '.');
  return ext;
}

ExtensionSet Build(const std::vector<std::string>& claimed) {
  std::vector<std::string> all;
  for (const char* ext : kOurs) all.emplace_back(ext);
  for (const std::string& raw : claimed) {
    std::string ext = Normalised(raw);
    if (PlainExtension(ext)) all.push_back(ext);
  }
  ExtensionSet set;
  auto add = [&set](const std::string& ext) {
    if (std::find(set.list.begin(), set.list.end(), ext) == set.list.end()) set.list.push_back(ext);
  };
  // With the default claims the list becomes .tga .bmp .pcx .tif .tiff .jpg .jpeg .gif .png, then
  // .jpe .jfif .dib .ico. A classic type that nothing claims, such as .bmp when the decoders omit
  // it, is left out.
  for (const char* ext : kClassic)
    if (std::find(all.begin(), all.end(), ext) != all.end()) add(ext);
  for (const std::string& ext : all) add(ext);
  // There are no separators because IsImageFile finds an extension by a substring search of this
  // text.
  for (const std::string& ext : set.list) set.text += ext;
  return set;
}

ExtensionSet& Current() {
  static ExtensionSet set = Build(DefaultDecoderExtensions());
  return set;
}

std::string Patterns(const std::vector<std::string>& exts) {
  std::string out;
  // For example, ".jpe" and ".jfif" give "*.jpe;*.jfif".
  for (const std::string& ext : exts) out += (out.empty() ? "*" : ";*") + ext;
  return out;
}

}  // namespace

const std::vector<std::string>& DefaultDecoderExtensions() {
  static const std::vector<std::string> stock = {".bmp", ".dib", ".gif", ".png", ".tif", ".tiff", ".ico"};
  return stock;
}

void SetDecoderExtensions(const std::vector<std::string>& claimed) { Current() = Build(claimed); }

const std::vector<std::string>& ImageExtensions() { return Current().list; }

const std::string& ImageExtensionText() { return Current().text; }

std::vector<std::string> SplitExtensionList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // The <= runs one more piece after a trailing separator, and empty pieces are dropped:
  // ".jpg,,JPE;" gives ".jpg" and ".jpe".
  while (start <= list.size()) {
    size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string ext = Normalised(list.substr(start, end - start));
    if (!ext.empty()) out.push_back(ext);
    start = end + 1;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ImageOpenFilter() {
  const std::vector<std::string>& set = ImageExtensions();
  std::vector<std::string> others;
  for (const std::string& ext : set)
    if (std::find(std::begin(kClassic), std::end(kClassic), ext) == std::end(kClassic)) others.push_back(ext);
  std::vector<std::pair<std::string, std::string>> filter = {
      {"All files (*.*)", "*.*"},
      {"All supported types", Patterns(set) + ";*.htm;*.html"},
      {"TGA (*.tga)", "*.tga"},
      {"Bitmap files (*.bmp,*.pcx)", "*.bmp;*.pcx"},
      {"TIFF (*.tif)", "*.tif;*.tiff"},
      {"JPEG (*.jpg,*.jpeg)", "*.jpg;*.jpeg"},
      {"GIF (*.gif)", "*.gif"},
      {"PNG (*.png)", "*.png"},
  };
  // This holds only the set's extensions outside kClassic, which have no entry of their own above.
  if (!others.empty()) filter.emplace_back("Other pictures (" + Patterns(others) + ")", Patterns(others));
  filter.emplace_back("HTM (*.htm)", "*.htm");
  filter.emplace_back("HTML (*.html)", "*.html");
  return filter;
}
