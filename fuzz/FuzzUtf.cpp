#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::u16string wide = Utf8ToUtf16(in);
  std::string back = Utf16ToUtf8(wide);
  // Round trip is exact for valid input, and the output is always valid.
  if (IsValidUtf8(in) && back != in) abort();
  if (!IsValidUtf8(back)) abort();
  std::u16string raw(reinterpret_cast<const char16_t*>(data), size / 2);
  if (!IsValidUtf8(Utf16ToUtf8(raw))) abort();
  return 0;
}
