#include "ui/DialogCommon.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <versionhelpers.h>

#include <vector>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "imagelist/ImageExtensions.h"
#include "settings/AppSettings.h"
#include "ui/Dialogs.h"
#include "ui/Resource.h"

COLORREF pendingColor = 0;
CHOOSECOLORW g_chooseColor = {};
OPENFILENAMEW g_addFilesLegacyDialog = {};
OPENFILENAMEW g_addFilesDialog = {};
OPENFILENAMEW g_loadListDialog = {};
OPENFILENAMEW g_saveListDialog = {};

namespace {

COLORREF g_customColors[16] = {};
wchar_t g_sharedName[kSharedNameChars] = {};
wchar_t g_addFilesName[kSharedNameChars] = {};
std::wstring g_initialFolder;
// Buffers MultiSelectHook grew, one per add-files record; they stay with
// their record for the rest of the run.
std::vector<wchar_t> g_grownLegacy;
std::vector<wchar_t> g_grownWide;

// Built by PrepareFileDialogs from the picture types the system decodes; the
// dialog records point into it for the rest of the run.
std::wstring g_imageFilter;
const wchar_t kLoadFilter[] = L"All files (*.*)\0*.*\0Image playlist\0*.pls\0";
const wchar_t kSaveFilter[] = L"Image playlist (*.pls)\0*.pls\0";

constexpr DWORD kAddFilesFlags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                                 OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
constexpr DWORD kListFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

void PrepareRecord(OPENFILENAMEW& ofn, const wchar_t* title, const wchar_t* filter, DWORD flags, wchar_t* buffer) {
  ofn = {};
  // The size without the Windows 2000 extension fields, as the records have
  // always been declared.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  ofn.hwndOwner = g_trayWindow;
  ofn.hInstance = UiInstance();
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kSharedNameChars;
  ofn.lpstrInitialDir = g_initialFolder.empty() ? nullptr : g_initialFolder.c_str();
  ofn.lpstrTitle = title;
  ofn.Flags = flags;
}

UniqueHook g_keyHook;
HWND g_keyHookTarget = nullptr;

UiShellOpenFn g_shellOpenOverride = nullptr;

std::wstring SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) || !path[0]) return {};
  return path;
}

}  // namespace

HINSTANCE UiInstance() { return g_instance ? g_instance : GetModuleHandleW(nullptr); }

HICON ProgramIcon() {
  // LoadIcon's icons are shared and never destroyed.
  return LoadIconW(UiInstance(), MAKEINTRESOURCEW(IDI_BACKLUME));
}

int MessageBoxUtf8(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxW(owner, ToWide(text).c_str(), caption.empty() ? nullptr : ToWide(caption).c_str(), type);
}

void PrepareFileDialogs() {
  BL_LOG(LOG_INFO, "Initializing dialog structures.");
  g_chooseColor = {};
  g_chooseColor.lStructSize = sizeof(g_chooseColor);
  g_chooseColor.hwndOwner = g_trayWindow;
  g_chooseColor.rgbResult = g_settings ? g_settings->backgroundColor : 0;
  g_chooseColor.lpCustColors = g_customColors;
  g_chooseColor.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;

  g_initialFolder = SpecialFolder(CSIDL_MYPICTURES);
  if (g_initialFolder.empty()) g_initialFolder = SpecialFolder(CSIDL_PERSONAL);

  DWORD addFlags = kAddFilesFlags;
  if (oldFileDialogs) addFlags &= ~static_cast<DWORD>(OFN_ENABLESIZING);
  g_sharedName[0] = 0;
  g_addFilesName[0] = 0;
  g_imageFilter.clear();
  for (const auto& [label, patterns] : ImageOpenFilter())
    g_imageFilter += ToWide(label) + L'\0' + ToWide(patterns) + L'\0';
  PrepareRecord(g_addFilesLegacyDialog, L"Select image(s)", g_imageFilter.c_str(), addFlags, g_sharedName);
  PrepareRecord(g_addFilesDialog, L"Select image(s)", g_imageFilter.c_str(), addFlags, g_addFilesName);
  for (OPENFILENAMEW* ofn : {&g_addFilesLegacyDialog, &g_addFilesDialog}) {
    ofn->lpfnHook = MultiSelectHook;
    ofn->lCustData = reinterpret_cast<LPARAM>(ofn);
  }
  PrepareRecord(g_loadListDialog, L"Select an image list", kLoadFilter, kListFlags, g_sharedName);
  // A save dialog must accept names that do not exist yet; the overwrite
  // question is asked by the caller.
  PrepareRecord(g_saveListDialog, L"Save image list", kSaveFilter, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, g_sharedName);
}

OPENFILENAMEW& AddFilesDialogRecord() { return isWin2kOrLater ? g_addFilesDialog : g_addFilesLegacyDialog; }

UINT_PTR CALLBACK MultiSelectHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // hwnd is the hook's child dialog; the open dialog itself is its parent.
  HWND openDialog = GetParent(hwnd);
  switch (msg) {
    case WM_INITDIALOG:
      if (!SetPropW(openDialog, L"OFN", reinterpret_cast<HANDLE>(lParam)))
        MessageBoxW(nullptr, L"SET PRop Failed", L"ERROR", MB_OK);
      break;
    case WM_NOTIFY: {
      auto* notify = reinterpret_cast<OFNOTIFYW*>(lParam);
      if (notify->hdr.code != CDN_SELCHANGE) break;
      LRESULT specLength = SendMessageW(openDialog, CDM_GETSPEC, 0, 0);
      if (specLength < 0) specLength = 0;
      DWORD needed = static_cast<DWORD>(specLength) + MAX_PATH;
      auto* ofn = reinterpret_cast<OPENFILENAMEW*>(GetPropW(openDialog, L"OFN"));
      if (!ofn || ofn->nMaxFile >= needed) break;
      std::vector<wchar_t>& grown = (ofn == &g_addFilesLegacyDialog) ? g_grownLegacy : g_grownWide;
      try {
        std::vector<wchar_t> fresh(needed, L'\0');
        grown.swap(fresh);
      } catch (...) {
        break;  // keep the buffer the record has
      }
      ofn->lpstrFile = grown.data();
      ofn->nMaxFile = needed;
      break;
    }
    case WM_DESTROY:
      RemovePropW(openDialog, L"OFN");
      break;
  }
  return 0;
}

LRESULT CALLBACK KeyForwardHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0 && g_keyHookTarget && GetForegroundWindow() == g_keyHookTarget) {
    UINT msg = (static_cast<DWORD>(lParam) & 0x80000000u) ? WM_KEYUP : WM_KEYDOWN;
    SendMessageW(g_keyHookTarget, msg, wParam, lParam);
  }
  return CallNextHookEx(g_keyHook.Get(), code, wParam, lParam);
}

void InstallKeyForwardHook(HWND target) {
  // One hook per process: a second installation replaces the first rather
  // than leaving it behind unreachable.
  RemoveKeyForwardHook();
  g_keyHook.Reset(SetWindowsHookExW(WH_KEYBOARD, KeyForwardHook, nullptr, GetCurrentThreadId()));
  g_keyHookTarget = target;
}

void RemoveKeyForwardHook() {
  g_keyHook.Reset();
  g_keyHookTarget = nullptr;
}

HWND KeyForwardTarget() { return g_keyHook ? g_keyHookTarget : nullptr; }

bool DialogFade::Available() { return pSetLayeredWindowAttributes != nullptr; }

void DialogFade::Apply(HWND dialog, int opacity) {
  lastOpacity = opacity;
  if (pSetLayeredWindowAttributes) pSetLayeredWindowAttributes(dialog, 0, static_cast<BYTE>(opacity), LWA_ALPHA);
}

void DialogFade::StartIn(HWND dialog, LONG_PTR exStyle) {
  backlume::StartFadeIn(state);
  SetTimer(dialog, FADE_TIMER_ID, 10, nullptr);
  SetWindowLongPtrW(dialog, GWL_EXSTYLE, exStyle);
  Apply(dialog, 0);
}

void DialogFade::StartOut(HWND dialog) {
  backlume::StartFadeOut(state);
  SetTimer(dialog, FADE_TIMER_ID, 10, nullptr);
}

bool DialogFade::OnTimer(HWND dialog, INT_PTR endResult) {
  if (!state.running) return false;
  backlume::FadeTick tick = backlume::AdvanceFade(state);
  Apply(dialog, tick.opacity);
  switch (tick.result) {
    case backlume::FadeResult::Continue:
      return false;
    case backlume::FadeResult::Opaque:
      KillTimer(dialog, FADE_TIMER_ID);
      return false;
    case backlume::FadeResult::Finished:
      KillTimer(dialog, FADE_TIMER_ID);
      EndDialog(dialog, endResult);
      return true;
  }
  return false;
}

void CloseWithFade(HWND dialog, DialogFade& fade, INT_PTR result) {
  if (DialogFade::Available()) {
    // Make sure the layered style is there even if the fade-in never ran.
    LONG_PTR ex = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(dialog, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    fade.StartOut(dialog);
  } else {
    EndDialog(dialog, result);
  }
}

void SetUiShellOpenForTesting(UiShellOpenFn fn) { g_shellOpenOverride = fn; }

void ShellOpen(HWND owner, const std::wstring& target) {
  if (g_shellOpenOverride) {
    g_shellOpenOverride(owner, target);
    return;
  }
  ShellExecuteW(owner, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

namespace {

const wchar_t* HelpAnchor(unsigned context) {
  switch (context) {
    case 3:
      return L"#image-selection";
    case 4:
      return L"#configuration";
    default:
      return L"#contents";
  }
}

std::wstring HelpPagePath() {
  std::string folder = programFolder;
  if (folder.empty()) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    folder = FolderOfPath(ToUtf8(module));
  }
  return ToWide(folder + "Backlume.html");
}

// WinHelp is gone from Windows 10 on (a stub only explains that); before
// that it exists or can be installed, and answers false when it cannot run.
bool TryWinHelp(HWND owner, unsigned context) {
  if (helpPath.empty() || !PathExists(helpPath) || IsWindows10OrGreater()) return false;
  std::wstring file = ToWide(helpPath);
  if (context == 0) return WinHelpW(owner, file.c_str(), HELP_CONTENTS, 0) != FALSE;
  return WinHelpW(owner, file.c_str(), HELP_CONTEXT, context) != FALSE;
}

}  // namespace

std::wstring HelpPageTarget(unsigned context) {
  // A URL keeps the anchor, which a plain file path would lose.
  wchar_t url[2048] = {};
  DWORD size = ARRAYSIZE(url);
  std::wstring path = HelpPagePath();
  if (FAILED(UrlCreateFromPathW(path.c_str(), url, &size, 0))) return path;
  return std::wstring(url) + HelpAnchor(context);
}

void ShowHelp(HWND owner, unsigned context) {
  if (TryWinHelp(owner, context)) return;
  std::wstring target = HelpPageTarget(context);
  if (g_shellOpenOverride) {
    g_shellOpenOverride(owner, target);
    return;
  }
  // ShellExecute of a file: URL may drop the anchor with some browsers'
  // registrations; handing the URL to the .html handler keeps it.
  wchar_t exe[MAX_PATH] = {};
  DWORD exeSize = ARRAYSIZE(exe);
  if (SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L".html", L"open", exe, &exeSize)) && exe[0]) {
    std::wstring args = L"\"" + target + L"\"";
    if (reinterpret_cast<INT_PTR>(ShellExecuteW(owner, nullptr, exe, args.c_str(), nullptr, SW_SHOWMAXIMIZED)) > 32)
      return;
  }
  ShellExecuteW(owner, nullptr, HelpPagePath().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
