#pragma once
// The notification icon's tooltip while a picture is showing. No Win32.
#include <cstddef>
#include <string>
#include <string_view>

namespace backlume {

// "Backlume - <file name>" and the picture's folder on a second line, fitted
// into a tip buffer of capacity UTF-16 units including its terminating NUL
// (128 for the record of Windows 2000 and later, 64 for the oldest). A folder
// that does not fit loses its beginning ("...\Holiday"); a name that does not
// fit alone loses its end and the folder line. No picture: the program's
// name alone, as the tip has always been. Surrogate pairs are never split.
std::u16string PictureTipText(std::string_view picturePath, size_t capacity);

}  // namespace backlume
