// The preview decode: the picture fitted to the box by the cheapest route
// (scaled JPEG decode, else a full decode), looking like the full picture
// resampled to the same size.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/Utf.h"
#include "render/ImageObject.h"
#include "render/RenderTestSupport.h"
#include "render/codecs/Codecs.h"
#include "support/WicPng.h"
#include "ui/PreviewDecoder.h"

namespace {

using backlume::PixelBuffer;

// Mean absolute difference over the colour channels of two same-sized pictures.
double MeanDifference(const PixelBuffer& a, const PixelBuffer& b) {
  long long sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.Row(y)[x * 4 + c]) - int(b.Row(y)[x * 4 + c]));
  return double(sum) / (double(a.width) * a.height * 3);
}

std::string TempPath(const std::string& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return ToUtf8(temp) + name;
}

// A 64 x 16 PNG, red on the left half and blue on the right.
std::string HalvesPng() {
  const std::string path = TempPath("bl-preview-halves.png");
  std::vector<uint8_t> rows(64 * 3 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &rows[(y * 64 + x) * 3];
      p[0] = x < 32 ? 0 : 255;  // B
      p[1] = 0;
      p[2] = x < 32 ? 255 : 0;  // R
    }
  return WritePngFile(ToWide(path), 64, 16, GUID_WICPixelFormat24bppBGR, rows.data(), 64 * 3) ? path : std::string();
}

TEST(PreviewDecode, FitsTheBoxAndLooksLikeTheFullPictureResampled) {
  const std::string png = HalvesPng();
  ASSERT_FALSE(png.empty());
  const std::string jpeg = SourceDir() + "\\tests\\fixtures\\images\\jpeg\\";
  const struct {
    std::string path;
    int boxW, boxH;
    int width, height;
  } cases[] = {
      {jpeg + "big-420.jpg", 200, 150, 150, 150},  // decoded at 1/4, then resampled
      {jpeg + "prog-420.jpg", 30, 30, 30, 20},     // progressive (77 x 53), at 1/2
      // Stored 40 x 20 and turned upright by its EXIF orientation: the box is
      // fitted to the picture as shown.
      {SourceDir() + "\\tests\\render\\fixtures\\orient6.jpg", 20, 20, 10, 20},
      {png, 32, 32, 32, 8},                         // WIC, in full
      {png, 256, 256, 256, 64},                     // small pictures are enlarged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in " + std::to_string(c.boxW) + "x" + std::to_string(c.boxH));
    PixelBuffer preview;
    ASSERT_TRUE(DecodePreviewPicture(c.path, c.boxW, c.boxH, preview));
    EXPECT_EQ(preview.width, c.width);
    EXPECT_EQ(preview.height, c.height);
    PixelBuffer full, reference;
    ASSERT_TRUE(DecodeImageFile(c.path, full));
    ASSERT_TRUE(backlume::ResizeBgra(full, c.width, c.height, reference));
    // The reduced inverse DCT is a different filter from Lanczos, most of
    // all on a tiny detailed picture (about 3 levels on prog-420); a turned,
    // mirrored or colour-swapped preview is off by tens.
    if (preview.width == reference.width && preview.height == reference.height) {
      EXPECT_LT(MeanDifference(preview, reference), 6.0);
    }
  }
  DeleteFileW(ToWide(png).c_str());
}

TEST(PreviewDecode, FailsCleanlyOnWhatIsNoPicture) {
  const std::string notJpeg = TempPath("bl-preview-text.jpg");
  HANDLE f = CreateFileW(ToWide(notJpeg).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, "\xFF\xD8\xFF not really", 14, &written, nullptr);
  CloseHandle(f);
  for (const std::string& path : {notJpeg, TempPath("bl-preview-missing.png")}) {
    PixelBuffer out;
    out.Allocate(4, 4);
    EXPECT_FALSE(DecodePreviewPicture(path, 100, 100, out)) << path;
    EXPECT_TRUE(out.Empty()) << path;
  }
  DeleteFileW(ToWide(notJpeg).c_str());
}

}  // namespace
