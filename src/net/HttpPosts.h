#pragma once
// The two HTTP/1.0 form posts to the maker's web server: the update check
// started by the configuration dialog and the error-report upload started by
// the abnormal-shutdown dialog. Both run on window messages of the calling
// thread (any message loop keeps them going) and talk to the user only through
// message boxes owned by the window that has the focus.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class NetClient;
using NetCallback = void (*)(NetClient* client, void* userData, int event);

struct UpdateRequest {
  std::string host;
  std::string path;
  std::string version;
  bool connected = false;
  NetCallback handler = nullptr;
  NetClient* client = nullptr;  // mirrored in g_netClient for Shutdown
};
// The one record of the running (or last) update check.
extern UpdateRequest g_updateRequest;

struct ErrorReport {
  std::string path = "/bugs/bk1_bug.php";
  std::string host;
  std::string logPath;
  std::string logText;  // filled by SendErrorReport
  std::string appName = "Quorvex Software Backlume";
  std::string appVersion = "1.07";
  std::string comments;
};

// "Check For Updates". `owner` is unused: every answer is a message box owned
// by the focus window, as the post may end after the dialog has closed.
// Returns at once; a check already running is abandoned first.
void CheckForUpdates(HWND owner = nullptr);

// Reads the whole log file and starts the upload; true when it has started.
// The report is owned by the upload from here on.
bool SendErrorReport(std::unique_ptr<ErrorReport> report);

// Shutdown: closes and deletes the update check's client (g_netClient), if
// any, and stops its time-out. Uploads still running are left alone.
void StopUpdateCheck();

// Test seams. The server override replaces the maker's host (and port 80) for
// both posts, so tests reach a server on 127.0.0.1 without touching name
// resolution. The opener replaces the shell's "open" of links and files.
void SetPostServerForTesting(const std::string& host, int32_t port);
using ShellOpenFn = void (*)(const std::string& target);
void SetShellOpenForTesting(ShellOpenFn fn);
// Opens a document or web address with the shell's default action, maximised.
void ShellOpenMaximized(const std::string& target);
