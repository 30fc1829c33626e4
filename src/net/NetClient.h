#pragma once
// A small asynchronous client for one TCP (or UDP) conversation, driven by
// window messages on the thread that creates it: the host is resolved with
// WSAAsyncGetHostByName, the socket connects without blocking, and the owner
// hears of progress through one callback. It has no thread of its own; any
// message loop of that thread (a dialog's or a message box's too) runs it.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

constexpr UINT WM_NETSOCKET = WM_USER + 10;    // 1034: WSAAsyncSelect notifications
constexpr UINT WM_NETRESOLVED = WM_USER + 11;  // 1035: end of the host lookup

enum NetEvent : int {
  NET_CONNECTED = 1045,
  NET_DATA = 1046,
  NET_CLOSED = 1047,  // the connection is closed and the socket released
  NET_REFUSED = 1048,
  NET_FAILED = 1049,    // failed, network down, or reset by the peer
  NET_TIMEDOUT = 1050,  // connect timed out, or the connection was aborted
};

class NetClient;
// The owner may delete the client from inside its callback.
using NetCallback = void (*)(NetClient* client, void* userData, int event);

struct NetReceived {
  char* data;
  int32_t length;  // bytes read, or the last read's result (0 or -1) when none
};

// Construction throws an int: 0 the buffer, 1 the window, 2 the window
// property could not be made. A failed construction undoes all it did.
class NetClient {
 public:
  NetClient(int32_t stream, NetCallback callback, void* userData, int32_t bufferSize);
  virtual ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Starts the host lookup; the outcome arrives later as events. A failed
  // lookup or connect step gives no event at all.
  bool Connect(const std::string& host, int32_t port);
  // Result of the send call (bytes accepted, or -1). On a stream socket what
  // the call does not take is kept and sent on the write notifications.
  int Send(const void* data, int32_t length);
  // Reads what is waiting into `buffer`, at most bufferSize bytes.
  NetReceived Receive();
  void Close();

  // Live clients in this process (Windows Sockets runs while it is not 0).
  static int LiveCount();

  HWND window = nullptr;
  SOCKET socket = INVALID_SOCKET;
  int32_t stream = 1;
  int32_t port = 0;
  std::unique_ptr<char[]> buffer;  // bufferSize bytes; Receive reads into it
  int32_t bufferSize = 0;
  NetReceived received{nullptr, 0};
  sockaddr_in remote{};
  sockaddr from{};
  BOOL ready = FALSE;
  NetCallback callback = nullptr;
  void* userData = nullptr;
  HANDLE lookup = nullptr;
  std::unique_ptr<char[]> hostBuffer;  // MAXGETHOSTSTRUCT (1024) bytes for the resolver

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnResolved(HANDLE task, LPARAM lParam);
  void OnSocketEvent(SOCKET s, LPARAM lParam);
  // Calls the owner; false when the owner deleted this client meanwhile.
  bool Fire(int event);
  void FlushPendingSend();
  void ReleaseAll();

  bool* deletedFlag_ = nullptr;
  std::string pendingSend_;
};

// The user's HTTP proxy from the Internet Settings key. False when the key or
// a value cannot be read, which callers take as "no proxy".
bool ReadProxySettings(bool& enabled, std::string& host, int32_t& port);
