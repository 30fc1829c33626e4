// CheckPreviousRun with its two dialogs, driven from a watcher thread, on a
// scratch settings key; the upload goes to the fixture's loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "diag/ErrorReport.h"
#include "diag/ReportIds.h"
#include "net/HttpPosts.h"
#include "net/NetClient.h"
#include "net/NetTestSupport.h"
#include "settings/AppSettings.h"

namespace {

// The abnormal-shutdown dialog's texts in the form the watcher reports them, compared whole,
// including the '|' between the parts.
const char kAbnormalTexts[] =
    "Backlume detected that it was not shut down normally.\nThis is usually due to another program "
    "causing your system to shut down abnormally and it usually has nothing to do with Backlume.|"
    "However, if you have reason to believe Backlume encountered a problem itself, you can "
    "automatically send a report of this quickly and ANONYMOUSLY to Quorvex Software.|"
    "Would you like to automatically send this report?\n(Click \"See Report\" below to see what "
    "you'll be sending.)";
const char kCriticalText[] =
    "The application recently encountered an error while initializing.\nYou may need to reinstall "
    "the application.\n\nIf this error continues, please contact technical support.";

// The comments dialog is told apart from the others by its comments edit control.
bool IsCommentsDialog(HWND dialog) { return GetDlgItem(dialog, IDC_REPORT_COMMENTS) != nullptr; }

class ReportTest : public LocalServerTest {
 protected:
  // The key name includes the process id so that parallel runs do not share settings. It is
  // deleted first so that leftovers from an aborted run cannot change the flags.
  void SetUp() override {
    LocalServerTest::SetUp();
    // Stops here if the base fixture's setup already failed.
    if (HasFatalFailure()) return;
    keyPath_ = "Software\\Quorvex\\BacklumeReportTest" + std::to_string(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(keyPath_).c_str());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    dataFolder = ToUtf8(temp) + "bk_report_test\\";
    CreateDirectoryW(ToWide(dataFolder).c_str(), nullptr);
    logPath_ = dataFolder + "qvx_bk_log.txt";
    DeleteFileW(ToWide(logPath_).c_str());
  }
  void TearDown() override {
    // Waits until no NetClient is alive, so that no request is still running when the settings and
    // the server go away.
    PumpUntil([] { return NetClient::LiveCount() == 0; }, 5000);
    delete g_settings;
    g_settings = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(keyPath_).c_str());
    DeleteFileW(ToWide(logPath_).c_str());
    RemoveDirectoryW(ToWide(dataFolder).c_str());
    LocalServerTest::TearDown();
  }

  void WriteValue(const char* name, DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(keyPath_).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, ToWide(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
  }
  DWORD ReadValue(const char* name) {
    // 0xDEAD stays in place when the read fails, so a vanished value fails the comparisons instead
    // of reading as zero.
    DWORD value = 0xDEAD;
    DWORD size = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, ToWide(keyPath_).c_str(), ToWide(name).c_str(), RRF_RT_REG_DWORD,
                 nullptr, &value, &size);
    return value;
  }
  // A start-up: load the settings as left in the registry and run the check.
  void Start() {
    delete g_settings;
    g_settings = new AppSettings(keyPath_);
    // Each start rebuilds the settings from the registry, so it sees exactly what the previous
    // start left there.
    g_settings->LoadFromRegistry();
    CheckPreviousRun(GetModuleHandleW(nullptr));
  }

  std::string keyPath_;
  std::string logPath_;
};

// Keeps the captions alone, for checks on the order of dialogs rather than their texts.
std::vector<std::string> Captions(const std::vector<SeenDialog>& seen) {
  std::vector<std::string> captions;
  for (const SeenDialog& s : seen) captions.push_back(s.caption);
  return captions;
}

// Runs all sixteen combinations. CriticalError 1 shows the critical box. CriticalError 1 or 2 with
// ShowErrorReport, and CrashFlag with ShowErrorReport, each add the abnormal-shutdown dialog, so
// together they show it twice. Afterwards CrashFlag reads 1 and CriticalError 0, while
// ShowErrorReport keeps its value and nothing is uploaded.
TEST_F(ReportTest, DialogsFollowTheFlagsOfThePreviousRun) {
  for (DWORD critical : {0, 1, 2, 3}) {
    for (DWORD crash : {0, 1}) {
      for (DWORD show : {0, 1}) {
        SCOPED_TRACE("CriticalError " + std::to_string(critical) + ", CrashFlag " +
                     std::to_string(crash) + ", ShowErrorReport " + std::to_string(show));
        WriteValue("CriticalError", critical);
        WriteValue("CrashFlag", crash);
        WriteValue("ShowErrorReport", show);
        std::vector<SeenDialog> seen;
        {
          // Every dialog is cancelled, so no report is ever sent.
          DialogWatcher watcher([](HWND dialog, const SeenDialog&) { DialogWatcher::Click(dialog, IDCANCEL); });
          Start();
          seen = watcher.Seen();
        }
        std::vector<SeenDialog> expected;
        if (critical == 1) expected.push_back({"Backlume", kCriticalText});
        if ((critical == 1 || critical == 2) && show) expected.push_back({"Abnormal shutdown", kAbnormalTexts});
        if (crash && show) expected.push_back({"Abnormal shutdown", kAbnormalTexts});
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(ReadValue("CrashFlag"), 1u);
        EXPECT_EQ(ReadValue("CriticalError"), 0u);
        EXPECT_EQ(ReadValue("ShowErrorReport"), show);
        EXPECT_EQ(control_->Count(), 0);
      }
    }
  }
}

TEST_F(ReportTest, DoNotAskAgainHoldsForTheSecondDialogAndTheNextStart) {
  WriteValue("CriticalError", 1);
  WriteValue("CrashFlag", 1);
  WriteValue("ShowErrorReport", 1);
  // The critical box is accepted with OK. The abnormal-shutdown dialog is cancelled with
  // do-not-ask-again checked, which clears ShowErrorReport, so the second abnormal-shutdown dialog
  // that CrashFlag would bring is skipped.
  DialogWatcher watcher([](HWND dialog, const SeenDialog& seen) {
    if (seen.caption == "Abnormal shutdown")
      SendDlgItemMessageW(dialog, IDC_DONT_ASK_AGAIN, BM_SETCHECK, BST_CHECKED, 0);
    DialogWatcher::Click(dialog, seen.caption == "Abnormal shutdown" ? IDCANCEL : IDOK);
  });
  Start();
  EXPECT_EQ(Captions(watcher.Seen()), (std::vector<std::string>{"Backlume", "Abnormal shutdown"}));
  EXPECT_EQ(ReadValue("ShowErrorReport"), 0u);
  ASSERT_EQ(ReadValue("CrashFlag"), 1u);  // as a run that dies during start-up leaves it

  // This start sees CriticalError 0 and ShowErrorReport 0, so no new dialog appears and the count
  // stays at two.
  Start();
  EXPECT_EQ(watcher.Seen().size(), 2u);
  EXPECT_EQ(ReadValue("CrashFlag"), 1u);
  EXPECT_EQ(ReadValue("ShowErrorReport"), 0u);
}

TEST_F(ReportTest, YesSendsThePreviousLogWithTheComments) {
  // The log holds ':', '=', '&' and '%', so the body below exercises form encoding.
  const std::string log = "Backlume started.\r\nVersion: 1.07\r\nsaving a=b&c 100%\r\n";
  ASSERT_FALSE(WriteTempFile("bk_report_test\\qvx_bk_log.txt", log).empty());
  // The scripted reply contains a link; the captions checked below include the solution dialog.
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n<a href=\"http://127.0.0.1/solution\">see</a>"));
  WriteValue("CrashFlag", 1);
  WriteValue("ShowErrorReport", 1);
  bool commentsOpenAfterEscape = false;
  // Answers the abnormal-shutdown dialog with See Report twice, then Yes. The comments dialog gets
  // Escape, then text and OK. "Thank you!" gets OK, and any other dialog gets No.
  DialogWatcher watcher([&](HWND dialog, const SeenDialog& seen) {
    if (seen.caption == "Abnormal shutdown") {
      // "See Report" twice: the dialog must stay open for the "Yes" after it.
      DialogWatcher::Click(dialog, IDC_SEE_REPORT);
      DialogWatcher::Click(dialog, IDC_SEE_REPORT);
      DialogWatcher::Click(dialog, IDOK);
    } else if (IsCommentsDialog(dialog)) {
      DialogWatcher::Click(dialog, IDCANCEL);  // Escape does nothing
      Sleep(300);
      // Recorded for the check below: the comments dialog must still be open and visible after
      // Escape.
      commentsOpenAfterEscape = IsWindow(dialog) && IsWindowVisible(dialog);
      SetDlgItemTextW(dialog, IDC_REPORT_COMMENTS, L"it crashed & burned\r\nline two");
      DialogWatcher::Click(dialog, IDOK);
    } else {
      DialogWatcher::Click(dialog, seen.caption == "Thank you!" ? IDOK : IDNO);
    }
  });
  Start();
  // The upload finishes asynchronously; pumping messages lets its completion run and its dialogs
  // appear.
  ASSERT_TRUE(PumpUntil([] { return NetClient::LiveCount() == 0; }, 10000));
  PumpFor(300);

  EXPECT_TRUE(commentsOpenAfterEscape);
  EXPECT_EQ(Opened(), std::vector<std::string>(2, logPath_));
  std::vector<SeenDialog> seen = watcher.Seen();
  std::vector<std::string> captions = Captions(seen);
  std::sort(captions.begin() + 2, captions.end());  // the upload may end before or after "Thank you!"
  // The empty second caption belongs to the comments dialog.
  EXPECT_EQ(captions, (std::vector<std::string>{"Abnormal shutdown", "", "Thank you!",
                                                "There appears to be a solution!"}));
  auto thanks = std::find_if(seen.begin(), seen.end(), [](const SeenDialog& s) { return s.caption == "Thank you!"; });
  ASSERT_NE(thanks, seen.end());
  EXPECT_EQ(thanks->text,
            "Thank you! We will do our best to resolve this issue.\n\nThis report is anonymous so if "
            "this problem\ncontinues and you need further support,\nplease do not hesitate to get in "
            "touch with\nour Technical Support department either via\ne-mail or through our online "
            "forums.\n\nOur web address is: http://www.quorvex.example/");

  // Spaces become '+', CR LF becomes %0D%0A, and ':', '=', '&' and '%' are percent-escaped, in
  // both the log and the comments fields.
  const std::string body =
      "logData=Backlume+started.%0D%0AVersion%3A+1.07%0D%0Asaving+a%3Db%26c+100%25%0D%0A"
      "&comments=it+crashed+%26+burned%0D%0Aline+two&appName=Quorvex+Software+Backlume&appVersion=1.07";
  // The request as the server received it; Content-Length counts the body but not the trailing
  // NUL.
  EXPECT_EQ(control_->Last(), "POST /bugs/bk1_bug.php HTTP/1.0\nHost: 127.0.0.1\nConnection: close\n"
                              "Content-type: application/x-www-form-urlencoded\nContent-Length: " +
                                  std::to_string(body.size()) + "\n\n" + body + std::string(1, '\0'));
  // Sending a report leaves both flags as they were.
  EXPECT_EQ(ReadValue("ShowErrorReport"), 1u);
  EXPECT_EQ(ReadValue("CrashFlag"), 1u);
}

// Without a log file, Yes leads to the comments dialog and then an error box, and no connection is
// made.
TEST_F(ReportTest, YesWithoutALogSaysErrorReportingError) {
  WriteValue("CrashFlag", 1);
  DialogWatcher watcher([](HWND dialog, const SeenDialog&) { DialogWatcher::Click(dialog, IDOK); });
  Start();
  std::vector<SeenDialog> seen = watcher.Seen();
  ASSERT_EQ(Captions(seen), (std::vector<std::string>{"Abnormal shutdown", "", "Error"}));
  EXPECT_EQ(seen[2].text, "Error reporting error!");
  EXPECT_EQ(NetClient::LiveCount(), 0);
  EXPECT_EQ(control_->Count(), 0);
}

}  // namespace
