// The image selection dialog with "Show Thumbnail" on, driven as a user
// holding the down-arrow key over a list of large pictures: a key press every
// 33 ms (a keyboard's repeat rate of 30 per second) goes to the list box,
// while another thread sends WM_NULL to the dialog again and again and times
// each round trip. bench/run-image-preview.sh makes the pictures and runs it
// under Wine.
//
//   wine BenchImagePreview.exe [--keys N] [--passes N] [--no-thumbnails] IMAGE...
//   wine BenchImagePreview.exe --decode IMAGE...
//
// The list is the images in the given order. Pass p presses N + p keys from
// the first entry, so successive passes end on successive images (with the
// images given in a cycle of kinds, on each kind in turn). Prints per pass
// the longest and the 99th-percentile round trip, the round trips over 50 ms,
// the previews shown, the time from the last key to the last preview, and the
// process's private bytes with that preview shown.
// --decode times the preview decode alone (median of 5) for each image, in
// a 205 x 146 box (the dialog's under Wine's default font).
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "imagelist/ImageList.h"
#include "settings/AppSettings.h"
#include "ui/DialogIds.h"
#include "ui/PreviewDecoder.h"
#include "ui/UiDialogs.h"

namespace {


HWND WaitForCaption(const wchar_t* caption, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 10) {
    HWND found = FindWindowW(L"#32770", caption);
    if (found && IsWindowVisible(found)) return found;
    Sleep(10);
  }
  return nullptr;
}

struct PassResult {
  int keys = 0;
  std::string last;
  std::vector<double> roundTrips;
  double lastKeyToPreview = -1;  // -1: the last picture's preview never came
  int previews = 0;
  bool caretWhereExpected = false;
  double privateMb = 0;  // the process's private bytes once the last preview is shown
};

double PrivateMb() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return double(pmc.PagefileUsage) / (1024.0 * 1024.0);
}

// Sends WM_NULL to the dialog until told to stop, timing every round trip.
class RoundTripSampler {
 public:
  explicit RoundTripSampler(HWND dialog) : dialog_(dialog), thread_([this] { Loop(); }) {}
  ~RoundTripSampler() { Stop(); }
  std::vector<double> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return samples_;
  }

 private:
  void Loop() {
    while (!stop_) {
      DWORD_PTR result = 0;
      const double t0 = Now();
      SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
      samples_.push_back(Now() - t0);
      Sleep(1);
    }
  }
  HWND dialog_;
  std::atomic<bool> stop_{false};
  std::vector<double> samples_;
  std::thread thread_;
};

PassResult Drive(HWND dialog, int keys, const std::vector<std::string>& list, bool thumbnails) {
  PassResult r;
  r.keys = keys;
  r.last = list[static_cast<size_t>(keys)];
  HWND box = GetDlgItem(dialog, IDC_IMG_LIST);
  // Start on the first entry, its preview shown, as a user who has just
  // clicked it.
  SendMessageW(box, LB_SETSEL, FALSE, -1);
  SendMessageW(box, LB_SETSEL, TRUE, 0);
  SendMessageW(box, LB_SETCARETINDEX, 0, FALSE);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMG_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  const int before = ImageSelectPreviewsShown();
  for (int waited = 0; thumbnails && waited < 20000 && ImageSelectPreviewsShown() == before; waited += 5) Sleep(5);
  Sleep(100);
  const int shownAtStart = ImageSelectPreviewsShown();

  RoundTripSampler sampler(dialog);
  Sleep(100);
  const double start = Now();
  double lastKey = start;
  for (int i = 1; i <= keys; ++i) {
    const double due = start + i * (1000.0 / 30.0);
    while (Now() < due) Sleep(1);
    // Bit 30: the key was already down, as in a held key's repeats.
    PostMessageW(box, WM_KEYDOWN, VK_DOWN, 1 | (0x50 << 16) | (i > 1 ? (1 << 30) : 0));
    lastKey = Now();
  }
  PostMessageW(box, WM_KEYUP, VK_DOWN, 1 | (0x50 << 16) | (1 << 30) | (1u << 31));
  if (thumbnails) {
    for (int waited = 0; waited < 10000; waited += 1) {
      // The path is written before the count goes up: read it only after.
      if (ImageSelectPreviewsShown() > shownAtStart && ImageSelectPreviewPath() == r.last) {
        r.lastKeyToPreview = Now() - lastKey;
        break;
      }
      Sleep(1);
    }
  }
  Sleep(300);
  r.privateMb = PrivateMb();
  r.roundTrips = sampler.Stop();
  r.previews = ImageSelectPreviewsShown() - shownAtStart;
  r.caretWhereExpected = SendMessageW(box, LB_GETCARETINDEX, 0, 0) == keys;
  return r;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int keys = 20, passes = 3;
  bool thumbnails = true, decodeOnly = false;
  std::vector<std::string> images;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--keys" && i + 1 < argc) keys = _wtoi(argv[++i]);
    else if (a == L"--passes" && i + 1 < argc) passes = _wtoi(argv[++i]);
    else if (a == L"--no-thumbnails") thumbnails = false;
    else if (a == L"--decode") decodeOnly = true;
    else images.push_back(ToUtf8(a));
  }
  if (decodeOnly) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // as the preview thread runs
    for (const std::string& image : images) {
      std::vector<double> times;
      backlume::PixelBuffer preview;
      for (int run = 0; run < 5; ++run) {
        const double t0 = Now();
        if (!DecodePreviewPicture(image, 205, 146, preview)) break;
        times.push_back(Now() - t0);
      }
      std::sort(times.begin(), times.end());
      std::printf("%-34s %s %dx%d\n", NameOf(image).c_str(),
                  times.empty() ? "failed" : (std::to_string(int(times[times.size() / 2] + 0.5)) + " ms").c_str(),
                  preview.width, preview.height);
    }
    return 0;
  }
  if (images.size() < static_cast<size_t>(keys + passes) || keys < 1 || passes < 1) {
    fwprintf(stderr, L"usage: BenchImagePreview [--keys N] [--passes N] [--no-thumbnails] IMAGE... "
                     L"(at least N + passes images)\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g_instance = GetModuleHandleW(nullptr);
  isWin2kOrLater = true;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string work = ToUtf8(temp);
  programFolder = dataFolder = work;
  playlistPath = work + "bench-preview.PLS";
  AppSettings settings("Software\\BacklumeBenchPreview");
  settings.ShowThumbnails = thumbnails ? 1 : 0;
  g_settings = &settings;
  ImageList list;
  list.Append(images);
  if (!list.SaveAs(playlistPath, kFormatPls)) {
    fwprintf(stderr, L"cannot write the list\n");
    return 1;
  }

  std::printf("%d keys at 30 per second, %d passes, thumbnails %s\n", keys, passes, thumbnails ? "on" : "off");
  std::printf("private bytes before the dialog: %.0f MB\n", PrivateMb());
  std::printf("%-34s %8s %8s %6s %8s %16s %11s\n", "last selected", "max ms", "p99 ms", ">50ms", "previews",
              "key->preview ms", "private MB");
  double worst = 0, worstLatency = 0;
  for (int p = 0; p < passes; ++p) {
    PassResult r;
    std::thread driver([&] {
      HWND dialog = WaitForCaption(L"Select Images");
      if (!dialog) return;
      r = Drive(dialog, keys + p, images, thumbnails);
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      if (HWND box = WaitForCaption(L"Are you sure?")) PostMessageW(box, WM_COMMAND, IDYES, 0);
    });
    RunImageSelectDialog(nullptr);
    driver.join();
    if (r.roundTrips.empty()) {
      std::printf("pass %d: the dialog never opened\n", p);
      return 1;
    }
    const double longest = *std::max_element(r.roundTrips.begin(), r.roundTrips.end());
    const long over = std::count_if(r.roundTrips.begin(), r.roundTrips.end(), [](double t) { return t > 50; });
    worst = std::max(worst, longest);
    worstLatency = std::max(worstLatency, r.lastKeyToPreview);
    std::printf("%-34s %8.1f %8.1f %6ld %8d %16.0f %11.0f%s\n", NameOf(r.last).c_str(), longest,
                Percentile(r.roundTrips, 0.99), over, r.previews, r.lastKeyToPreview, r.privateMb,
                r.caretWhereExpected ? "" : "  (the caret did not follow the keys)");
  }
  std::printf("RESULT longest-block-ms %.1f last-key-to-preview-ms %.0f\n", worst, worstLatency);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BacklumeBenchPreview");
  DeleteFileW(ToWide(playlistPath).c_str());
  return 0;
}
