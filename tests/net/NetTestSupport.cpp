/*
 * Helpers for the network tests. They read the ports of the local test servers from a file that a
 * fixture writes, and they talk to a control port in one-line commands to script replies and query
 * requests. They pump the UI thread's messages until a condition holds, and they watch that thread
 * for dialogs from a second thread. They also save and restore the proxy registry values.
 * LocalServerTest ties these together for each test: it loads the ports, resets the control
 * server, sets the proxy values, and routes posts and shell opens to the test.
 */
#include "NetTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Utf.h"
#include "net/HttpPosts.h"

namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The test holds Windows Sockets only for the span of one helper call, so the
// client's own start/stop stays observable.
struct SocketsScope {
  SocketsScope() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~SocketsScope() { WSACleanup(); }
};

// Text longer than 4095 characters is cut off, because the buffer keeps room for the terminating
// null.
std::string WindowText(HWND hwnd) {
  wchar_t text[4096] = {};
  GetWindowTextW(hwnd, text, 4096);
  return ToUtf8(text);
}

// Joins the text of every non-icon static with '|', skipping empty ones: two statics "Error" and
// "Try again" give "Error|Try again".
BOOL CALLBACK CollectStatics(HWND child, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  // A message box's icon is a static too, without text worth reading.
  if (lstrcmpiW(cls, L"Static") == 0 && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    std::string text = WindowText(child);
    if (!text.empty()) {
      auto* out = reinterpret_cast<std::string*>(param);
      if (!out->empty()) *out += "|";
      *out += text;
    }
  }
  return TRUE;
}

}  // namespace

// "Z:" is Wine's drive for the Unix root, so the Unix build path opens as is. Lines without '='
// are skipped, and unknown names are ignored. A repeated name keeps its last value. atoi turns a
// non-number into 0, which makes the result false, since all four ports must be nonzero.
bool LoadTestServers(TestServers& out) {
  std::ifstream in(std::string("Z:") + BACKLUME_BINARY_DIR + "/tests/net/servers/servers.env");
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    int value = std::atoi(line.c_str() + eq + 1);
    std::string name = line.substr(0, eq);
    if (name == "http") out.http = value;
    if (name == "control") out.control = value;
    if (name == "silent") out.silent = value;
    if (name == "proxy") out.proxy = value;
  }
  return out.http && out.control && out.silent && out.proxy;
}

// The address keeps port 0, so bind lets the system choose a free loopback port, and getsockname
// reads it back. The socket is closed before returning, so the port is only likely to still be
// free.
int UnusedPort() {
  SocketsScope sockets;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int length = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
  closesocket(s);
  return ntohs(addr.sin_port);
}

// Sends one newline-ended line and reads until the server closes the connection. A failed connect
// returns an empty answer.
std::string ServerControl::Call(const std::string& line) {
  SocketsScope sockets;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port_));
  std::string answer;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string out = line + "\n";
    send(s, out.data(), static_cast<int>(out.size()), 0);
    char buffer[65536];
    int n;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  closesocket(s);
  return answer;
}

// Hex-encodes the reply so it fits in one space-separated line: "A\n" becomes "410a". Cuts {3, 10}
// become "3,10". An empty reply or empty cut list is sent as "-". Success means the answer is
// exactly "OK\n".
bool ServerControl::Script(const std::string& reply, const std::vector<size_t>& cuts,
                           int pieceDelayMs, int readDelayMs, const char* mode) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : reply) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  std::string cutList;
  for (size_t cut : cuts) cutList += (cutList.empty() ? "" : ",") + std::to_string(cut);
  return Call("SCRIPT " + (hex.empty() ? "-" : hex) + " " + (cutList.empty() ? "-" : cutList) + " " +
              std::to_string(pieceDelayMs) + " " + std::to_string(readDelayMs) + " " + mode) == "OK\n";
}

int ServerControl::Count() { return std::atoi(Call("COUNT").c_str()); }

// Drops the first line of the answer: "1\nbody" gives "body". With no newline at all, the result
// is empty.
std::string ServerControl::Last() {
  std::string answer = Call("LAST");
  size_t nl = answer.find('\n');
  return nl == std::string::npos ? std::string() : answer.substr(nl + 1);
}

void ServerControl::Reset() { Call("RESET"); }

// The queue is drained before done() is checked, so the condition sees what the dispatched
// messages did. The unsigned tick difference stays right across a tick wraparound. Each wait lasts
// up to 20 ms, or less if input arrives.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// The watcher thread starts at once and scans the windows of the thread that constructed it.
DialogWatcher::DialogWatcher(Action act)
    : act_(std::move(act)), uiThread_(GetCurrentThreadId()), thread_([this] { Run(); }) {}

// Run checks stop_ about every 20 ms, so the join waits at most one pass plus any act_ call in
// progress.
DialogWatcher::~DialogWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<SeenDialog> DialogWatcher::Seen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

// Posting returns without waiting for the UI thread, which may be busy inside the dialog's own
// loop.
void DialogWatcher::Click(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void DialogWatcher::Run() {
  while (!stop_) {
    std::vector<HWND> windows;
    EnumThreadWindows(
        uiThread_,
        [](HWND hwnd, LPARAM param) -> BOOL {
          wchar_t cls[16] = {};
          GetClassNameW(hwnd, cls, 16);
          if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(hwnd))
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    // Handles of destroyed dialogs are forgotten, so a later dialog that reuses a handle is still
    // reported.
    for (auto it = handled_.begin(); it != handled_.end();) {
      it = IsWindow(*it) ? std::next(it) : handled_.erase(it);
    }
    for (HWND hwnd : windows) {
      if (handled_.count(hwnd)) continue;
      handled_.insert(hwnd);
      SeenDialog seen;
      seen.caption = WindowText(hwnd);
      EnumChildWindows(hwnd, CollectStatics, reinterpret_cast<LPARAM>(&seen.text));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(seen);
      }
      // act_ runs after the lock is released, so it may call Seen().
      if (act_) act_(hwnd, seen);
    }
    Sleep(20);
  }
}

// Creates the key if it is missing, and records both values before any Set changes them.
ProxySettingsScope::ProxySettingsScope() {
  RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                  &key_, nullptr);
  enable_ = Save(L"ProxyEnable");
  server_ = Save(L"ProxyServer");
}

ProxySettingsScope::~ProxySettingsScope() {
  Restore(L"ProxyEnable", enable_);
  Restore(L"ProxyServer", server_);
  RegCloseKey(key_);
}

// The first query reads the type and size, and the second reads the data. A value that is absent
// is saved as not present, so Restore deletes it.
ProxySettingsScope::Saved ProxySettingsScope::Save(const wchar_t* name) {
  Saved saved;
  DWORD size = 0;
  if (RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
    saved.present = true;
    saved.data.resize(size);
    RegQueryValueExW(key_, name, nullptr, &saved.type, saved.data.data(), &size);
  }
  return saved;
}

void ProxySettingsScope::Restore(const wchar_t* name, const Saved& saved) {
  if (saved.present) {
    RegSetValueExW(key_, name, 0, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
  } else {
    RegDeleteValueW(key_, name);
  }
}

void ProxySettingsScope::Set(std::optional<DWORD> enable, std::optional<std::wstring> server) {
  if (enable) {
    RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*enable),
                   sizeof(DWORD));
  } else {
    RegDeleteValueW(key_, L"ProxyEnable");
  }
  if (server) {
    // The size counts the terminating null: "abc" is 4 wide characters, which is 8 bytes.
    RegSetValueExW(key_, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server->c_str()),
                   static_cast<DWORD>((server->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key_, L"ProxyServer");
  }
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  std::string path = ToUtf8(dir) + name;
  FILE* f = _wfopen(ToWide(path).c_str(), L"wb");
  if (!f) return std::string();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// Resets the control server before each test, so counts and scripted replies from earlier tests do
// not leak in.
void LocalServerTest::SetUp() {
  ASSERT_TRUE(LoadTestServers(servers_)) << "the net_servers fixture did not run";
  control_ = std::make_unique<ServerControl>(servers_.control);
  control_->Reset();
  proxy_.Set(0, std::nullopt);
  SetPostServerForTesting("127.0.0.1", servers_.http);
  SetShellOpenForTesting([](const std::string& target) { Opened().push_back(target); });
  Opened().clear();
}

void LocalServerTest::TearDown() {
  SetPostServerForTesting("", 80);
  SetShellOpenForTesting(nullptr);
}

// A function-local static, so the capture-less lambda passed in SetUp can reach it.
std::vector<std::string>& LocalServerTest::Opened() {
  static std::vector<std::string> opened;
  return opened;
}

