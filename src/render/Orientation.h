#pragma once
// Turns a decoded photo upright by its EXIF orientation tag (1..8). Cameras
// store the sensor's pixels and only note how the phone was held. No Win32.
#include <cstddef>
#include <cstdint>

#include "render/codecs/PixelBuffer.h"

namespace backlume {

// 1 (or anything outside 2..8) leaves the picture alone. Orientations 5..8
// swap width and height. False only when the new buffer cannot be allocated,
// in which case `image` is unchanged.
bool ApplyExifOrientation(PixelBuffer& image, int orientation);

}  // namespace backlume

namespace backlume {

// The EXIF orientation (1..8) from the first bytes of a JPEG file (its
// segments up to the start of the scan), or 1 when there is none. For
// systems whose JPEG codec gives no metadata reader.
int JpegExifOrientation(const uint8_t* data, size_t size);

}  // namespace backlume
