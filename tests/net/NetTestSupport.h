#pragma once
// Helpers for the network and error-report tests under Wine: the ports of the
// fixture's servers (tests/net/servers.sh), the test server's control
// commands, a message pump, a watcher that answers dialogs and message boxes
// from its own thread, and scratch Internet Settings proxy values.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct TestServers {
  int http = 0;     // scripted HTTP/1.0 server
  int control = 0;  // its control port
  int silent = 0;   // a listener that never answers a connection attempt
  int proxy = 0;    // tinyproxy, forwarding to `http`
};
bool LoadTestServers(TestServers& out);

// A loopback port that nothing listens on (bound, then released).
int UnusedPort();

class ServerControl {
 public:
  explicit ServerControl(int port) : port_(port) {}
  // Scripts the answer to every following request. `cuts` splits the reply
  // into pieces sent `pieceDelayMs` apart; mode "close", "open", "silent" or
  // "reset" (the answer, then, `pieceDelayMs` later, a reset instead of an
  // orderly close).
  bool Script(const std::string& reply, const std::vector<size_t>& cuts = {}, int pieceDelayMs = 0,
              int readDelayMs = 0, const char* mode = "close");
  int Count();
  std::string Last();  // the last request, byte for byte
  void Reset();

 private:
  std::string Call(const std::string& line);
  int port_;
};

// Dispatches this thread's messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpFor(DWORD ms);

struct SeenDialog {
  std::string caption;
  std::string text;  // the texts of its static controls, joined by "|"
  bool operator==(const SeenDialog& o) const { return caption == o.caption && text == o.text; }
};
inline void PrintTo(const SeenDialog& d, std::ostream* os) { *os << "[" << d.caption << "] " << d.text; }

// Watches the top-level dialogs (message boxes too) of the thread that
// creates it, records each one as it appears and lets `act` answer it.
class DialogWatcher {
 public:
  using Action = std::function<void(HWND dialog, const SeenDialog& seen)>;
  explicit DialogWatcher(Action act);
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;
  std::vector<SeenDialog> Seen();

  static void Click(HWND dialog, int id);

 private:
  void Run();
  Action act_;
  DWORD uiThread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenDialog> seen_;
  std::set<HWND> handled_;
  std::thread thread_;
};

// Scratch values of ProxyEnable / ProxyServer under the user's Internet
// Settings key; the values found are put back on destruction.
class ProxySettingsScope {
 public:
  ProxySettingsScope();
  ~ProxySettingsScope();
  ProxySettingsScope(const ProxySettingsScope&) = delete;
  ProxySettingsScope& operator=(const ProxySettingsScope&) = delete;
  // nullopt deletes the value.
  void Set(std::optional<DWORD> enable, std::optional<std::wstring> server);

 private:
  struct Saved {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  Saved Save(const wchar_t* name);
  void Restore(const wchar_t* name, const Saved& saved);
  HKEY key_ = nullptr;
  Saved enable_, server_;
};

std::string WriteTempFile(const std::string& name, const std::string& bytes);

// Base of the tests against the fixture's servers: posts go to the local
// HTTP server, no proxy is configured, and links the code under test would
// open are recorded in Opened() instead.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static std::vector<std::string>& Opened();

  TestServers servers_;
  std::unique_ptr<ServerControl> control_;
  ProxySettingsScope proxy_;
};

