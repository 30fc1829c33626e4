// The wallpaper change end to end inside one process: real worker thread,
// real WIC, real files, the real wallpaper call of Wine; settings and the
// desktop values go to scratch registry keys.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "../support/ScratchKey.h"
#include "RenderTestSupport.h"
#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "diag/Logger.h"
#include "imagelist/ImageList.h"
#include "render/ImageObject.h"
#include "render/ImageWorker.h"
#include "render/codecs/Codecs.h"
#include "render/Wallpaper.h"
#include "settings/AppSettings.h"

namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;  // B | G << 8 | R << 16 | A << 24

std::string CurrentWallpaper() {
  wchar_t buf[MAX_PATH * 2] = {};
  SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH * 2, buf, 0);
  return ToUtf8(buf);
}

struct BoxCall {
  int count = 0;
  std::string text, caption;
  UINT flags = 0;
};
BoxCall boxCall;
int FakeMessageBox(HWND, const std::string& text, const std::string& caption, UINT flags) {
  ++boxCall.count;
  boxCall.text = text;
  boxCall.caption = caption;
  boxCall.flags = flags;
  return IDOK;
}

class WallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<AppSettings>(settingsKey.Path());
    g_settings = settings.get();
    g_settings->ShuffleImagelist = 0;
    g_settings->IndexOfLastImage = -1;
    g_settings->backgroundColor = RGB(0, 128, 128);
    SetDesktopKeysForTesting(desktopKey.Path(), colorsKey.Path());
    SetWallpaperMessageBoxForTesting(&FakeMessageBox);
    boxCall = BoxCall{};
    wallpaperBitmapPath = dir.File("root_bkpaper.bmp");
    playlistPath = dir.File("list.m3u");
    g_workingList = &list;
    window.onMessage = [](UINT m) {
      if (m == WM_IMAGELOADED) OnImageLoaded();
      if (m == WM_IMAGERESIZED) OnImageResized();
      if (m == WM_IMAGESAVED) OnImageSaved();
    };
    g_trayWindow = window.Get();
    changeReady = true;
    lastForward = true;
    failedLoadsInARow = 0;
    logger = std::make_unique<Logger>(dir.File("log.txt"));
    TheLogger = logger.get();
  }
  void TearDown() override {
    // Nothing of this test may still run when its window and folder go.
    PumpUntil([] { return changeReady; }, 20000);
    StopImageWorker();
    TheLogger = nullptr;
    g_trayWindow = nullptr;
    g_workingList = nullptr;
    g_settings = nullptr;
    SetDesktopKeysForTesting("", "");
    SetWallpaperMessageBoxForTesting(nullptr);
    SetMonitorsForTesting(nullptr);
  }
  std::string Picture(const std::string& name, int w, int h, uint32_t colour = kGreen) {
    const std::string path = dir.File(name);
    auto p = TwoColourPicture(w, h, colour, colour);
    bool ok = name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0 ? WriteBmp(path, p) : WritePng(path, p);
    EXPECT_TRUE(ok) << name;
    return path;
  }
  // One change; true when a worker-route change ran to its end.
  void Change(bool scheduled, bool forward, const std::string& path = std::string()) {
    ChangeWallpaper(scheduled, forward, path);
    ASSERT_TRUE(PumpUntil([] { return changeReady; })) << "change did not end";
  }

  ScratchKey settingsKey{"RenderSettings"};
  ScratchKey desktopKey{"RenderDesktop"};
  ScratchKey colorsKey{"RenderColors"};
  std::unique_ptr<AppSettings> settings;
  TempFolder dir;
  MessageWindow window;
  ImageList list;
  std::unique_ptr<Logger> logger;
};

TEST_F(WallpaperTest, FitToScreenExamples) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024) << "the tests expect scripts/with-wine.sh's 1024 x 768 screen";
  ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // The arithmetic is FitSize's (tested natively); this is about the screen it asks.
  ImageData data;
  ASSERT_TRUE(data.MutablePixels().Allocate(2000, 1000));
  int w = 0, h = 0;
  FitToScreen(data, w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 512);
}

TEST_F(WallpaperTest, BackgroundColourText) {
  WriteBackgroundColour(RGB(0, 128, 128));
  EXPECT_EQ(colorsKey.GetString("Background"), "0 128 128");
}

// PaperOrient rows: route of a .bmp and of a .png, fit, and the two values.
TEST_F(WallpaperTest, PlacementTable) {
  struct Row {
    int orient;
    const char* file;
    bool workerRoute;
    int bitmapW, bitmapH;  // the written wallpaper bitmap
    const char* style;
    const char* tile;
  };
  const Row rows[] = {
      {0, "a.bmp", false, 0, 0, nullptr, nullptr},
      {1, "a.bmp", false, 0, 0, nullptr, nullptr},
      {2, "a.bmp", false, 0, 0, nullptr, nullptr},
      {10, "a.bmp", true, 1024, 512, "0", "0"},
      {0, "a.png", true, 200, 100, "0", "0"},
      {1, "a.png", true, 200, 100, "1", "1"},
      {2, "a.png", true, 200, 100, "2", "0"},
      {10, "a.png", true, 1024, 512, "0", "0"},
      // Fill: the whole screen, composed by us, handed over centred.
      {3, "a.bmp", true, 1024, 768, "0", "0"},
      {3, "a.png", true, 1024, 768, "0", "0"},
      // Above 10000000 decoded bytes a picture is fitted whatever the placement.
      {2, "big.png", true, 1024, 665, "2", "0"},
      {0, "justunder.png", true, 1580, 1580, "0", "0"},
      // Twice the screen and more: a JPEG decoded at half size for Fit and
      // Stretch, yet placed by its own size as before.
      {10, "wide.jpg", true, 1008, 768, "0", "0"},
      {2, "wide.jpg", true, 1008, 768, "2", "0"},
      {0, "wide.jpg", true, 1008, 768, "0", "0"},
      {3, "wide.jpg", true, 1024, 768, "0", "0"},
  };
  Picture("a.bmp", 200, 100);
  Picture("a.png", 200, 100);
  Picture("big.png", 2000, 1300);       // 10 400 000 bytes decoded
  Picture("justunder.png", 1580, 1580);  // 9 985 600 bytes decoded
  ASSERT_TRUE(CopyFileW(ToWide(SourceDir() + "\\tests\\fixtures\\images\\jpeg\\wide-2100.jpg").c_str(),
                        ToWide(dir.File("wide.jpg")).c_str(), FALSE));
  // An explicit path still needs a non-empty list.
  list.Append(std::vector<std::string>{dir.File("a.png")});
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " with PaperOrient " + std::to_string(r.orient));
    DeleteFileUtf8(wallpaperBitmapPath);
    desktopKey.SetString("WallpaperStyle", "x");
    desktopKey.SetString("TileWallpaper", "x");
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(L""), 0);
    g_settings->PaperOrient = static_cast<PaperOrient>(r.orient);
    Change(false, true, dir.File(r.file));
    if (r.workerRoute) {
      EXPECT_TRUE(EqualsAsciiNoCase(CurrentWallpaper(), wallpaperBitmapPath)) << CurrentWallpaper();
      BmpInfo info;
      ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
      EXPECT_EQ(info.width, r.bitmapW);
      EXPECT_EQ(info.height, r.bitmapH);
      EXPECT_EQ(desktopKey.GetString("WallpaperStyle"), r.style);
      EXPECT_EQ(desktopKey.GetString("TileWallpaper"), r.tile);
    } else {
      EXPECT_TRUE(EqualsAsciiNoCase(CurrentWallpaper(), dir.File(r.file))) << CurrentWallpaper();
      EXPECT_FALSE(PathExists(wallpaperBitmapPath));
    }
  }
}

TEST_F(WallpaperTest, FittedPictureIsCentredOnTheBackgroundColourOnlyWhereTransparent) {
  // A transparent band must come out in the desktop's colour, not black.
  auto p = TwoColourPicture(400, 200, 0x00000000u, kRed);
  ASSERT_TRUE(WritePng(dir.File("t.png"), p));
  list.Append(std::vector<std::string>{dir.File("t.png")});
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true, dir.File("t.png"));
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  ASSERT_EQ(info.width, 1024);
  EXPECT_EQ(BmpPixel(info, 20, 100), 0xFF0000u);   // red
  EXPECT_EQ(BmpPixel(info, 900, 100), 0x008080u);  // teal
}

TEST_F(WallpaperTest, SelectionScheduleAndRecords) {
  list.Append(std::vector<std::string>{Picture("0.png", 30, 20), Picture("1.png", 30, 20), Picture("2.png", 30, 20)});
  g_settings->PaperOrient = PaperOrient::kCenter;
  g_settings->LastRegularChange = 5;
  Change(false, true);
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  EXPECT_EQ(g_settings->LastRegularChange, 5u) << "a hotkey change is not a scheduled one";
  EXPECT_EQ(settingsKey.GetDword("IndexOfLastImage"), 0);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);

  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  Change(true, true);
  EXPECT_EQ(g_settings->IndexOfLastImage, 1);
  EXPECT_GE(g_settings->LastRegularChange, before);
  EXPECT_EQ(settingsKey.GetDword("LastRegularChange"), g_settings->LastRegularChange);

  // Back from the first image wraps round to the last.
  Change(false, false);
  Change(false, false);
  EXPECT_EQ(g_settings->IndexOfLastImage, 2);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
}

TEST_F(WallpaperTest, SecondRequestInFlightIsDropped) {
  list.Append(std::vector<std::string>{Picture("0.png", 1500, 1000), Picture("1.png", 30, 20)});
  g_settings->PaperOrient = PaperOrient::kFit;
  ChangeWallpaper(false, true);
  EXPECT_FALSE(changeReady);
  ChangeWallpaper(false, false);
  EXPECT_FALSE(lastForward);
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  ASSERT_TRUE(PumpUntil([] { return changeReady; }));
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  EXPECT_EQ(info.width, 1024);  // the first picture, fitted
}

TEST_F(WallpaperTest, UndecodableImagesAreSkippedThenGivenUp) {
  WriteBytes(dir.File("bad1.jpg"), "not a picture");
  WriteBytes(dir.File("bad2.png"), "not a picture");
  list.Append(std::vector<std::string>{dir.File("bad1.jpg"), Picture("good.png", 64, 48), dir.File("bad2.png")});
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true);
  EXPECT_EQ(g_settings->IndexOfLastImage, 1);
  EXPECT_EQ(failedLoadsInARow, 0);
  EXPECT_TRUE(EqualsAsciiNoCase(CurrentWallpaper(), wallpaperBitmapPath));

  // A list of nothing but undecodable files: as many failed loads as entries,
  // then every request stops at once.
  list.Clear();
  list.Append(std::vector<std::string>{dir.File("bad1.jpg"), dir.File("bad2.png"), dir.File("bad1.jpg")});
  g_settings->IndexOfLastImage = -1;
  Change(false, true);
  EXPECT_EQ(failedLoadsInARow, 3);
  EXPECT_EQ(g_settings->IndexOfLastImage, 2);
  Change(false, true);
  EXPECT_EQ(g_settings->IndexOfLastImage, 2) << "the fourth request must stop before selecting";
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);

  // A picture the user picks is still shown, and ends the given-up state.
  ASSERT_TRUE(DeleteFileW(ToWide(wallpaperBitmapPath).c_str()));
  Change(false, true, Picture("picked.png", 64, 48));
  EXPECT_EQ(failedLoadsInARow, 0);
  EXPECT_EQ(g_settings->IndexOfLastImage, 2);
  BmpInfo info;
  EXPECT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
}

TEST_F(WallpaperTest, FailedSaveKeepsThePreviousWallpaperAndReports) {
  list.Append(std::vector<std::string>{Picture("new.png", 300, 200, kRed)});
  ASSERT_TRUE(WriteBytes(wallpaperBitmapPath, "previous wallpaper"));
  UnreplaceableFile lock(wallpaperBitmapPath);
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true, dir.File("new.png"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(wallpaperBitmapPath, bytes));
  EXPECT_EQ(bytes, "previous wallpaper");
  EXPECT_EQ(boxCall.count, 1);
  EXPECT_EQ(boxCall.text, "Backlume could not save the wallpaper image!\n\nYou may be out of disk space.");
  EXPECT_EQ(boxCall.caption, "Backlume Error");
  EXPECT_EQ(boxCall.flags, 0x1030u);
  EXPECT_EQ(settingsKey.GetDword("CriticalError"), 1);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("log.txt"), log));
  EXPECT_NE(log.find("Couldn't save wallpaper image! Probably out of disk space."), std::string::npos) << log;
  // No half-written temporary file is left beside it.
  for (const std::string& n : dir.FileNames()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

// The system's monitors are enumerated for real; Wine has one.
TEST_F(WallpaperTest, EnumeratesTheOneMonitorOfWine) {
  const MonitorLayout layout = EnumerateMonitors();
  ASSERT_EQ(layout.monitors.size(), 1u);
  EXPECT_EQ(layout.primary, 0u);
  EXPECT_TRUE(layout.monitors[0] == (ScreenRect{0, 0, 1024, 768}));
}

// Rows of the composed bitmap from the top; 0xRRGGBB like BmpPixel's B, G, R.
constexpr uint32_t kTealPixel = 0x008080u, kRedPixel = 0xFF0000u, kGreenPixel = 0x00FF00u, kBluePixel = 0x0000FFu;

TEST_F(WallpaperTest, TwoMonitorsGetOneTiledBitmapEachFittedByItsOwnSize) {
  // A 640 x 480 monitor left of the primary wraps round to the bitmap's right.
  const MonitorLayout two{{{0, 0, 1024, 768}, {-640, 0, 0, 480}}, 0};
  SetMonitorsForTesting(&two);
  list.Append(std::vector<std::string>{Picture("wide.png", 200, 100, kRed)});
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  ASSERT_EQ(info.width, 1664);
  ASSERT_EQ(info.height, 768);
  EXPECT_EQ(desktopKey.GetString("TileWallpaper"), "1");
  EXPECT_EQ(desktopKey.GetString("WallpaperStyle"), "0");
  EXPECT_TRUE(EqualsAsciiNoCase(CurrentWallpaper(), wallpaperBitmapPath));
  // Primary: 1024 x 512 at row 128. Secondary: 640 x 320 at row 80, in
  // columns 1024 to 1663; below its 480 rows nothing but the background.
  const struct {
    int x, y;
    uint32_t rgb;
  } points[] = {{512, 384, kRedPixel}, {0, 0, kTealPixel}, {1023, 767, kTealPixel}, {1023, 130, kRedPixel},
                {1344, 240, kRedPixel}, {1024, 81, kRedPixel}, {1663, 10, kTealPixel}, {1344, 600, kTealPixel}};
  for (const auto& p : points) EXPECT_EQ(BmpPixel(info, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// A JPEG far larger than its monitors is decoded reduced and resampled once
// per size from the file; Centre shows it as the file holds it.
TEST_F(WallpaperTest, LargeJpegOnSmallMonitorsMatchesTheFullDecode) {
  const MonitorLayout two{{{0, 0, 400, 300}, {400, 0, 600, 150}}, 0};
  SetMonitorsForTesting(&two);
  const std::string big = SourceDir() + "\\tests\\fixtures\\images\\jpeg\\big-420.jpg";  // 1024 x 1024
  list.Append(std::vector<std::string>{big});
  backlume::PixelBuffer full;
  ASSERT_TRUE(DecodeImageFile(big, full));
  // Where each monitor's picture lands in the bitmap, and at what size.
  struct Shown {
    int x, y, size;
  };
  const auto psnr = [&](const BmpInfo& info, const Shown& s, const backlume::PixelBuffer& picture) {
    double sum = 0;
    for (int y = 0; y < s.size; ++y)
      for (int x = 0; x < s.size; ++x) {
        const uint32_t a = BmpPixel(info, s.x + x, s.y + y);
        const uint8_t* b = picture.pixels.data() + size_t(y) * picture.stride + size_t(x) * 4;
        for (int c = 0; c < 3; ++c) {
          const double d = double((a >> (8 * c)) & 0xFF) - double(b[c]);
          sum += d * d;
        }
      }
    const double mse = sum / (3.0 * s.size * s.size);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  };
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true, big);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  ASSERT_EQ(info.width, 600);
  ASSERT_EQ(info.height, 300);
  for (const Shown& s : {Shown{50, 0, 300}, Shown{425, 0, 150}}) {
    SCOPED_TRACE(s.size);
    backlume::PixelBuffer reference;
    ASSERT_TRUE(backlume::ResizeBgra(full, s.size, s.size, reference));
    EXPECT_GE(psnr(info, s, reference), 38.0);
    EXPECT_EQ(BmpPixel(info, s.x - 1, s.y + 10), kTealPixel);
    EXPECT_EQ(BmpPixel(info, s.x + s.size, s.y + 10), kTealPixel);
  }

  // Centre: the middle 400 x 300 of the picture itself, pixel for pixel.
  g_settings->PaperOrient = PaperOrient::kCenter;
  Change(false, true, big);
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 400; x += 7) {
      const uint8_t* p = full.pixels.data() + size_t(y + 362) * full.stride + size_t(x + 312) * 4;
      ASSERT_EQ(BmpPixel(info, x, y), uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << x << "," << y;
    }
}

TEST_F(WallpaperTest, DifferentPictureOnEachMonitorStepsByTheMonitorCount) {
  const MonitorLayout two{{{0, 0, 1024, 768}, {-640, 0, 0, 480}}, 0};
  SetMonitorsForTesting(&two);
  g_settings->MultipleMonitors = MonitorMode::kDifferent;
  g_settings->PaperOrient = PaperOrient::kStretch;
  list.Append(std::vector<std::string>{Picture("r.png", 40, 30, kRed), Picture("g.png", 40, 30, kGreen),
                                       Picture("b.png", 40, 30, 0xFF0000FFu)});
  // Left to right: the secondary on the left gets the first picture.
  auto shows = [&](uint32_t left, uint32_t primary) {
    BmpInfo info;
    ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
    EXPECT_EQ(BmpPixel(info, 1300, 200), left);
    EXPECT_EQ(BmpPixel(info, 500, 400), primary);
  };
  Change(false, true);
  shows(kRedPixel, kGreenPixel);
  EXPECT_EQ(g_settings->IndexOfLastImage, 1);
  Change(false, true);
  shows(kBluePixel, kRedPixel);
  EXPECT_EQ(g_settings->IndexOfLastImage, 0);
  Change(false, false);
  shows(kRedPixel, kGreenPixel);
  EXPECT_EQ(g_settings->IndexOfLastImage, 1);
  EXPECT_EQ(settingsKey.GetDword("IndexOfLastImage"), 1);

  // One undecodable picture of the pair leaves its monitor to the background.
  WriteBytes(dir.File("bad.png"), "not a picture");
  list.Clear();
  list.Append(std::vector<std::string>{dir.File("bad.png"), dir.File("g.png")});
  g_settings->IndexOfLastImage = -1;
  Change(false, true);
  shows(kTealPixel, kGreenPixel);
  EXPECT_EQ(failedLoadsInARow, 0);
}

TEST_F(WallpaperTest, NewLayoutShowsTheSamePicturesAgainWithoutAdvancing) {
  list.Append(std::vector<std::string>{Picture("0.png", 200, 100, kRed), Picture("1.png", 200, 100, kGreen)});
  g_settings->PaperOrient = PaperOrient::kFit;
  Change(false, true);
  BmpInfo info;
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  ASSERT_EQ(info.width, 1024);

  // The same layout again (a colour-depth change, say): nothing is redone.
  ASSERT_TRUE(DeleteFileW(ToWide(wallpaperBitmapPath).c_str()));
  ReapplyWallpaper(false);
  ASSERT_TRUE(PumpUntil([] { return changeReady; }));
  EXPECT_FALSE(PathExists(wallpaperBitmapPath));

  const MonitorLayout two{{{0, 0, 1024, 768}, {1024, 0, 1664, 480}}, 0};
  SetMonitorsForTesting(&two);
  ReapplyWallpaper(false);
  ASSERT_TRUE(PumpUntil([] { return changeReady; }));
  ASSERT_TRUE(ReadBmpInfo(wallpaperBitmapPath, &info));
  EXPECT_EQ(info.width, 1664);
  EXPECT_EQ(BmpPixel(info, 1300, 240), kRedPixel);
  EXPECT_EQ(g_settings->IndexOfLastImage, 0) << "the list did not move";
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
}

TEST_F(WallpaperTest, EmptyListChangesNothing) {
  Change(false, true);
  EXPECT_EQ(g_settings->IndexOfLastImage, -1);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
  EXPECT_FALSE(PathExists(wallpaperBitmapPath));
}

}  // namespace

namespace {

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST_F(WallpaperTest, MissingFilesAreWalkedPastAtOnceAndLoggedInBrief) {
  // Twenty thousand missing files, then a picture: one request walks past
  // the missing ones without the worker and shows the picture. The crash
  // flag stays set while the worker has it.
  constexpr int kMissing = 20000;
  std::vector<std::string> entries;
  for (int i = 0; i < kMissing; ++i) entries.push_back(dir.File("gone" + std::to_string(i) + ".jpg"));
  entries.push_back(Picture("there.png", 64, 48));
  list.Append(entries);
  g_settings->PaperOrient = PaperOrient::kFit;
  ChangeWallpaper(false, true);
  EXPECT_FALSE(changeReady) << "the picture at the end is in the worker's hands";
  EXPECT_EQ(failedLoadsInARow, kMissing);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 1) << "a crash while the worker decodes must be noticed";
  ASSERT_TRUE(PumpUntil([] { return changeReady; }));
  EXPECT_EQ(failedLoadsInARow, 0);
  EXPECT_EQ(settingsKey.GetDword("IndexOfLastImage"), static_cast<DWORD>(kMissing));
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("log.txt"), log));
  EXPECT_EQ(CountOf(log, "Missing "), 5u);
  EXPECT_NE(log.find("20000 pictures in a row could not be loaded (19995 not listed above)"), std::string::npos);
  EXPECT_NE(log.find("Wallpaper set: " + dir.File("there.png")), std::string::npos);

  // A list of nothing but missing files ends the chain in the same call.
  list.Clear();
  list.Append(std::vector<std::string>(entries.begin(), entries.begin() + 3000));
  g_settings->IndexOfLastImage = -1;
  ChangeWallpaper(false, true);
  EXPECT_TRUE(changeReady);
  EXPECT_EQ(failedLoadsInARow, 3000);
  EXPECT_EQ(settingsKey.GetDword("IndexOfLastImage"), 2999u);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
}

TEST_F(WallpaperTest, APickedPictureThatCannotBeReadIsReportedInsteadOfTheNextOne) {
  list.Append(std::vector<std::string>{Picture("a.png", 64, 48), Picture("b.png", 64, 48)});
  ASSERT_TRUE(WriteBytes(dir.File("broken.jpg"), "not a picture"));
  Change(false, true, dir.File("broken.jpg"));
  EXPECT_EQ(boxCall.count, 1);
  EXPECT_NE(boxCall.text.find(dir.File("broken.jpg")), std::string::npos) << boxCall.text;
  EXPECT_EQ(boxCall.caption, "Backlume Error");
  EXPECT_EQ(g_settings->IndexOfLastImage, -1) << "the list must not move";
  EXPECT_FALSE(PathExists(wallpaperBitmapPath)) << "nothing else may be shown in its place";
  EXPECT_EQ(failedLoadsInARow, 0);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
}

BOOL WINAPI RefusingSystemParametersInfo(UINT, UINT, PVOID, UINT) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_F(WallpaperTest, AWallpaperWindowsRefusesIsAFailureNotASuccess) {
  list.Append(std::vector<std::string>{Picture("a.png", 300, 200), Picture("b.bmp", 30, 20)});
  g_settings->PaperOrient = PaperOrient::kFit;
  SetSystemParametersInfoForTesting(&RefusingSystemParametersInfo);
  Change(false, true);  // through the worker and the saved bitmap
  EXPECT_EQ(failedLoadsInARow, 1);
  g_settings->PaperOrient = PaperOrient::kCenter;
  Change(false, true);  // a bitmap handed over as it is
  EXPECT_EQ(failedLoadsInARow, 2);
  SetSystemParametersInfoForTesting(nullptr);
  EXPECT_EQ(settingsKey.GetDword("CrashFlag"), 0);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("log.txt"), log));
  EXPECT_EQ(log.find("Wallpaper set"), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, "SystemParametersInfo(SPI_SETDESKWALLPAPER) failed: error 5"), 2u) << log;
}

}  // namespace
