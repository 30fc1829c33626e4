#include "net/HttpPosts.h"

#include <shellapi.h>

#include "app/AppGlobals.h"
#include "base/FileUtil.h"
#include "base/Utf.h"
#include "net/NetClient.h"
#include "net/NetText.h"

UpdateRequest g_updateRequest;

namespace {

constexpr int32_t kReceiveBufferSize = 0x4000;
constexpr UINT kUpdateTimeoutMs = 10000;

std::string g_overrideHost;
int32_t g_overridePort = 80;
ShellOpenFn g_shellOpen = nullptr;

bool g_updateUseProxy = false;
bool g_updateDone = true;
UINT_PTR g_updateTimer = 0;
ReplyBuffer g_updateReply;

struct Upload {
  std::unique_ptr<ErrorReport> report;
  NetClient* client = nullptr;
  bool useProxy = false;
  bool done = false;
  ReplyBuffer reply;
};

std::string ServerHost(const std::string& host) {
  return g_overrideHost.empty() ? host : g_overrideHost;
}

int MessageBoxUtf8(HWND owner, const std::string& text, const char* caption, UINT type) {
  return MessageBoxW(owner, ToWide(text).c_str(), caption ? ToWide(caption).c_str() : nullptr, type);
}

// Step shared by both posts: proxy, client, connect. Null when the client
// could not be made (already reported to the user).
NetClient* StartPost(NetCallback handler, void* userData, const std::string& host, bool& useProxy,
                     const char* exceptionText, const char* exceptionCaption) {
  bool enabled = false;
  std::string proxyHost;
  int32_t proxyPort = 0;
  useProxy = ReadProxySettings(enabled, proxyHost, proxyPort) && enabled;
  NetClient* client = nullptr;
  try {
    client = new NetClient(1, handler, userData, kReceiveBufferSize);
  } catch (...) {
    MessageBoxUtf8(GetFocus(), exceptionText, exceptionCaption, MB_OK);
    return nullptr;
  }
  if (useProxy) {
    client->Connect(proxyHost, proxyPort);
  } else {
    client->Connect(host, g_overrideHost.empty() ? 80 : g_overridePort);
  }
  return client;
}

void SendText(NetClient* client, const std::string& text) {
  // The zero byte that ends the text goes along; Content-Length leaves it out.
  client->Send(text.c_str(), static_cast<int32_t>(text.size() + 1));
}

// Takes what is still waiting on the socket. A server may reset the
// connection right after its answer (one that closes with the request's
// trailing zero byte unread does), and the failure is reported before the
// answer has been read.
void ReadWaiting(NetClient* client, ReplyBuffer& reply) {
  while (!reply.Full()) {
    NetReceived got = client->Receive();
    if (got.length <= 0) break;
    reply.Append(got.data, static_cast<size_t>(got.length));
  }
}

void KillUpdateTimer() {
  if (g_updateTimer) {
    KillTimer(nullptr, g_updateTimer);
    g_updateTimer = 0;
  }
}

void EndUpdateCheck(NetClient* client) {
  KillUpdateTimer();
  delete client;
  if (g_updateRequest.client == client) g_updateRequest.client = nullptr;
  if (g_netClient == client) g_netClient = nullptr;
  g_updateRequest.connected = false;
  g_updateDone = true;
}

void ShowUpdateAnswer(const std::string& reply) {
  UpdateReplyAction action = DecideUpdateReply(reply);
  // A message box grows with its text and would run off the screen, its
  // buttons with it.
  action.text = CutForMessageBox(action.text);
  switch (action.answer) {
    case UpdateAnswer::kAskToUpdate:
      if (MessageBoxUtf8(GetFocus(), action.text, "Update found!", MB_YESNO) == IDYES)
        ShellOpenMaximized(action.link);
      break;
    case UpdateAnswer::kNote:
      MessageBoxUtf8(GetFocus(), action.text, "Note", MB_OK | MB_ICONINFORMATION);
      break;
    case UpdateAnswer::kNothing:
      break;
  }
}

void UpdateHandler(NetClient* client, void* userData, int event) {
  auto* request = static_cast<UpdateRequest*>(userData);
  switch (event) {
    case NET_CONNECTED:
      request->connected = true;
      SendText(client, BuildFormPost(request->host, request->path, g_updateUseProxy,
                                     UpdateCheckBody(request->version)));
      break;
    case NET_DATA: {
      if (g_updateDone) break;
      NetReceived got = client->Receive();
      if (got.length > 0 && !g_updateReply.Append(got.data, static_cast<size_t>(got.length))) {
        // Enough of the reply: the rest is ignored.
        std::string reply = g_updateReply.Text();
        EndUpdateCheck(client);
        ShowUpdateAnswer(reply);
      }
      break;
    }
    case NET_CLOSED: {
      if (g_updateDone) break;
      std::string reply = g_updateReply.Text();
      EndUpdateCheck(client);
      ShowUpdateAnswer(reply);
      break;
    }
    case NET_FAILED:
    case NET_TIMEDOUT: {
      if (g_updateDone) break;
      ReadWaiting(client, g_updateReply);
      std::string reply = g_updateReply.Text();
      EndUpdateCheck(client);
      // An answer that arrived before the failure is the answer; a failure
      // with nothing to show is still said as one.
      if (DecideUpdateReply(reply).answer != UpdateAnswer::kNothing) {
        ShowUpdateAnswer(reply);
        break;
      }
      MessageBoxUtf8(GetFocus(),
                     event == NET_FAILED
                         ? "Unable to connect to check for updates.\nMake sure you are connected to "
                           "the internet.\n(Connection failed)"
                         : "Unable to connect to check for updates.\nMake sure you are connected to "
                           "the internet.\n(Timed out)",
                     "Could not connect", MB_OK);
      break;
    }
    default:  // NET_REFUSED: the time-out reports it
      break;
  }
}

void CALLBACK UpdateTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (id != g_updateTimer) return;
  g_updateTimer = 0;
  NetClient* client = g_updateRequest.client;
  // Shutdown may have deleted the client through g_netClient meanwhile.
  if (g_updateDone || !client || client != g_netClient) return;
  if (g_updateRequest.connected && !g_updateReply.Text().empty()) {
    // A server that answered but keeps the connection open: take the answer.
    std::string reply = g_updateReply.Text();
    EndUpdateCheck(client);
    ShowUpdateAnswer(reply);
    return;
  }
  g_updateRequest.handler(client, &g_updateRequest, NET_TIMEDOUT);
}

void EndUpload(Upload* upload) {
  delete upload->client;
  upload->client = nullptr;
  upload->done = true;
}

// Releases the upload, then asks about the reply's solution link, if any.
void EndUploadAndOfferSolution(Upload* upload) {
  std::unique_ptr<Upload> owned(upload);
  EndUpload(upload);
  upload->report.reset();
  std::string link = SolutionLink(upload->reply.Text());
  if (!link.empty() &&
      MessageBoxUtf8(GetFocus(), kSolutionQuestion, "There appears to be a solution!", MB_YESNO) == IDYES)
    ShellOpenMaximized(link);
}

void UploadHandler(NetClient* client, void* userData, int event) {
  auto* upload = static_cast<Upload*>(userData);
  if (upload->done) return;
  switch (event) {
    case NET_CONNECTED: {
      const ErrorReport& r = *upload->report;
      SendText(client, BuildFormPost(r.host, r.path, upload->useProxy,
                                     ErrorReportBody(r.logText, r.comments, r.appName, r.appVersion)));
      break;
    }
    case NET_DATA: {
      NetReceived got = client->Receive();
      if (got.length <= 0 || upload->reply.Append(got.data, static_cast<size_t>(got.length))) break;
      // Enough of the reply: the upload ends here.
      EndUploadAndOfferSolution(upload);
      break;
    }
    case NET_REFUSED:
    case NET_FAILED:
    case NET_TIMEDOUT:
      // A failed upload stays silent, but a solution the server sent before
      // the failure is still offered.
      ReadWaiting(client, upload->reply);
      EndUploadAndOfferSolution(upload);
      break;
    case NET_CLOSED:
      EndUploadAndOfferSolution(upload);
      break;
    default:
      break;
  }
}

}  // namespace

void CheckForUpdates(HWND) {
  StopUpdateCheck();
  g_updateRequest.host = ServerHost(kMakerServerHost);
  g_updateRequest.path = "/updates/bk1_update.php";
  g_updateRequest.version = kVersionText;
  g_updateRequest.connected = false;
  g_updateRequest.handler = UpdateHandler;
  g_updateReply = ReplyBuffer();
  g_updateDone = false;
  NetClient* client = StartPost(UpdateHandler, &g_updateRequest, g_updateRequest.host, g_updateUseProxy,
                                "UPDATE CLIENT EXCEPTION!", "UpdateClient");
  g_updateRequest.client = client;
  g_netClient = client;
  if (!client) {
    g_updateDone = true;
    return;
  }
  g_updateTimer = SetTimer(nullptr, 0, kUpdateTimeoutMs, UpdateTimerProc);
}

void StopUpdateCheck() {
  KillUpdateTimer();
  NetClient* client = g_updateRequest.client;
  if (client && client == g_netClient) {
    client->Close();
    delete client;
    g_netClient = nullptr;
  }
  g_updateRequest.client = nullptr;
  g_updateRequest.connected = false;
  g_updateDone = true;
}

bool SendErrorReport(std::unique_ptr<ErrorReport> report) {
  if (!report) return false;
  std::string logText;
  if (!ReadWholeFile(report->logPath, logText)) return false;
  report->logText = std::move(logText);
  report->host = ServerHost(report->host);

  auto upload = std::make_unique<Upload>();
  upload->report = std::move(report);
  NetClient* client = StartPost(UploadHandler, upload.get(), upload->report->host, upload->useProxy,
                                "BUG REPORT CLIENT EXCEPTION!", "BugReportClient");
  if (!client) return false;
  upload->client = client;
  upload.release();  // the handler frees it when the upload ends
  return true;
}

void SetPostServerForTesting(const std::string& host, int32_t port) {
  g_overrideHost = host;
  g_overridePort = port;
}

void SetShellOpenForTesting(ShellOpenFn fn) { g_shellOpen = fn; }

void ShellOpenMaximized(const std::string& target) {
  if (g_shellOpen) {
    g_shellOpen(target);
    return;
  }
  ShellExecuteW(nullptr, nullptr, ToWide(target).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
