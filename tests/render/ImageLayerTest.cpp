// The image layer under Wine with real WIC and real files.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "RenderTestSupport.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "imagelist/ImageExtensions.h"
#include "imagelist/ImageList.h"
#include "imagelist/Playlist.h"
#include "render/ImageObject.h"
#include "render/Orientation.h"
#include "render/codecs/Codecs.h"

using backlume::PixelBuffer;

namespace {

// Pixels as 32-bit words: B | G << 8 | R << 16 | A << 24.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

uint32_t PixelAt(const PixelBuffer& p, int x, int y) {
  uint32_t v;
  std::memcpy(&v, p.Row(y) + x * 4, 4);
  return v;
}

TEST(ImageLayer, LoadResizeSaveBitmap) {
  TempFolder dir;
  ASSERT_TRUE(WriteBmp(dir.File("in.bmp"), TwoColourPicture(64, 32, kRed, kBlue)));
  ImageObject image;
  ASSERT_EQ(image.Load(dir.File("in.bmp"), nullptr, nullptr, 2), 0);
  ImageData* data = image.GetObjectDataPtr();
  EXPECT_EQ(data->GetWidth(), 64);
  EXPECT_EQ(data->GetHeight(), 32);
  EXPECT_EQ(data->GetImageSize(), 64u * 32u * 4u);
  EXPECT_EQ(PixelAt(data->Pixels(), 2, 2), kBlue);
  EXPECT_EQ(PixelAt(data->Pixels(), 60, 30), kRed);

  ASSERT_TRUE(data->Resize(33, 17, 2));
  EXPECT_EQ(data->GetWidth(), 33);
  EXPECT_EQ(data->GetHeight(), 17);
  EXPECT_FALSE(data->Resize(0, 17, 2));
  EXPECT_EQ(data->GetWidth(), 33);

  const std::string out = dir.File("out.bmp");
  ASSERT_EQ(image.Save(out, image.GetCodecIdFromExtension("bmp", 1), nullptr), 0);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(out, &info));
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 17);
  EXPECT_EQ(info.bitCount, 24);
  EXPECT_EQ(BmpPixel(info, 30, 8), 0xFF0000u);  // red
  // The system must accept it back.
  ImageObject again;
  EXPECT_EQ(again.Load(out), 0);

  data->DeleteObject();
  EXPECT_EQ(data->GetImageSize(), 0u);
  EXPECT_NE(image.Save(dir.File("empty.bmp"), ImageObject::kBmpCodec, nullptr), 0);
  EXPECT_FALSE(PathExists(dir.File("empty.bmp")));
}

TEST(ImageLayer, EncoderOnlyForBitmap) {
  ImageObject image;
  EXPECT_EQ(image.GetCodecIdFromExtension("bmp", 1), ImageObject::kBmpCodec);
  EXPECT_EQ(image.GetCodecIdFromExtension("BMP", 1), ImageObject::kBmpCodec);
  EXPECT_EQ(image.GetCodecIdFromExtension(".bmp", 1), ImageObject::kBmpCodec);
  EXPECT_EQ(image.GetCodecIdFromExtension("jpg", 1), -1);
  EXPECT_EQ(image.GetCodecIdFromExtension("bmp", 0), -1);
}

TEST(ImageLayer, FailedSaveLeavesThePreviousFileIntact) {
  TempFolder dir;
  ASSERT_TRUE(WriteBmp(dir.File("in.bmp"), TwoColourPicture(16, 16, kRed, kRed)));
  const std::string wallpaper = dir.File("root_bkpaper.bmp");
  ASSERT_TRUE(WriteBytes(wallpaper, "previous wallpaper"));
  // A target that cannot be replaced stands in for a full disk: the write
  // goes to a temporary file first and the move over the old one fails.
  UnreplaceableFile lock(wallpaper);
  ImageObject image;
  ASSERT_EQ(image.Load(dir.File("in.bmp")), 0);
  EXPECT_NE(image.Save(wallpaper, ImageObject::kBmpCodec, nullptr), 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(wallpaper, bytes));
  EXPECT_EQ(bytes, "previous wallpaper");
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"in.bmp", "root_bkpaper.bmp"}));
}

TEST(ImageLayer, UnreadableFilesFail) {
  TempFolder dir;
  ASSERT_TRUE(WriteBytes(dir.File("garbage.jpg"), std::string(5000, '\x5a')));
  ASSERT_TRUE(WriteBytes(dir.File("empty.png"), ""));
  // A bitmap header claiming 40000 x 40000 pixels: too large to hold.
  std::string huge(54, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  const int32_t fields[] = {40, 40000, 40000};
  std::memcpy(&huge[14], fields, sizeof fields);
  huge[26] = 1;   // planes
  huge[28] = 24;  // bits
  huge[10] = 54;  // pixel offset
  ASSERT_TRUE(WriteBytes(dir.File("huge.bmp"), huge + std::string(4096, '\x10')));
  // A truncated PCX header, which passes the signature test only by its first bytes.
  ASSERT_TRUE(WriteBytes(dir.File("short.pcx"), std::string("\x0a\x05\x01\x08", 4)));
  for (const char* name : {"garbage.jpg", "empty.png", "huge.bmp", "short.pcx", "missing.gif"}) {
    ImageObject image;
    EXPECT_EQ(image.Load(dir.File(name)), -1) << name;
    EXPECT_TRUE(image.GetObjectDataPtr()->Empty()) << name;
  }
}

// A complete, valid PNG of w x h transparent black pixels whose pixel data is
// one deflate block that says "zero" w*h*4 (+ filter bytes) times, so a
// decoder that believes the header really decodes all of it: a few MB on
// disk for 40000 x 40000. Written by hand: a dynamic Huffman block whose
// only symbols are the literal 0, end of block and a copy of 258 bytes at
// distance 1 (the copy's code and the distance's code both one 0 bit).
std::string ZeroPng(uint32_t w, uint32_t h) {
  struct Bits {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
    void Put(uint32_t value, int count) {  // LSB first, as deflate packs its fields
      for (int i = 0; i < count; ++i, ++pos) {
        if (pos / 8 >= bytes.size()) bytes.resize(bytes.size() + 65536);
        if ((value >> i) & 1) bytes[pos / 8] |= uint8_t(1u << (pos % 8));
      }
    }
    void Code(uint32_t code, int length) {  // Huffman codes go MSB first
      for (int i = length - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
    void Zeros(uint64_t count) {
      pos += count;
      bytes.resize((pos + 7) / 8 + 65536);
    }
  } bits;
  bits.Put(1, 1);   // final block
  bits.Put(2, 2);   // dynamic Huffman
  bits.Put(29, 5);  // 286 literal/length codes
  bits.Put(0, 5);   // 1 distance code
  bits.Put(14, 4);  // 18 code-length code lengths, for 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
  for (uint32_t len : {0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2}) bits.Put(len, 3);
  // Code-length codes: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11 (18 = a run of zeros).
  bits.Code(2, 2);  // literal 0: length 2
  bits.Code(3, 2);
  bits.Put(127, 7);  // 138 zeros,
  bits.Code(3, 2);
  bits.Put(106, 7);  // 117 zeros: literals 1..255 unused
  bits.Code(2, 2);   // end of block: length 2
  bits.Code(3, 2);
  bits.Put(17, 7);   // 28 zeros: lengths 257..284 unused
  bits.Code(1, 2);   // length 258 (symbol 285): length 1
  bits.Code(1, 2);   // distance 1: length 1
  // Canonical codes: 285 -> 0, literal 0 -> 10, end of block -> 11.
  const uint64_t total = uint64_t(h) * (1 + uint64_t(w) * 4);
  bits.Code(2, 2);
  const uint64_t copies = (total - 1) / 258;
  bits.Zeros(copies * 2);
  for (uint64_t i = 0; i < total - 1 - copies * 258; ++i) bits.Code(2, 2);
  bits.Code(3, 2);
  bits.bytes.resize((bits.pos + 7) / 8);

  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  std::string zlib = std::string("\x78\x01", 2) + std::string(bits.bytes.begin(), bits.bytes.end()) +
                     be32(uint32_t(total % 65521) << 16 | 1);  // Adler-32 of zeros
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return be32(uint32_t(data.size())) + body + be32(~crc);
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5)) +
         chunk("IDAT", zlib) + chunk("IEND", "");
}

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  return GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc) ? pmc.PeakWorkingSetSize : 0;
}

// Wine's PNG decoder decodes this whole picture while the decoder is being
// created, into a buffer whose size it computed in 32 bits: it crashes.
TEST(ImageLayer, PictureClaimingToBeEnormousIsRefusedBeforeTheSystemDecoder) {
  TempFolder dir;
  ASSERT_TRUE(WriteBytes(dir.File("huge.png"), ZeroPng(40000, 40000)));
  ASSERT_TRUE(WritePng(dir.File("small.png"), TwoColourPicture(8, 8, kRed, kBlue)));
  // The generator itself, on a size the system decoder takes.
  ASSERT_TRUE(WriteBytes(dir.File("zero.png"), ZeroPng(300, 200)));
  ImageObject zero;
  ASSERT_EQ(zero.Load(dir.File("zero.png")), 0) << zero.LoadError();
  EXPECT_EQ(zero.GetObjectDataPtr()->GetWidth(), 300);

  const size_t peakBefore = PeakWorkingSet();
  ASSERT_GT(peakBefore, 0u);
  ImageObject image;
  EXPECT_EQ(image.Load(dir.File("huge.png")), -1);
  EXPECT_TRUE(image.GetObjectDataPtr()->Empty());
  EXPECT_NE(image.LoadError().find("40000 x 40000"), std::string::npos) << image.LoadError();
  EXPECT_LT(PeakWorkingSet() - peakBefore, size_t(64) << 20);
  // A progressive JPEG, which our decoder leaves to the system's.
  const std::string sof =
      std::string("\xFF\xC2\0\x11\x08\x9C\x40\x9C\x40\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 19);
  ASSERT_TRUE(WriteBytes(dir.File("huge.jpg"), "\xFF\xD8" + sof + std::string("\xFF\xD9", 2)));
  EXPECT_EQ(image.Load(dir.File("huge.jpg")), -1);
  EXPECT_NE(image.LoadError().find("header claims 40000 x 40000"), std::string::npos) << image.LoadError();
  // And the process runs on.
  EXPECT_EQ(image.Load(dir.File("small.png")), 0) << image.LoadError();
  EXPECT_TRUE(image.LoadError().empty());
}

// The picture types are what the system's decoders claim, plus ours: the
// list, the folder scan and the extension tests all follow. Wine 8 claims
// GIF, PNG, BMP, DDS, JPEG, JPEG XR, TGA, TIFF and ICO.
TEST(ImageLayer, PictureTypesAreWhatTheInstalledDecodersClaim) {
  std::vector<std::string> claimed;
  std::string why;
  ASSERT_TRUE(InstalledDecoderExtensions(claimed, &why)) << why;
  for (const char* ext : {".png", ".gif", ".bmp", ".jpg", ".jpeg", ".tif", ".tiff", ".ico", ".dds", ".jxr"})
    EXPECT_NE(std::find(claimed.begin(), claimed.end(), ext), claimed.end()) << ext;
  SetDecoderExtensions(claimed);
  EXPECT_TRUE(IsImageFile("a.dds"));
  EXPECT_TRUE(IsImageFile("a.wdp"));
  EXPECT_TRUE(IsImageFile("a.pcx"));
  EXPECT_FALSE(IsImageFile("a.ppm"));
  EXPECT_FALSE(IsImageFile("a.emf"));

  TempFolder dir;
  for (const char* name : {"a.dds", "b.ppm", "c.jpeg", "d.jfif", "e.tiff", "f.mng", "g.txt"})
    ASSERT_TRUE(WriteBytes(dir.File(name), "x"));
  ImageList list;
  ASSERT_TRUE(list.AddFolderImages(dir.Path().substr(0, dir.Path().size() - 1)));
  std::vector<std::string> names;
  for (const std::string& entry : list.entries) names.push_back(FileNameOfPath(entry));
  std::sort(names.begin(), names.end());
  // Each once, though "*.jpe" and "*.tif" match the longer names too where
  // the file system keeps short names.
  EXPECT_EQ(names, (std::vector<std::string>{"a.dds", "c.jpeg", "d.jfif", "e.tiff"}));
  SetDecoderExtensions(DefaultDecoderExtensions());
}

TEST(ImageLayer, ExifOrientationTurnsPhotoUpright) {
  // 40 x 20 stored, blue on the left, tagged "rotate 90 clockwise to view".
  ImageObject image;
  ASSERT_EQ(image.Load(SourceDir() + "\\tests\\render\\fixtures\\orient6.jpg"), 0);
  const ImageData& d = *image.GetObjectDataPtr();
  ASSERT_EQ(d.GetWidth(), 20);
  ASSERT_EQ(d.GetHeight(), 40);
  const uint32_t top = PixelAt(d.Pixels(), 10, 3), bottom = PixelAt(d.Pixels(), 10, 36);
  EXPECT_GT(top & 0xFF, 200u) << std::hex << top;  // blue
  EXPECT_LT((top >> 16) & 0xFF, 60u) << std::hex << top;
  EXPECT_GT((bottom >> 16) & 0xFF, 200u) << std::hex << bottom;  // red
  EXPECT_LT(bottom & 0xFF, 60u) << std::hex << bottom;
}

TEST(ImageLayer, HintedLoadDecodesNoMoreThanCoversTheHint) {
  const std::string jpeg = SourceDir() + "\\tests\\fixtures\\images\\jpeg\\";
  const std::string big = jpeg + "big-420.jpg";  // 1024 x 1024
  const std::string turned = SourceDir() + "\\tests\\render\\fixtures\\orient6.jpg";  // 20 x 40 upright
  struct Case {
    std::string file;
    DecodeHint hint;
    int width, height;  // as decoded; the source size is always the file's
    int sourceW, sourceH;
  } const cases[] = {
      {big, {}, 1024, 1024, 1024, 1024},
      {big, {400, 300, 0}, 512, 512, 1024, 1024},
      {big, {600, 300, 0}, 1024, 1024, 1024, 1024},   // half would not cover 600
      {big, {100, 100, 0}, 512, 512, 1024, 1024},     // never below half
      {big, {400, 300, 10000000}, 1024, 1024, 1024, 1024},  // small enough to be left as it is
      {big, {400, 300, 4000000}, 512, 512, 1024, 1024},     // 4 194 304 bytes: above
      // Fitted into 1200 x 500 it is 500 x 500, which half size covers.
      {big, {1200, 500, 0, true}, 512, 512, 1024, 1024},
      {big, {1200, 500, 0, false}, 1024, 1024, 1024, 1024},
      // The hint is upright; the stored picture is 40 x 20.
      {turned, {10, 20, 0}, 10, 20, 20, 40},
      {turned, {20, 10, 0}, 20, 40, 20, 40},
      {turned, {100, 20, 0, true}, 10, 20, 20, 40},  // fitted upright: 10 x 20
      {jpeg + "cmyk.jpg", {8, 8, 0}, 77, 53, 77, 53},  // left to WIC: in full
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " hint " + std::to_string(c.hint.width) + " x " + std::to_string(c.hint.height));
    ImageObject image;
    ASSERT_EQ(image.LoadToCover(c.file, c.hint), 0);
    const ImageData& d = *image.GetObjectDataPtr();
    EXPECT_EQ(d.GetWidth(), c.width);
    EXPECT_EQ(d.GetHeight(), c.height);
    EXPECT_EQ(d.SourceWidth(), c.sourceW);
    EXPECT_EQ(d.SourceHeight(), c.sourceH);
    EXPECT_EQ(d.GetSourceImageSize(), uint32_t(c.sourceW) * uint32_t(c.sourceH) * 4u);
  }
  // Still upright when reduced: blue at the top, red at the bottom.
  ImageObject image;
  ASSERT_EQ(image.LoadToCover(turned, DecodeHint{10, 20, 0}), 0);
  const backlume::PixelBuffer& p = image.GetObjectDataPtr()->Pixels();
  EXPECT_GT(PixelAt(p, 5, 1) & 0xFF, 200u);
  EXPECT_GT((PixelAt(p, 5, 18) >> 16) & 0xFF, 200u);
  // A plain load, and a resize, keep no reduced size behind.
  ASSERT_EQ(image.Load(big), 0);
  EXPECT_EQ(image.GetObjectDataPtr()->SourceWidth(), 1024);
  ASSERT_EQ(image.LoadToCover(big, DecodeHint{400, 300, 0}), 0);
  ASSERT_TRUE(image.GetObjectDataPtr()->Resize(300, 300, 2));
  EXPECT_EQ(image.GetObjectDataPtr()->SourceWidth(), 1024);
  image.GetObjectDataPtr()->DeleteObject();
  EXPECT_EQ(image.GetObjectDataPtr()->SourceWidth(), 0);
}

TEST(ImageLayer, TransparentPixelsShowTheBackgroundColour) {
  TempFolder dir;
  // Right three quarters fully transparent, left quarter opaque red.
  ASSERT_TRUE(WritePng(dir.File("alpha.png"), TwoColourPicture(40, 10, 0x00000000u, kRed)));
  ImageObject image;
  ASSERT_EQ(image.Load(dir.File("alpha.png")), 0);
  SaveOptions teal;
  teal.background = RGB(0, 128, 128);
  ASSERT_EQ(image.Save(dir.File("out.bmp"), ImageObject::kBmpCodec, &teal), 0);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(dir.File("out.bmp"), &info));
  EXPECT_EQ(BmpPixel(info, 30, 5), 0x008080u);  // teal: R 0, G 128, B 128
  EXPECT_EQ(BmpPixel(info, 2, 5), 0xFF0000u);   // red stays red
}

TEST(ImageLayer, BitmapAndStretchDrawThePicture) {
  TempFolder dir;
  ASSERT_TRUE(WriteBmp(dir.File("in.bmp"), TwoColourPicture(8, 8, kRed, kRed)));
  ImageObject image;
  ASSERT_EQ(image.Load(dir.File("in.bmp")), 0);
  ImageData& d = *image.GetObjectDataPtr();
  HBITMAP bmp = d.GetBitmap();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(d.GetBitmap(), bmp);  // owned and cached
  BITMAP bm{};
  ASSERT_NE(GetObjectW(bmp, sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 8);

  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 16;
  bi.bmiHeader.biHeight = -16;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  UniqueBitmap target(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(target);
  SelectedObject sel(dc.Get(), target.Get());
  EXPECT_GT(d.Stretch(dc.Get(), 0, 0, 16, 16, 0, 0, 8, 8, HALFTONE, SRCCOPY), 0);
  GdiFlush();
  EXPECT_EQ(static_cast<uint32_t*>(bits)[16 * 8 + 8] & 0xFFFFFF, 0xFF0000u);
}

// Reference pictures in the same folder decode to the same pixels through
// our TGA and PCX decoders as through WIC's PNG decoder.
TEST(ImageLayer, OwnDecodersMatchReferences) {
  const std::string corpus = CorpusFolder();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present";
  const std::string dir = corpus + "images\\sdl2-image-samples\\";
  PixelBuffer ref;
  ASSERT_TRUE(DecodeImageFile(dir + "sample.png", ref));
  for (const char* name : {"sample.tga", "sample.pcx"}) {
    PixelBuffer p;
    ASSERT_TRUE(DecodeImageFile(dir + name, p)) << name;
    ASSERT_EQ(p.width, ref.width) << name;
    ASSERT_EQ(p.height, ref.height) << name;
    long long diff = 0;
    for (size_t i = 0; i < p.ByteSize(); ++i) diff += std::abs(int(p.pixels[i]) - int(ref.pixels[i]));
    EXPECT_LT(double(diff) / double(p.ByteSize()), 1.0) << name;
  }
}

// Files each suite's SOURCE.txt says a decoder must reject.
bool MustBeRejected(const std::string& rel) {
  static const char* const kPrefixes[] = {
      "gdk-pixbuf\\fail\\",
      "pillow\\pcx\\ossfuzz-",
      "pillow\\bmp\\l2rgb_read.bmp",
      "go-image\\png-invalid\\invalid-zlib.png",
  };
  for (const char* p : kPrefixes)
    if (rel.compare(0, std::strlen(p), p) == 0) return true;
  // PngSuite's x*.png, except the bad-CRC one that CRC-skipping decoders read.
  if (rel.compare(0, 10, "pngsuite\\x") == 0 && rel != "pngsuite\\xcsn0g01.png") return true;
  return false;
}

void ListFiles(const std::string& root, const std::string& rel, std::vector<std::string>* out) {
  WIN32_FIND_DATAW fd;
  UniqueFind find(FindFirstFileW(ToWide(root + rel + "*").c_str(), &fd));
  if (!find) return;
  do {
    std::string n = ToUtf8(fd.cFileName);
    if (n == "." || n == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListFiles(root, rel + n + "\\", out);
    else out->push_back(rel + n);
  } while (FindNextFileW(find.Get(), &fd));
}

// The system codec's picture of a file, turned upright as the image layer
// turns it; false when WIC cannot decode it.
bool DecodeThroughWic(const std::string& path, PixelBuffer& out) {
  ComInit com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  UINT w = 0, h = 0;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())) ||
      FAILED(factory->CreateDecoderFromFilename(ToWide(path).c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, decoder.Put())) ||
      FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(frame->GetSize(&w, &h)) ||
      FAILED(factory->CreateFormatConverter(converter.Put())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      !out.Allocate(int(w), int(h)) ||
      FAILED(converter->CopyPixels(nullptr, UINT(out.stride), UINT(out.ByteSize()), out.pixels.data())))
    return false;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  return backlume::ApplyExifOrientation(
      out, backlume::JpegExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Photos go through our own JPEG decoder where it can take them (its pixels
// are checked against the reference decoder by the native codec tests), and
// through WIC otherwise, unchanged. Either way the picture has the size and
// orientation the system codec gives it.
TEST(ImageLayer, JpegPhotosTakeOurDecoderOrWic) {
  std::vector<std::string> files;
  const std::string fixtures = SourceDir() + "\\tests\\fixtures\\images\\jpeg\\";
  for (const char* name : {"photo-444.jpg", "photo-420.jpg", "photo-422.jpg", "photo-440.jpg", "photo-411.jpg",
                           "grey.jpg", "restart.jpg", "progressive.jpg", "prog-444-restart.jpg", "cmyk.jpg",
                           "arithmetic.jpg"})
    files.push_back(fixtures + name);
  files.push_back(SourceDir() + "\\tests\\render\\fixtures\\orient6.jpg");
  const std::string corpus = CorpusFolder();
  if (!corpus.empty()) {
    std::vector<std::string> all;
    ListFiles(corpus + "images\\", "", &all);
    for (const std::string& rel : all) {
      const std::string ext = ToLowerAscii(rel.substr(rel.find_last_of('.') + 1));
      if ((ext == "jpg" || ext == "jpeg") && !MustBeRejected(rel)) files.push_back(corpus + "images\\" + rel);
    }
  }
  int ours = 0, handedOn = 0;
  for (const std::string& f : files) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(f, bytes)) << f;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    PixelBuffer own;
    const bool taken = backlume::DecodeJpeg(data, bytes.size(), own) == backlume::JpegStatus::kDecoded;
    PixelBuffer loaded, system;
    const bool loadedOk = DecodeImageFile(f, loaded);
    const bool systemOk = DecodeThroughWic(f, system);
    if (taken) {
      ++ours;
      ASSERT_TRUE(backlume::ApplyExifOrientation(own, backlume::JpegExifOrientation(data, bytes.size())));
      ASSERT_TRUE(loadedOk) << f;
      EXPECT_TRUE(loaded.width == own.width && loaded.height == own.height && loaded.pixels == own.pixels) << f;
      if (systemOk) {
        EXPECT_EQ(loaded.width, system.width) << f;
        EXPECT_EQ(loaded.height, system.height) << f;
      }
    } else {
      ++handedOn;
      EXPECT_EQ(loadedOk, systemOk) << f;
      if (loadedOk && systemOk) {
        EXPECT_TRUE(loaded.pixels == system.pixels) << f;
      }
    }
  }
  EXPECT_GE(ours, 8);
  EXPECT_GE(handedOn, 2);
}

TEST(ImageLayer, EveryCorpusFileLoadsOrFailsCleanly) {
  const std::string corpus = CorpusFolder();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present";
  const std::string root = corpus + "images\\";
  std::vector<std::string> files;
  ListFiles(root, "", &files);
  ASSERT_GT(files.size(), 1000u);

  // A decoder that loops for ever would otherwise only show as a CTest
  // time-out without the file's name.
  std::atomic<int> current{-1};
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    int last = -2;
    ULONGLONG since = GetTickCount64();
    while (!finished) {
      Sleep(200);
      int now = current;
      if (now != last) {
        last = now;
        since = GetTickCount64();
      } else if (now >= 0 && GetTickCount64() - since > 60000) {
        std::fprintf(stderr, "HANG decoding %s\n", files[now].c_str());
        std::fflush(stderr);
        ExitProcess(3);
      }
    }
  });

  // BACKLUME_TRACE_CORPUS names each file before it is decoded, to find one
  // that takes the process down.
  const bool verbose = GetEnvironmentVariableA("BACKLUME_TRACE_CORPUS", nullptr, 0) > 0;
  int loaded = 0, rejected = 0, mustFail = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    current = static_cast<int>(i);
    if (verbose) std::fprintf(stderr, "decoding %s\n", files[i].c_str());
    ImageObject image;
    const ULONGLONG t0 = GetTickCount64();
    const int32_t result = image.Load(root + files[i]);
    if (GetTickCount64() - t0 > 2000)
      std::printf("slow: %s took %llu ms\n", files[i].c_str(), GetTickCount64() - t0);
    if (result == 0) {
      ++loaded;
      const ImageData& d = *image.GetObjectDataPtr();
      EXPECT_GT(d.GetWidth(), 0) << files[i];
      EXPECT_EQ(d.GetImageSize(), uint32_t(d.GetWidth()) * uint32_t(d.GetHeight()) * 4u) << files[i];
    } else {
      EXPECT_EQ(result, -1) << files[i];
      ++rejected;
    }
    if (MustBeRejected(files[i])) {
      ++mustFail;
      EXPECT_EQ(result, -1) << files[i] << " must be rejected";
    }
  }
  finished = true;
  watchdog.join();
  std::printf("corpus: %zu files, %d loaded, %d rejected, %d must-fail checked\n", files.size(), loaded, rejected,
              mustFail);
  EXPECT_GT(mustFail, 35);
  EXPECT_GT(loaded, 700);
}

}  // namespace
