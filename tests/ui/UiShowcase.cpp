// Opens every dialog the way the program does and saves a picture of each
// (PNG, through WIC) into the folder given on the command line. Run by
// tests/ui/screenshots.sh under Wine and Xvfb; fades are off so each picture
// shows the dialog fully drawn.
#include <windows.h>
#include <wincodec.h>

#include <cstdio>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppGlobals.h"
#include "app/TrayWindow.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "imagelist/ImageList.h"
#include "settings/AppSettings.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/UiDialogs.h"

namespace {

// The output folder from the command line; wmain makes it end in a backslash so Capture can append
// a file name.
std::wstring g_outFolder;

// Encodes a top-down 32-bit BGRX buffer of w x h pixels as a PNG at path. The stride is w * 4, so
// the buffer must hold w * h * 4 bytes. The first WIC step that fails returns false, and the
// ComPtr owners release whatever was made so far.
bool SavePng(const std::wstring& path, int w, int h, const void* bgrx) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;
  UINT stride = static_cast<UINT>(w) * 4;
  ComPtr<IWICBitmap> source;
  // CreateBitmapFromMemory takes a non-const pointer, hence the cast.
  if (FAILED(factory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGR, stride, stride * h,
                                             static_cast<BYTE*>(const_cast<void*>(bgrx)), source.Put())))
    return false;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Put())) || FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
    return false;
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
    return false;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->WriteSource(source.Get(), nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return false;
  return true;
}

// What the screen shows inside the window's rectangle.
void Capture(HWND window, const wchar_t* name) {
  RECT rc;
  GetWindowRect(window, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // Copying from the screen DC rather than the window's also copies anything that covers the
  // window, and the rectangle takes in the frame and caption.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  // A negative height gives a top-down DIB, the row order SavePng expects.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY);
  GdiFlush();
  // A failed DIB or save is reported on stderr, and the run goes on with the other dialogs.
  if (!bits || !SavePng(g_outFolder + name + L".png", w, h, bits)) fwprintf(stderr, L"could not save %ls\n", name);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

HWND WaitForCaption(const wchar_t* caption) {
  // Waits up to 500 rounds of 20 ms, about ten seconds, for a visible dialog-class window with
  // exactly this caption; returns nullptr if none appears.
  for (int i = 0; i < 500; ++i) {
    HWND found = FindWindowW(L"#32770", caption);
    if (found && IsWindowVisible(found)) return found;
    Sleep(20);
  }
  return nullptr;
}

void Post(HWND dialog, int id) {
  // Posting returns at once, so a button that opens another modal dialog does not block the driver
  // thread.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void AnswerYes(const wchar_t* caption) {
  // IDYES is sent as the command id, as if Yes were pressed; if no box shows up, nothing is sent.
  if (HWND box = WaitForCaption(caption)) PostMessageW(box, WM_COMMAND, IDYES, 0);
}

// modal runs on the calling thread and blocks until its dialog ends, and driver runs on a new
// thread that has to close that dialog, or join waits forever. The thread's lambda refers to
// driver by reference, which works because join comes before Run returns.
void Run(const std::function<void()>& modal, const std::function<void()>& driver) {
  std::thread thread([&] {
    ComInit com;  // the pictures are written through WIC on this thread
    driver();
  });
  modal();
  thread.join();
}

bool WriteDemoPng(const std::string& path, int w, int h, BYTE r, BYTE g, BYTE b) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return false;
  UINT stride = static_cast<UINT>(w) * 3;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
      // Blue rises down the rows and green across the columns while red stays fixed. For Lake at
      // dawn at row 200 of 400, blue is 220 * 200 / 400 = 110.
      p[0] = static_cast<BYTE>(b * y / h);
      p[1] = static_cast<BYTE>(g * x / w);
      p[2] = r;
    }
  ComPtr<IWICBitmap> bitmap;
  if (FAILED(factory->CreateBitmapFromMemory(w, h, GUID_WICPixelFormat24bppBGR, stride,
                                             static_cast<UINT>(pixels.size()), pixels.data(), bitmap.Put())))
    return false;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Put())) ||
      FAILED(stream->InitializeFromFilename(ToWide(path).c_str(), GENERIC_WRITE)))
    return false;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.Put(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->WriteSource(bitmap.Get(), nullptr)) || FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return false;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fwprintf(stderr, L"usage: ui_showcase <output folder> <work folder>\n");
    return 2;
  }
  g_outFolder = argv[1];
  // Both folders get a trailing backslash so file names can be appended directly.
  if (g_outFolder.back() != L'\\') g_outFolder += L'\\';
  std::string work = ToUtf8(argv[2]);
  if (work.back() != '\\') work += '\\';
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g_instance = GetModuleHandleW(nullptr);
  // Every program path points into the work folder, so the dialogs read and write there.
  programFolder = work;
  programPath = work + "Backlume.exe";
  helpPath = work + "BK_HELP.HLP";
  dataFolder = work;
  playlistPath = work + "root.PLS";

  // The settings live under their own registry key, which is deleted again at the end.
  AppSettings settings("Software\\BacklumeShowcase");
  g_settings = &settings;
  ImageList staging, working;
  g_stagingList = &staging;
  g_workingList = &working;
  std::vector<std::string> pictures;
  const struct {
    const char* name;
    BYTE r, g, b;
  } demo[] = {{"Lake at dawn.png", 40, 120, 220}, {"Red dunes.png", 220, 90, 40}, {"Forest.png", 20, 200, 60},
              {"Harbour lights.png", 200, 200, 80}};
  for (const auto& d : demo) {
    pictures.push_back(work + d.name);
    WriteDemoPng(pictures.back(), 640, 400, d.r, d.g, d.b);
  }
  ImageList list;
  // The four demo pictures become the playlist at playlistPath, so Select Images has entries to
  // list.
  list.Append(pictures);
  list.SaveAs(playlistPath, kFormatPls);

  CreateTrayWindow(g_instance);
  PrepareFileDialogs();

  Run([] { RunSplashScreen(g_trayWindow); },
      [] {
        // The splash is found as the foreground dialog. After 800 ms the driver polls up to 100
        // times at 20 ms intervals and captures the first match, and the splash then closes on its
        // own timer, which ends the modal call.
        Sleep(800);
        for (int i = 0; i < 100; ++i) {
          HWND w = GetForegroundWindow();
          wchar_t cls[16] = {};
          GetClassNameW(w, cls, 16);
          if (w && lstrcmpW(cls, L"#32770") == 0) {
            Capture(w, L"splash");
            return;
          }
          Sleep(20);
        }
      });

  // One modal Configure dialog hosts the rest: the driver opens each child from its buttons,
  // captures it and closes it, and finally cancels Configure, which lets this SendMessage return.
  Run([] { SendMessageW(g_trayWindow, WM_COMMAND, IDM_SETTINGS, 0); },
      [] {
        HWND config = WaitForCaption(L"Configure Backlume");
        if (!config) return;
        Sleep(500);
        Capture(config, L"config");

        Post(config, IDC_CFG_HOTKEYS);
        if (HWND hotkeys = WaitForCaption(L"Configure Hotkeys")) {
          Sleep(400);
          Capture(hotkeys, L"hotkeys");
          Post(hotkeys, IDCANCEL);
          // Cancelling asks for confirmation; Yes lets the child dialog close.
          AnswerYes(L"Are you sure?");
          Sleep(300);
        }

        Post(config, IDC_CFG_SELECT_IMAGES);
        if (HWND images = WaitForCaption(L"Select Images")) {
          HWND list = GetDlgItem(images, IDC_IMG_LIST);
          SendMessageW(list, LB_SETSEL, TRUE, 1);
          SendMessageW(list, LB_SETCARETINDEX, 1, FALSE);
          // LB_SETSEL sends no notification, so the selection change is sent by hand to make the
          // dialog react to the second picture.
          SendMessageW(images, WM_COMMAND, MAKEWPARAM(IDC_IMG_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
          Sleep(600);
          Capture(images, L"images");
          Post(images, IDCANCEL);
          AnswerYes(L"Are you sure?");
          Sleep(300);
        }

        Post(config, IDC_CFG_ABOUT);
        if (HWND about = WaitForCaption(L"About Quorvex Software Backlume  v 1.07")) {
          // The long wait lets the credits panel draw its animation before the capture.
          Sleep(2500);
          Capture(about, L"about");
          Post(about, IDOK);
          Sleep(300);
        }
        Post(config, IDCANCEL);
      });

  // The settings object is local to wmain, so the global pointer is cleared before that object
  // goes away.
  DestroyWindow(g_trayWindow);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\BacklumeShowcase");
  g_settings = nullptr;
  return 0;
}
