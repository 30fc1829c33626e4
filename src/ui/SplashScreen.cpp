#include <windows.h>

#include <memory>

#include "app/AppGlobals.h"
#include "base/WinOwners.h"
#include "render/ImageObject.h"
#include "ui/DialogIds.h"
#include "ui/DialogMath.h"
#include "ui/Dialogs.h"
#include "ui/Resource.h"
#include "ui/UiDialogs.h"

namespace {

constexpr UINT_PTR kSplashTimer = FADE_TIMER_ID;  // 123, as the splash has always used
constexpr int kCornerEllipse = 60;

// Elapsed time in 10-ms ticks, not measured time: the splash runs its full
// course even when the timer fires late.
int g_splashCounter = 0;
int g_splashLastAlpha = -1;
// Holds the picture the static control shows until the dialog is gone.
std::unique_ptr<ImageObject> g_splashImage;

void SetAlpha(HWND dialog, int alpha) {
  g_splashLastAlpha = alpha;
  pSetLayeredWindowAttributes(dialog, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}

void OnInit(HWND dialog) {
  // One splash per run in the product; counting afresh keeps a second one
  // (tests) from closing at once.
  g_splashCounter = 0;
  g_splashLastAlpha = -1;
  g_splashImage = std::make_unique<ImageObject>();
  // A missing or unreadable picture is not reported: the splash just shows
  // nothing and closes on its timer.
  g_splashImage->Load(programFolder + "splash.png", nullptr, nullptr, 2);
  ImageData* data = g_splashImage->GetObjectDataPtr();
  int imageW = data->GetWidth();
  int imageH = data->GetHeight();

  RECT rc;
  GetWindowRect(dialog, &rc);
  int w = rc.right - rc.left;
  int h = rc.bottom - rc.top;
  POINT pt = {w / 2 - imageW / 2, h / 2 - imageH / 2};
  ClientToScreen(dialog, &pt);
  MoveWindow(dialog, pt.x, pt.y, imageW, imageH, FALSE);

  // Once SetWindowRgn succeeds the window owns the region; until then we do.
  UniqueRegion region(CreateRoundRectRgn(0, 0, imageW, imageH, kCornerEllipse, kCornerEllipse));
  if (region && SetWindowRgn(dialog, region.Get(), TRUE)) region.Release();

  SetTimer(dialog, kSplashTimer, 10, nullptr);
  if (pSetLayeredWindowAttributes) {
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, WS_EX_LAYERED);
    SetAlpha(dialog, 0);
  }
  HBITMAP bitmap = data->GetBitmap();
  SendDlgItemMessageW(dialog, IDC_SPLASH_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void OnTick(HWND dialog) {
  g_splashCounter += 10;
  if (g_splashCounter >= backlume::kSplashDuration) EndDialog(dialog, kSplashTimer);
  if (!pSetLayeredWindowAttributes) return;
  SetAlpha(dialog, backlume::SplashAlpha(g_splashCounter));
}

INT_PTR CALLBACK SplashProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog);
      return TRUE;
    case WM_TIMER:
      if (wParam == kSplashTimer) OnTick(dialog);
      return TRUE;
    case WM_DESTROY:
      KillTimer(dialog, kSplashTimer);
      // The control does not own a bitmap set by STM_SETIMAGE; take it back
      // before the picture goes away.
      SendDlgItemMessageW(dialog, IDC_SPLASH_PICTURE, STM_SETIMAGE, IMAGE_BITMAP, 0);
      return FALSE;
  }
  return FALSE;
}

}  // namespace

void RunSplashScreen(HWND owner) {
  DialogBoxParamW(g_instance ? g_instance : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SPLASH), owner,
                  SplashProc, 0);
  g_splashImage.reset();
}

int SplashLastAlpha() { return g_splashLastAlpha; }
