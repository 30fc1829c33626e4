/*
 * Runs the start-up check for an abnormal previous run. CheckPreviousRun reads the crash and
 * critical-error values from the shared settings, shows the report dialog for each case that calls
 * for one, clears both values and re-arms the crash flag. The dialog can open the old log, or ask
 * for comments and post them with the log through SendErrorReport; both its buttons store the "do
 * not ask again" tick in the registry. g_comments carries the text from the comments dialog to the
 * report.
 */
#include "diag/ErrorReport.h"

#include <memory>
#include <string>

#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "diag/ReportIds.h"
#include "net/HttpPosts.h"
#include "settings/AppSettings.h"

namespace {

constexpr int kMaxComments = 65534;
constexpr char kLogFileName[] = "qvx_bk_log.txt";

HINSTANCE g_reportInstance = nullptr;
std::string g_comments;  // what the comments dialog last read

INT_PTR CALLBACK CommentsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, IDC_REPORT_COMMENTS, EM_LIMITTEXT, kMaxComments, 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The buffer holds kMaxComments characters plus the terminator, matching the EM_LIMITTEXT
        // cap set in WM_INITDIALOG, so the whole text fits; a length of zero leaves an empty
        // string.
        std::wstring text(kMaxComments + 1, L'\0');
        int length = GetDlgItemTextW(dialog, IDC_REPORT_COMMENTS, text.data(), kMaxComments + 1);
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
        g_comments = ToUtf8(text);
        EndDialog(dialog, 1);
      }
      return TRUE;  // Escape (IDCANCEL) does nothing
  }
  return FALSE;
}

void StoreDontAskAgain(HWND dialog) {
  // The setting is the inverse of the tick: checked makes ShowErrorReport false, and the later
  // dialogs in CheckPreviousRun are skipped.
  g_settings->ShowErrorReport = IsDlgButtonChecked(dialog, IDC_DONT_ASK_AGAIN) != BST_CHECKED;
  g_settings->SaveToRegistry();
}

void SendReport(HWND dialog) {
  // The comments dialog's result is not checked; the report is sent in any case with whatever
  // g_comments holds.
  DialogBoxParamW(g_reportInstance, MAKEINTRESOURCEW(IDD_COMMENTS), dialog, CommentsProc, 0);
  auto report = std::make_unique<ErrorReport>();
  report->path = "/bugs/bk1_bug.php";
  report->host = kMakerServerHost;
  report->logPath = dataFolder + kLogFileName;
  report->appName = kAppName;
  report->appVersion = kVersionText;
  report->comments = g_comments;
  if (SendErrorReport(std::move(report))) {
    std::string thanks =
        "Thank you! We will do our best to resolve this issue.\n\nThis report is anonymous so if "
        "this problem\ncontinues and you need further support,\nplease do not hesitate to get in "
        "touch with\nour Technical Support department either via\ne-mail or through our online "
        "forums.\n\nOur web address is: ";
    thanks += kMakerWebSite;
    MessageBoxW(nullptr, ToWide(thanks).c_str(), L"Thank you!", MB_OK);
  } else {
    MessageBoxW(nullptr, L"Error reporting error!", nullptr, MB_OK);
  }
}

INT_PTR CALLBACK AbnormalShutdownProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SEE_REPORT:
          ShellOpenMaximized(dataFolder + kLogFileName);
          return TRUE;
        case IDOK:
          SendReport(dialog);
          StoreDontAskAgain(dialog);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:  // "No", Escape and the system menu's Close
          StoreDontAskAgain(dialog);
          EndDialog(dialog, 2);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

void RunAbnormalShutdownDialog() {
  DialogBoxParamW(g_reportInstance, MAKEINTRESOURCEW(IDD_ABNORMAL), nullptr, AbnormalShutdownProc, 0);
}

}  // namespace

void CheckPreviousRun(HINSTANCE instance) {
  AppSettings* settings = g_settings;
  if (!settings) return;
  g_reportInstance = instance;
  const int32_t crashFlag = settings->CrashFlag;
  const int32_t criticalError = settings->CriticalError;

  if (criticalError == 1) {
    MessageBoxW(nullptr,
                L"The application recently encountered an error while initializing.\nYou may need "
                L"to reinstall the application.\n\nIf this error continues, please contact "
                L"technical support.",
                L"Backlume", MB_OK);
    if (settings->ShowErrorReport) RunAbnormalShutdownDialog();
  } else if (criticalError == 2) {
    if (settings->ShowErrorReport) RunAbnormalShutdownDialog();
  }
  // criticalError 1 adds a message box before the dialog, 2 shows only the dialog. Both values
  // were copied above, so clearing them here does not change the check that follows.
  settings->SetCrashFlag(0);
  settings->SetCriticalError(0);

  // "Do not ask again" ticked in a first dialog holds for the second one too.
  if (crashFlag != 0 && settings->ShowErrorReport) RunAbnormalShutdownDialog();
  // Set to 1 for this run; the next call sees a non-zero CrashFlag unless it is cleared in
  // between.
  settings->SetCrashFlag(1);
}
