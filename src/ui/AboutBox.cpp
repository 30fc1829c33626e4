/*
 * Shows the About dialog, which fades in and out through layered-window opacity and has a panel
 * where credits scroll over a starfield. CreditsScroller draws each frame of a CreditsModel into
 * an off-screen bitmap and copies it to the panel; it must get its font before Attach and be
 * attached before Start. A fast timer and owner-draw repaints both call DrawFrame, while a
 * separate 10 ms timer drives the fade. All of it lives in g_about, built in WM_INITDIALOG and
 * torn down in WM_DESTROY.
 */
#include <windows.h>
#include <mmsystem.h>

#include <memory>
#include <string>

#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "ui/CreditsModel.h"
#include "ui/DialogCommon.h"
#include "ui/DialogIds.h"
#include "ui/Dialogs.h"
#include "ui/Hyperlink.h"
#include "ui/Resource.h"
#include "ui/UiDialogs.h"

namespace {

// Distinct from FADE_TIMER_ID, so WM_TIMER can tell the scroll tick from the fade tick.
constexpr UINT_PTR kCreditsTimer = 321;

// Draws the credits panel: CreditsModel's stars and lines, off screen, copied
// to the panel in one block so nothing flickers.
class CreditsScroller {
 public:
  // Ticks per second of the clock Now reads: the performance counter's frequency, or 1000 for
  // timeGetTime's milliseconds.
  CreditsScroller() {
    LARGE_INTEGER f;
    useCounter_ = QueryPerformanceFrequency(&f) && f.QuadPart > 0;
    frequency_ = useCounter_ ? f.QuadPart : 1000;
  }
  // Selections are restored in the body because font_, bitmap_ and memoryDC_ are destroyed after
  // it, in that order.
  ~CreditsScroller() {
    Stop();
    ReleaseSelections();
    if (panelDC_) ReleaseDC(panel_, panelDC_);
  }
  CreditsScroller(const CreditsScroller&) = delete;
  CreditsScroller& operator=(const CreditsScroller&) = delete;

  void AddLine(const std::string& text) { model_.AddLine(text); }
  void SetFont(HFONT font) { font_.Reset(font); }
  void SetLineGap(int pixels) { model_.lineGap = pixels; }

  // The panel DC stays held until destruction; the bitmap matches the client area, and if the
  // memory DC cannot be made, DrawFrame draws nothing.
  void Attach(HWND panel) {
    panel_ = panel;
    GetClientRect(panel, &area_);
    panelDC_ = GetDC(panel);
    memoryDC_.Reset(CreateCompatibleDC(panelDC_));
    bitmap_.Reset(CreateCompatibleBitmap(panelDC_, area_.right - area_.left, area_.bottom - area_.top));
    if (!memoryDC_) return;
    oldBitmap_ = SelectObject(memoryDC_.Get(), bitmap_.Get());
    SetBkMode(memoryDC_.Get(), TRANSPARENT);
    SetTextColor(memoryDC_.Get(), kTextColour);
    if (font_) oldFont_ = SelectObject(memoryDC_.Get(), font_.Get());
  }

  // lastTime_ is reset so the first frame's step covers the time since Start, not since
  // construction.
  void Start() {
    running_ = true;
    model_.Start(area_.right - area_.left, area_.bottom - area_.top);
    lastTime_ = Now();
  }
  void Stop() { running_ = false; }

  void DrawFrame(HDC target) {
    if (!running_ || !memoryDC_) return;
    long long now = Now();
    // With a 10 MHz counter, 160,000 ticks give 16 ms, and the model moves 16 times
    // kCreditsSpeedPerMs.
    long long elapsedMs = (now - lastTime_) * 1000 / frequency_;
    lastTime_ = now;
    float step = static_cast<float>(elapsedMs) * backlume::kCreditsSpeedPerMs;

    HDC dc = memoryDC_.Get();
    int width = model_.Width();
    int height = model_.Height();
    // Each frame starts from black, so nothing from the previous frame remains.
    PatBlt(dc, 0, 0, width, height, BLACKNESS);
    const auto& stars = model_.Stars();
    // Layers are drawn from last to first, so a star of an earlier layer covers one of a later
    // layer at the same pixel.
    for (int i = static_cast<int>(stars.size()) - 1; i >= 0; --i) {
      int grey = model_.LayerGrey(i);
      for (const backlume::Star& star : stars[i])
        SetPixel(dc, static_cast<int>(star.x), static_cast<int>(star.y), RGB(grey, grey, grey));
    }
    for (const backlume::CreditsLine& line : model_.Lines()) {
      if (line.y > static_cast<float>(height)) continue;
      RECT band = {area_.left, static_cast<int>(line.y), area_.right, static_cast<int>(line.y) + model_.lineHeight};
      std::wstring text = ToWide(line.text);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &band, DT_CENTER);
    }
    // The step is applied after drawing, so this frame shows the positions before it.
    model_.Advance(step);
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  }

  HWND Panel() const { return panel_; }

 private:
  static constexpr COLORREF kTextColour = RGB(160, 168, 248);

  long long Now() const {
    if (useCounter_) {
      LARGE_INTEGER c;
      QueryPerformanceCounter(&c);
      return c.QuadPart;
    }
    return timeGetTime();
  }

  backlume::CreditsModel model_;
  HWND panel_ = nullptr;
  HDC panelDC_ = nullptr;
  UniqueMemoryDc memoryDC_;
  UniqueBitmap bitmap_;
  UniqueFont font_;
  HGDIOBJ oldBitmap_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  RECT area_ = {};
  long long frequency_ = 1000;
  bool useCounter_ = false;
  long long lastTime_ = 0;
  bool running_ = false;

 public:
  // The memory DC must let go of our bitmap and font before they are deleted.
  void ReleaseSelections() {
    // The saved handles are cleared, so the call in WM_DESTROY followed by the destructor restores
    // them only once.
    if (!memoryDC_) return;
    if (oldFont_) SelectObject(memoryDC_.Get(), oldFont_);
    if (oldBitmap_) SelectObject(memoryDC_.Get(), oldBitmap_);
    oldFont_ = oldBitmap_ = nullptr;
  }
};

// One record for the only box that can be open; lastOpacity is -1 until SetOpacity runs.
struct AboutState {
  std::unique_ptr<CreditsScroller> scroller;
  backlume::FadeState fade;
  LONG_PTR previousExStyle = 0;
  int lastOpacity = -1;
};
AboutState g_about;

const char* const kCreditLines[] = {
    "Written by:",
    "The Backlume team at Quorvex Software",
    "",
    "",
    "Image Library:",
    "Backlume image layer",
    "(Windows Imaging Component and our own codecs)",
    "",
    "",
    "Installer:",
    "Quorvex Software",
    "",
    "",
    "String search code:",
    "Quorvex Software",
    "",
    "",
    "Networking Framework:",
    "Quorvex Software",
    "",
    "",
    "Logging class:",
    "Quorvex Software",
    "",
    "",
    "Hyperlink code:",
    "Quorvex Software",
    "",
    "",
    "Folder Browsing class:",
    "Quorvex Software",
    "",
    "",
    "Special thanks to:",
    "Our many valued customers!",
    "~~~",
    "Everyone who sent us a bug report",
    "~~~",
    "Our beta testers",
    "",
    "",
    "Copyright (C) 2026 Quorvex Software",
    "All rights reserved.",
    "www.quorvex.example",
};

// Recorded so AboutLastOpacity can report the last opacity applied.
void SetOpacity(HWND dialog, int opacity) {
  g_about.lastOpacity = opacity;
  pSetLayeredWindowAttributes(dialog, 0, static_cast<BYTE>(opacity), LWA_ALPHA);
}

void OnInit(HWND dialog) {
  aboutOpen = true;
  PostMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon()));
  g_about.lastOpacity = -1;
  // Saved so the layered style can be removed once opaque and added back for the fade-out.
  g_about.previousExStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
  if (pSetLayeredWindowAttributes) {
    SetTimer(dialog, FADE_TIMER_ID, 10, nullptr);
    backlume::StartFadeIn(g_about.fade);
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, g_about.previousExStyle | WS_EX_LAYERED | WS_EX_APPWINDOW);
    SetOpacity(dialog, 0);
  } else {
    // Without layering, the extended style is replaced rather than added to, and no fade runs.
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, WS_EX_APPWINDOW);
  }

  g_about.scroller = std::make_unique<CreditsScroller>();
  MakeHyperlink(dialog, IDC_ABOUT_LINK);
  // Windows raises intervals below its timer minimum, so frames come less often than every 1 ms;
  // DrawFrame scales the step by the real elapsed time.
  SetTimer(dialog, kCreditsTimer, 1, nullptr);

  // A negative height asks for a character height of 20 pixels; SetFont hands the font to the
  // scroller's font owner.
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
  g_about.scroller->SetFont(font);
  g_about.scroller->Attach(GetDlgItem(dialog, IDC_ABOUT_CREDITS));
  g_about.scroller->SetLineGap(0);

  g_about.scroller->AddLine("Quorvex Software Backlume");
  g_about.scroller->AddLine(std::string("Version ") + kVersionText);
  g_about.scroller->AddLine("");
  g_about.scroller->AddLine("");
  for (const char* line : kCreditLines) g_about.scroller->AddLine(line);
  g_about.scroller->Start();

  std::string caption = std::string("About Quorvex Software Backlume  v ") + kVersionText;
  SetWindowTextW(dialog, ToWide(caption).c_str());
}

void OnFadeTick(HWND dialog) {
  if (!g_about.fade.running || !pSetLayeredWindowAttributes) return;
  backlume::FadeTick tick = backlume::AdvanceFade(g_about.fade);
  SetOpacity(dialog, tick.opacity);
  if (tick.result == backlume::FadeResult::Finished) {
    KillTimer(dialog, FADE_TIMER_ID);
    EndDialog(dialog, IDOK);
  } else if (tick.result == backlume::FadeResult::Opaque) {
    // Layering off once opaque: the animated panel then draws at full speed.
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, g_about.previousExStyle | WS_EX_APPWINDOW);
    KillTimer(dialog, FADE_TIMER_ID);
  }
}

// Closing is deferred: the fade-out runs on its timer and OnFadeTick ends the dialog when it
// reports Finished.
void OnClose(HWND dialog) {
  if (!pSetLayeredWindowAttributes) {
    EndDialog(dialog, IDOK);
    return;
  }
  SetTimer(dialog, FADE_TIMER_ID, 10, nullptr);
  // Layering is added back because it was removed when the fade-in reached full opacity.
  SetWindowLongPtrW(dialog, GWL_EXSTYLE, g_about.previousExStyle | WS_EX_LAYERED | WS_EX_APPWINDOW);
  backlume::StartFadeOut(g_about.fade);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog);
      return TRUE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // A repaint of the panel also advances the animation by the time since the last frame.
      if (item->CtlID == IDC_ABOUT_CREDITS && g_about.scroller) g_about.scroller->DrawFrame(item->hDC);
      return TRUE;
    }
    case WM_TIMER:
      if (wParam == kCreditsTimer && g_about.scroller) {
        HWND panel = g_about.scroller->Panel();
        WindowDc dc(panel);
        g_about.scroller->DrawFrame(dc.Get());
      } else if (wParam == FADE_TIMER_ID) {
        OnFadeTick(dialog);
      }
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          OnClose(dialog);
          return TRUE;
        case IDC_ABOUT_LINK:
          if (HIWORD(wParam) == STN_CLICKED) ShellOpen(dialog, ToWide(kMakerWebSite));
          return TRUE;
      }
      break;
    case WM_DESTROY:
      // The scroller is freed here, so its held panel DC and GDI objects are released in
      // WM_DESTROY rather than after the box has gone.
      KillTimer(dialog, kCreditsTimer);
      KillTimer(dialog, FADE_TIMER_ID);
      if (g_about.scroller) {
        g_about.scroller->Stop();
        g_about.scroller->ReleaseSelections();
        g_about.scroller.reset();
      }
      g_about.fade.running = false;
      aboutOpen = false;
      return FALSE;
  }
  return FALSE;
}

// Set while the box exists; guards against a second box even when a caller
// forgets to check aboutOpen.
bool g_aboutRunning = false;

}  // namespace

// Modal: DialogBoxParamW returns only after EndDialog, so the flag covers the box's whole life.
void RunAboutBox(HWND owner) {
  if (g_aboutRunning) return;
  g_aboutRunning = true;
  DialogBoxParamW(UiInstance(), MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutProc, 0);
  g_aboutRunning = false;
}

// -1 when no opacity has been set since the box last opened.
int AboutLastOpacity() { return g_about.lastOpacity; }
