/*
 * Builds temporary names by plain concatenation and recognises them by taking that pattern apart
 * again: target prefix, literal ".tmp", then two digit runs split at the first underscore.
 */
#include "base/TempName.h"

#include "base/Utf.h"

namespace {

// One or more decimal digits, and no more than a 32-bit number can have.
bool IsNumber(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string TempNameFor(std::string_view target, uint32_t processId, uint32_t counter) {
  return std::string(target) + ".tmp" + std::to_string(processId) + "_" + std::to_string(counter);
}

// For example target "list.m3u" matches "LIST.M3U.tmp412_0", but ".TMP" or a missing counter
// fails; the size test requires at least one byte after ".tmp".
bool IsTempNameOf(std::string_view name, std::string_view target) {
  constexpr std::string_view kTmp = ".tmp";
  if (target.empty() || name.size() <= target.size() + kTmp.size()) return false;
  if (!EqualsAsciiNoCase(name.substr(0, target.size()), target)) return false;
  std::string_view rest = name.substr(target.size());
  if (rest.substr(0, kTmp.size()) != kTmp) return false;
  rest.remove_prefix(kTmp.size());
  const size_t sep = rest.find('_');
  return sep != std::string_view::npos && IsNumber(rest.substr(0, sep)) && IsNumber(rest.substr(sep + 1));
}
