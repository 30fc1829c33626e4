// NetClient and the two form posts against real servers on 127.0.0.1: the
// scripted test server and tinyproxy, started by the net_servers fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "app/AppGlobals.h"
#include "base/Utf.h"
#include "net/HttpPosts.h"
#include "net/NetClient.h"

namespace {

const std::string kUpdateRequest =
    "POST /updates/bk1_update.php HTTP/1.0\n"
    "Host: 127.0.0.1\n"
    "Connection: close\n"
    "Content-type: application/x-www-form-urlencoded\n"
    "Content-Length: 12\n"
    "\n"
    "version=1.07";
const std::string kFailed =
    "Unable to connect to check for updates.\nMake sure you are connected to the internet.\n(Connection failed)";
const std::string kTimedOut =
    "Unable to connect to check for updates.\nMake sure you are connected to the internet.\n(Timed out)";

// Wine 8 reports a peer's reset as an orderly close (FD_CLOSE without an
// error) where Windows reports WSAECONNRESET. Installed on the client windows
// that exist when it is called, this puts back what Windows says.
WNDPROC g_clientWindowProc = nullptr;

// Only a clean FD_CLOSE in WM_NETSOCKET is turned into one carrying WSAECONNRESET. Every other
// message goes unchanged to the saved procedure.
LRESULT CALLBACK CloseAsReset(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NETSOCKET && WSAGETSELECTEVENT(lParam) == FD_CLOSE && WSAGETSELECTERROR(lParam) == 0)
    lParam = WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET);
  return CallWindowProcW(g_clientWindowProc, hwnd, msg, wParam, lParam);
}

// Each "netclient" window of this thread is subclassed. The check on old keeps a second call from
// saving CloseAsReset itself, which would make it call itself without end. g_clientWindowProc is
// one value shared by all subclassed windows.
void ReportClosesAsResets() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM) -> BOOL {
        // Sixteen characters hold "netclient" and its terminator; a longer class name is cut short
        // and does not match.
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (lstrcmpW(cls, L"netclient") == 0) {
          auto old = reinterpret_cast<WNDPROC>(
              SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CloseAsReset)));
          if (old != CloseAsReset) g_clientWindowProc = old;
        }
        return TRUE;
      },
      0);
}

class NetTest : public LocalServerTest {
 protected:
  // Any update check still running is stopped before the base teardown, and then no NetClient may
  // be left alive.
  void TearDown() override {
    StopUpdateCheck();
    LocalServerTest::TearDown();
    EXPECT_EQ(NetClient::LiveCount(), 0);
  }
  // Runs one update check to its end, answering its message boxes.
  // Every box must fit the screen, whatever the server sent.
  std::vector<SeenDialog> RunUpdateCheck(int answer, DWORD extraMs = 0) {
    // Atomic, because the watcher's action runs on its own thread. They are declared before the
    // watcher, so they outlive it.
    std::atomic<LONG> tallest{0};
    std::atomic<LONG> widest{0};
    DialogWatcher watcher([answer, &tallest, &widest](HWND box, const SeenDialog&) {
      RECT rect{};
      GetWindowRect(box, &rect);
      if (rect.bottom - rect.top > tallest) tallest = rect.bottom - rect.top;
      if (rect.right - rect.left > widest) widest = rect.right - rect.left;
      DialogWatcher::Click(box, answer);
    });
    // The check sets g_netClient and clears it when it ends, which is what the pump below waits
    // for.
    CheckForUpdates(nullptr);
    EXPECT_NE(g_netClient, nullptr);
    // This subclassing must follow CheckForUpdates, which creates the client window, and come
    // before pumping delivers its socket events.
    if (closesAsResets_) ReportClosesAsResets();
    EXPECT_TRUE(PumpUntil([] { return g_netClient == nullptr; }, 15000));
    // The extra pump lets a box shown after the client ends appear, and extraMs lets a test wait
    // past a timer.
    PumpFor(200 + extraMs);
    EXPECT_LE(tallest, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_LE(widest, GetSystemMetrics(SM_CXSCREEN));
    return watcher.Seen();
  }
  bool closesAsResets_ = false;
};

// State the Record callback fills for one client: events in order, all received bytes, and the
// largest single Receive.
struct Recorder {
  std::vector<int> events;
  std::string data;
  int largestRead = 0;
  std::string sendOnConnect;
  bool deleteOnConnect = false;
};

// On NET_CONNECTED with deleteOnConnect it deletes the client and returns at once, so the deleted
// client is never touched again. Receive is called once per NET_DATA event.
void Record(NetClient* client, void* userData, int event) {
  auto* r = static_cast<Recorder*>(userData);
  r->events.push_back(event);
  if (event == NET_CONNECTED && r->deleteOnConnect) {
    delete client;
    return;
  }
  if (event == NET_CONNECTED && !r->sendOnConnect.empty())
    client->Send(r->sendOnConnect.data(), static_cast<int32_t>(r->sendOnConnect.size()));
  if (event == NET_DATA) {
    NetReceived got = client->Receive();
    if (got.length > 0) r->data.append(got.data, static_cast<size_t>(got.length));
    r->largestRead = std::max(r->largestRead, got.length);
  }
}

bool Has(const std::vector<int>& events, int event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// About 20000 bytes against a 4096-byte read buffer, sent once in two pieces 150 ms apart and once
// whole with the close right behind. Either way the data must arrive complete, with no read over
// 4096, and NET_CLOSED last.
TEST_F(NetTest, ReplyLargerThanTheBufferArrivesWholeInBufferSizedReads) {
  std::string reply = "HTTP/1.0 200 OK\n\n";
  for (int i = 0; reply.size() < 20000; ++i) reply += "line " + std::to_string(i) + "\n";
  // In two pieces, and all at once with the close right behind it.
  for (const std::vector<size_t>& cuts : {std::vector<size_t>{7000}, std::vector<size_t>{}}) {
    // Cleared each round, so Last() is this round's request.
    control_->Reset();
    ASSERT_TRUE(control_->Script(reply, cuts, 150));
    Recorder r;
    r.sendOnConnect = "GET / HTTP/1.0\n\n";
    // The fourth argument is the read-buffer size that largestRead is checked against.
    NetClient client(1, Record, &r, 4096);
    ASSERT_TRUE(client.Connect("127.0.0.1", servers_.http));
    ASSERT_TRUE(PumpUntil([&] { return Has(r.events, NET_CLOSED); }, 10000));
    EXPECT_EQ(r.events.front(), NET_CONNECTED);
    EXPECT_EQ(r.events.back(), NET_CLOSED);
    EXPECT_EQ(r.data.size(), reply.size());
    EXPECT_EQ(r.data, reply);
    EXPECT_LE(r.largestRead, 4096);
    // After NET_CLOSED the client has given up its socket.
    EXPECT_EQ(client.socket, INVALID_SOCKET);
    EXPECT_EQ(control_->Last(), "GET / HTTP/1.0\n\n");
  }
}

// Nothing listens on UnusedPort, so exactly one NET_REFUSED must come; the extra 200 ms shows
// nothing follows it.
TEST_F(NetTest, RefusedConnectionGivesRefused) {
  Recorder r;
  NetClient client(1, Record, &r, 4096);
  ASSERT_TRUE(client.Connect("127.0.0.1", UnusedPort()));
  ASSERT_TRUE(PumpUntil([&] { return !r.events.empty(); }, 10000));
  PumpFor(200);
  EXPECT_EQ(r.events, std::vector<int>{NET_REFUSED});
}

TEST_F(NetTest, UnknownHostGivesNoEvent) {
  // A label longer than 63 characters fails in the resolver itself, so no
  // query ever leaves the machine.
  Recorder r;
  NetClient client(1, Record, &r, 4096);
  ASSERT_TRUE(client.Connect(std::string(70, 'q') + ".invalid", 80));
  // A null lookup marks the end of the name lookup; the 300 ms after it show that a failed lookup
  // raises no event and opens no socket.
  ASSERT_TRUE(PumpUntil([&] { return client.lookup == nullptr; }, 10000)) << "lookup never ended";
  PumpFor(300);
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(client.socket, INVALID_SOCKET);
}

TEST_F(NetTest, OutOfRangePortIsRefusedAtOnce) {
  Recorder r;
  NetClient client(1, Record, &r, 4096);
  // The low 16 bits of 65536 + port equal the live server's port, so only a range check refuses
  // this value.
  EXPECT_FALSE(client.Connect("127.0.0.1", 65536 + servers_.http));
  EXPECT_FALSE(client.Connect("127.0.0.1", -1));
}

// A socket() call failing with WSANOTINITIALISED means Winsock is not started; any other result
// counts as running.
bool SocketsRunning() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError() != WSANOTINITIALISED;
  closesocket(s);
  return true;
}

// Winsock starts with the first client and stops with the last. Each client owns a window whose
// "netclient" property points back at it, and deleting the client destroys that window.
TEST_F(NetTest, SocketsStartWithTheFirstClientAndStopWithTheLast) {
  ASSERT_EQ(NetClient::LiveCount(), 0);
  ASSERT_FALSE(SocketsRunning());
  auto* first = new NetClient(1, nullptr, nullptr, 16);
  auto* second = new NetClient(1, nullptr, nullptr, 16);
  EXPECT_EQ(NetClient::LiveCount(), 2);
  HWND firstWindow = first->window;
  EXPECT_EQ(GetPropW(firstWindow, L"netclient"), first);
  delete first;
  EXPECT_FALSE(IsWindow(firstWindow));
  EXPECT_TRUE(SocketsRunning());
  delete second;
  EXPECT_EQ(NetClient::LiveCount(), 0);
  EXPECT_FALSE(SocketsRunning());
}

// The callback deletes the client on NET_CONNECTED. No event may follow, the window must be gone
// and the live count zero. The Recorder is deleted only at the end because the callback reads it.
TEST_F(NetTest, OwnerMayDeleteTheClientInItsCallback) {
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\nhello"));
  auto* r = new Recorder;
  r->deleteOnConnect = true;
  auto* client = new NetClient(1, Record, r, 4096);
  HWND window = client->window;
  ASSERT_TRUE(client->Connect("127.0.0.1", servers_.http));
  ASSERT_TRUE(PumpUntil([&] { return !r->events.empty(); }, 10000));
  PumpFor(500);
  EXPECT_EQ(r->events, std::vector<int>{NET_CONNECTED});
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(NetClient::LiveCount(), 0);
  delete r;
}

// Registry values to set, then the expected return value, enabled flag, host and port.
struct ProxyCase {
  std::optional<DWORD> enable;
  std::optional<std::wstring> server;
  bool result;
  bool enabled;
  const char* host;
  int32_t port;
};

// Rows: disabled returns true and leaves host and port alone; enabled without a server returns
// false yet sets enabled; a missing ProxyEnable returns false with enabled false.
TEST_F(NetTest, ReadProxySettingsFromTheRegistry) {
  const ProxyCase cases[] = {
      {0, L"cache:1", true, false, "", -7},
      {1, L"ftp=a:21;http=cache:8080", true, true, "cache", 8080},
      {1, L"Cache:3128", true, true, "Cache", 3128},
      {1, L"ftp=a:21;HTTP=upper:81", true, true, "upper", 81},
      {1, L"plain.lan", true, true, "plain.lan", 80},
      {1, std::nullopt, false, true, "", -7},
      {std::nullopt, L"cache:1", false, false, "", -7},
  };
  for (const ProxyCase& c : cases) {
    proxy_.Set(c.enable, c.server);
    // Seeded with the opposite of the expected flag and a port of -7, so the checks show what
    // ReadProxySettings wrote and what it left.
    bool enabled = !c.enabled;
    std::string host;
    int32_t port = -7;
    EXPECT_EQ(ReadProxySettings(enabled, host, port), c.result);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// A scripted reply, its cut points, the button the watcher clicks, the boxes expected in order and
// the links expected to be opened.
struct ReplyCase {
  const char* name;
  std::string reply;
  std::vector<size_t> cuts;
  int answer;
  std::vector<SeenDialog> boxes;
  std::vector<std::string> opened;
};

TEST_F(NetTest, UpdateCheckAnswersEachKindOfReply) {
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  std::string notes;
  std::string notesShown;
  for (int i = 1; i <= 60; ++i) {
    notes += "Fixed problem number " + std::to_string(i) + ".\n";
    // Sixty lines; the box shows the first 29 and the ellipsis, the same cut as the default room
    // in the text tests.
    if (i == 29) notesShown = notes + "\xE2\x80\xA6";
  }
  // "in pieces" cuts the reply inside "href", "<msg>" and "</msg>". The 70000 filler bytes push
  // "late" beyond what the reply buffer keeps, so no box appears. An early answer is still shown
  // with 200000 bytes after it.
  const ReplyCase cases[] = {
      {"link and msg", ok + "<p><A Href=\"http://127.0.0.1/dl/bk108.exe\">get</a><MSG>Version 1.08 is out</msg>",
       {}, IDYES, {{"Update found!", "Version 1.08 is out"}}, {"http://127.0.0.1/dl/bk108.exe"}},
      {"link declined", ok + "<a href=\"https://127.0.0.1/dl\">", {}, IDNO,
       {{"Update found!", "An update was found!  Would you like to update now?"}}, {}},
      {"msg without closing tag", ok + "<msg>whatever", {}, IDOK,
       {{"Note", "You currently have the most recent version."}}, {}},
      {"no markers", ok + "nothing to say", {}, IDOK, {}, {}},
      {"in pieces", ok + "<a hr" + "ef=\"http://127.0.0.1/x\"><ms" + "g>split up</m" + "sg>",
       {ok.size() + 5, ok.size() + 30, ok.size() + 44}, IDYES, {{"Update found!", "split up"}},
       {"http://127.0.0.1/x"}},
      {"forged file link", ok + "<a href=\"file:///C:/windows/notepad.exe\"><msg>Get it</msg>", {},
       IDYES, {{"Note", "Get it"}}, {}},
      {"forged drive link", ok + "<a href=\"C:\\windows\\notepad.exe\">", {}, IDYES, {}, {}},
      {"notes longer than a screen", ok + "<a href=\"http://127.0.0.1/n\"><msg>" + notes + "</msg>", {}, IDNO,
       {{"Update found!", notesShown}}, {}},
      {"unbroken text wider than a screen", ok + "<msg>Download: " + std::string(300, 'x') + "</msg>", {},
       IDOK, {{"Note", "Download: " + std::string(99, 'x') + "\xE2\x80\xA6"}}, {}},
      {"marker beyond the bound", ok + std::string(70000, 'x') + "<msg>late</msg>", {}, IDOK, {}, {}},
      {"answer within the bound", ok + "<msg>early</msg>" + std::string(200000, 'x'), {}, IDOK,
       {{"Note", "early"}}, {}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    control_->Reset();
    Opened().clear();
    // The 150 ms pause between pieces is used only when the reply is cut.
    ASSERT_TRUE(control_->Script(c.reply, c.cuts, c.cuts.empty() ? 0 : 150));
    EXPECT_EQ(RunUpdateCheck(c.answer), c.boxes);
    EXPECT_EQ(Opened(), c.opened);
    // The recorded request ends in one zero byte after the body, so every expectation appends it.
    EXPECT_EQ(control_->Last(), kUpdateRequest + std::string(1, '\0'));
  }
}

TEST_F(NetTest, AnswerReceivedBeforeAResetIsShown) {
  // Makes RunUpdateCheck subclass the client, so the "reset" mode's close arrives as a reset under
  // Wine as under Windows.
  closesAsResets_ = true;
  const std::string ok = "HTTP/1.0 200 OK\r\n\r\n";
  const std::string link = ok + "<a href=\"http://127.0.0.1/dl\"><msg>Version 1.08</msg>";
  // Without a pause the reset finds the answer still waiting to be read; in
  // pieces it comes after the client has read all of it.
  const ReplyCase cases[] = {
      {"note, reset at once", ok + "<msg>Up to date</msg>", {}, IDOK, {{"Note", "Up to date"}}, {}},
      {"link in pieces, reset later", link, {ok.size() + 12}, IDYES,
       {{"Update found!", "Version 1.08"}}, {"http://127.0.0.1/dl"}},
      // Without an answer the reset is still the failure it is.
      {"nothing before the reset", "", {}, IDOK, {{"Could not connect", kFailed}}, {}},
      {"no answer in the reply", ok + "busy", {ok.size()}, IDOK, {{"Could not connect", kFailed}}, {}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    control_->Reset();
    Opened().clear();
    ASSERT_TRUE(control_->Script(c.reply, c.cuts, c.cuts.empty() ? 0 : 300, 0, "reset"));
    EXPECT_EQ(RunUpdateCheck(c.answer), c.boxes);
    EXPECT_EQ(Opened(), c.opened);
  }
}

TEST_F(NetTest, TimerDeliversNothingAfterACompletedCheck) {
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n<msg>done</msg>"));
  EXPECT_EQ(RunUpdateCheck(IDOK, 10500), (std::vector<SeenDialog>{{"Note", "done"}}));
}

TEST_F(NetTest, ThroughAProxyTheRequestLineNamesTheServer) {
  // The proxy is the recording server itself, so the bytes are the client's
  // own; the maker's port is closed, so only the proxy can have been reached.
  SetPostServerForTesting("127.0.0.1", UnusedPort());
  // The ftp entry is skipped, and the http entry points at the recording server.
  proxy_.Set(1, L"ftp=127.0.0.1:21;http=127.0.0.1:" + std::to_wstring(servers_.http));
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n"));
  EXPECT_TRUE(RunUpdateCheck(IDOK).empty());
  // Through a proxy the request line carries the absolute address; the rest, zero byte included,
  // is unchanged.
  EXPECT_EQ(control_->Last(),
            "POST http://127.0.0.1/updates/bk1_update.php HTTP/1.0\n"
            "Host: 127.0.0.1\n"
            "Connection: close\n"
            "Content-type: application/x-www-form-urlencoded\n"
            "Content-Length: 12\n"
            "\n"
            "version=1.07" +
                std::string(1, '\0'));
}

TEST_F(NetTest, UpdateCheckThroughTinyproxy) {
  SetPostServerForTesting("127.0.0.1", UnusedPort());
  proxy_.Set(1, L"127.0.0.1:" + std::to_wstring(servers_.proxy));
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\r\n\r\n<a href=\"http://127.0.0.1/new\"><msg>via proxy</msg>"));
  EXPECT_EQ(RunUpdateCheck(IDYES), (std::vector<SeenDialog>{{"Update found!", "via proxy"}}));
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://127.0.0.1/new"});
  std::string seen = control_->Last();
  // rfind with position 0 checks that the request starts with this text.
  EXPECT_EQ(seen.rfind("POST http://127.0.0.1", 0), 0u) << seen;
  EXPECT_NE(seen.find("/updates/bk1_update.php HTTP/1.0\r\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("tinyproxy"), std::string::npos) << seen;
  // The proxy's copy ends in CRLF line ends and the 12-byte body: 4 + 12 = 16 bytes, with no zero
  // byte after them.
  EXPECT_EQ(seen.substr(seen.size() - 16), "\r\n\r\nversion=1.07");
}

// No answer comes when the connection is refused, when it is never accepted, or when the server is
// silent after connecting. Each way must end in exactly one "Timed out" box after at least 9500
// ms, never the "Connection failed" one.
TEST_F(NetTest, UnansweredChecksEndInOneTimeOutMessage) {
  struct Case {
    const char* name;
    int port;
    const char* mode;
  };
  const Case cases[] = {
      {"connection refused", UnusedPort(), "close"},
      {"connection never answered", servers_.silent, "close"},
      {"server silent after connecting", servers_.http, "silent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control_->Reset();
    ASSERT_TRUE(control_->Script("", {}, 0, 0, c.mode));
    // In the first two cases the post goes elsewhere, so the scripted server only matters in the
    // third.
    SetPostServerForTesting("127.0.0.1", c.port);
    DWORD start = GetTickCount();
    // The extra 1500 ms keeps pumping past the time-out, so a second box would show.
    std::vector<SeenDialog> boxes = RunUpdateCheck(IDOK, 1500);
    EXPECT_GE(GetTickCount() - start, 9500u);
    EXPECT_EQ(boxes, (std::vector<SeenDialog>{{"Could not connect", kTimedOut}}));
  }
}

// In mode "open" the server answers but never closes, so the answer is shown only when the
// time-out ends the check.
TEST_F(NetTest, AnswerOfAServerThatKeepsTheConnectionOpenIsShownAtTheTimeOut) {
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n<msg>Up to date</msg>", {}, 0, 0, "open"));
  DWORD start = GetTickCount();
  EXPECT_EQ(RunUpdateCheck(IDOK), (std::vector<SeenDialog>{{"Note", "Up to date"}}));
  EXPECT_GE(GetTickCount() - start, 9500u);
}

// SendErrorReport takes ownership of the report.
std::unique_ptr<ErrorReport> MakeReport(const std::string& logPath, const std::string& comments) {
  auto report = std::make_unique<ErrorReport>();
  report->host = kMakerServerHost;
  report->logPath = logPath;
  report->comments = comments;
  return report;
}

// The log holds '=', '&', CRLF, blanks and '%', which the body must carry encoded. The reply's web
// link raises the solution box, and clicking Yes opens it.
TEST_F(NetTest, ErrorReportSendsTheEncodedLogAndEmptyComments) {
  std::string log = WriteTempFile("bk_net_log.txt", "start a=b&c\r\nline 2 100%\n");
  ASSERT_FALSE(log.empty());
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n<a href=\"http://127.0.0.1/fix/42\">fix</a>"));
  DialogWatcher watcher([](HWND box, const SeenDialog&) { DialogWatcher::Click(box, IDYES); });
  ASSERT_TRUE(SendErrorReport(MakeReport(log, "")));
  // The send is over when no NetClient is left.
  ASSERT_TRUE(PumpUntil([] { return NetClient::LiveCount() == 0; }, 10000));
  PumpFor(200);
  const std::string body =
      "logData=start+a%3Db%26c%0D%0Aline+2+100%25%0A&comments=&appName=Quorvex+Software+Backlume"
      "&appVersion=1.07";
  EXPECT_EQ(control_->Last(), "POST /bugs/bk1_bug.php HTTP/1.0\nHost: 127.0.0.1\nConnection: close\n"
                              "Content-type: application/x-www-form-urlencoded\nContent-Length: " +
                                  std::to_string(body.size()) + "\n\n" + body + std::string(1, '\0'));
  EXPECT_EQ(watcher.Seen(),
            (std::vector<SeenDialog>{{"There appears to be a solution!",
                                      "There appears to be a suggested solution\nto the problem that "
                                      "caused the error.\n\nWould you like to see the suggested\nsolution?"}}));
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://127.0.0.1/fix/42"});
  DeleteFileW(ToWide(log).c_str());
}

TEST_F(NetTest, SolutionLinkReceivedBeforeAResetIsOffered) {
  std::string log = WriteTempFile("bk_net_reset_log.txt", "log\n");
  ASSERT_FALSE(log.empty());
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\n<a href=\"http://127.0.0.1/fix/7\">fix</a>", {}, 0, 0,
                               "reset"));
  DialogWatcher watcher([](HWND box, const SeenDialog&) { DialogWatcher::Click(box, IDYES); });
  ASSERT_TRUE(SendErrorReport(MakeReport(log, "")));
  // Must follow SendErrorReport, which creates the client window. Only the solution box may
  // appear, with no failure box after it.
  ReportClosesAsResets();
  ASSERT_TRUE(PumpUntil([] { return NetClient::LiveCount() == 0; }, 10000));
  PumpFor(300);
  std::vector<std::string> captions;
  for (const SeenDialog& seen : watcher.Seen()) captions.push_back(seen.caption);
  EXPECT_EQ(captions, std::vector<std::string>{"There appears to be a solution!"});
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://127.0.0.1/fix/7"});
  DeleteFileW(ToWide(log).c_str());
}

// A 6 MiB log, with every 997th byte set to a letter, so a dropped or repeated block shifts the
// pattern and fails the comparison.
TEST_F(NetTest, LargeLogArrivesWholeThoughTheSocketTakesItInParts) {
  std::string text(6u << 20, 'x');
  for (size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  std::string log = WriteTempFile("bk_net_big_log.txt", text);
  // The server waits before reading, so the socket's buffers fill up.
  ASSERT_TRUE(control_->Script("HTTP/1.0 200 OK\n\nthanks", {}, 0, 1500));
  ASSERT_TRUE(SendErrorReport(MakeReport(log, "it & that")));
  ASSERT_TRUE(PumpUntil([] { return NetClient::LiveCount() == 0; }, 30000));
  std::string seen = control_->Last();
  std::string tail = "&comments=it+%26+that&appName=Quorvex+Software+Backlume&appVersion=1.07";
  ASSERT_GT(seen.size(), text.size());
  size_t bodyAt = seen.find("\n\nlogData=");
  ASSERT_NE(bodyAt, std::string::npos);
  // Ten bytes is the size of "\n\nlogData="; letters need no encoding, so the body repeats the log
  // byte for byte.
  EXPECT_EQ(seen.substr(bodyAt + 10, text.size()), text);
  EXPECT_EQ(seen.substr(bodyAt + 10 + text.size()), tail + std::string(1, '\0'));
  DeleteFileW(ToWide(log).c_str());
}

TEST_F(NetTest, UnreadableLogGivesFalseAndSendsNothing) {
  // An unreadable log makes SendErrorReport return false without creating a client; after 300 ms
  // the server has still seen no request.
  EXPECT_FALSE(SendErrorReport(MakeReport("C:\\no\\such\\folder\\qvx_bk_log.txt", "")));
  EXPECT_EQ(NetClient::LiveCount(), 0);
  PumpFor(300);
  EXPECT_EQ(control_->Count(), 0);
}

}  // namespace
