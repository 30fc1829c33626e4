/*
 * Implements an asynchronous socket client driven by window messages on the calling thread. Each
 * client owns a hidden window; WindowProc finds the client through a window property and routes
 * name-lookup results to OnResolved and socket notifications to OnSocketEvent, which turns them
 * into NET_* events for the owner's callback. Connect must come first: it starts the lookup, and
 * OnResolved then opens the socket and begins a non-blocking connect. Send queues what the socket
 * cannot take yet, and FD_WRITE drains it. A shared live count starts Winsock with the first
 * client and cleans it up once none remain.
 */
#include "net/NetClient.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/Utf.h"
#include "base/WinOwners.h"
#include "net/NetText.h"

namespace {

constexpr wchar_t kClassName[] = L"netclient";
constexpr wchar_t kPropName[] = L"netclient";
// The window is created without WS_VISIBLE, so creation alone does not show it.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 32;

// Counts clients constructed and not yet released; g_socketsStarted pairs WSACleanup with a
// WSAStartup that succeeded.
int g_liveCount = 0;
bool g_socketsStarted = false;

// A lookup that is still running when its client goes away keeps writing into
// its buffer from the resolver's thread (Wine's WSACancelAsyncRequest does not
// stop it), so such a buffer is parked here instead of being freed. The list
// itself is never destroyed either: a resolver may still be writing at exit.
std::vector<std::unique_ptr<char[]>>& AbandonedLookupBuffers() {
  static auto* buffers = new std::vector<std::unique_ptr<char[]>>;
  return *buffers;
}

// Runs after ReleaseAll has decremented the count, so it sees the count without the client being
// released.
void StopSocketsIfLast() {
  if (g_liveCount == 0 && g_socketsStarted) {
    WSACleanup();
    g_socketsStarted = false;
  }
}

}  // namespace

int NetClient::LiveCount() { return g_liveCount; }

// The count rises before anything can fail, and every failure path runs ReleaseAll, which lowers
// it again, so a throwing constructor leaves the count balanced. Each failing step throws a
// different int.
NetClient::NetClient(int32_t stream, NetCallback callback, void* userData, int32_t bufferSize)
    : stream(stream), bufferSize(bufferSize), callback(callback), userData(userData) {
  if (++g_liveCount == 1) {
    WSADATA data;
    g_socketsStarted = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  }
  // A bufferSize of zero or less leaves buffer null, so the constructor throws.
  if (bufferSize > 0) buffer.reset(new (std::nothrow) char[bufferSize]);
  hostBuffer.reset(new (std::nothrow) char[MAXGETHOSTSTRUCT]);
  if (!buffer || !hostBuffer) {
    ReleaseAll();
    throw 0;
  }
  received = {buffer.get(), 0};

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (g_liveCount == 1) {
    WNDCLASSW wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // fails harmlessly when an earlier client registered it
  }
  int x = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
  window = CreateWindowExW(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW, x, y, kWindowWidth,
                           kWindowHeight, nullptr, nullptr, instance, nullptr);
  if (!window) {
    ReleaseAll();
    throw 1;
  }
  // Without this property WindowProc cannot find the client and ignores its messages.
  if (!SetPropW(window, kPropName, this)) {
    ReleaseAll();
    throw 2;
  }
  // Connect refuses to run until every step above has succeeded.
  ready = TRUE;
}

NetClient::~NetClient() {
  if (deletedFlag_) *deletedFlag_ = true;
  ReleaseAll();
}

// Called from the destructor and from a failing constructor. The socket is closed before the
// window goes, and a buffer that a pending lookup may still write into is parked rather than
// freed.
void NetClient::ReleaseAll() {
  --g_liveCount;
  Close();
  if (window) {
    RemovePropW(window, kPropName);
    DestroyWindow(window);
    window = nullptr;
  }
  StopSocketsIfLast();
  buffer.reset();
  if (lookup) {
    AbandonedLookupBuffers().push_back(std::move(hostBuffer));
  } else {
    hostBuffer.reset();
  }
}

// True only means the lookup has started; the connection itself is reported later as FD_CONNECT
// events. A port outside 0..65535 is refused.
bool NetClient::Connect(const std::string& host, int32_t port) {
  if (!ready) return false;
  Close();
  // htons would quietly turn 65616 into 80.
  if (port < 0 || port > 65535) return false;
  this->port = port;
  std::memset(&remote, 0, sizeof remote);
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<u_short>(port));
  if (lookup) {
    // The earlier lookup may still write into its buffer: give it up and use
    // a fresh one.
    WSACancelAsyncRequest(lookup);
    AbandonedLookupBuffers().push_back(std::move(hostBuffer));
    hostBuffer.reset(new (std::nothrow) char[MAXGETHOSTSTRUCT]);
    lookup = nullptr;
    if (!hostBuffer) {
      ready = FALSE;
      return false;
    }
  }
  std::memset(hostBuffer.get(), 0, MAXGETHOSTSTRUCT);
  lookup = WSAAsyncGetHostByName(window, WM_NETRESOLVED, host.c_str(), hostBuffer.get(), MAXGETHOSTSTRUCT);
  return lookup != nullptr;
}

// Only an IPv4 answer with a 4-byte address is used, and only its first address. Any failure here
// ends without an event, so the owner's own time-out is what notices it.
void NetClient::OnResolved(HANDLE task, LPARAM lParam) {
  if (task != lookup) return;  // an abandoned earlier lookup
  lookup = nullptr;
  if (WSAGETASYNCERROR(lParam) != 0) return;  // unknown host: no event, by design
  auto* entry = reinterpret_cast<hostent*>(hostBuffer.get());
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
      !entry->h_addr_list[0])
    return;
  std::memcpy(&remote.sin_addr, entry->h_addr_list[0], 4);

  if (socket == INVALID_SOCKET) {
    socket = stream ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)
                    : ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) return;
  }
  // WSAAsyncSelect makes the socket non-blocking, so connect normally fails with WSAEWOULDBLOCK
  // and its outcome arrives as FD_CONNECT.
  bool ok = WSAAsyncSelect(socket, window, WM_NETSOCKET, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == 0;
  if (ok) {
    ok = connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ||
         WSAGetLastError() == WSAEWOULDBLOCK;
  }
  if (!ok) Close();
}

// Returns false when the callback deleted this client, so callers must not touch members
// afterwards. Nested Fire calls chain their flags through outer, so a deletion inside an inner
// call also reaches every enclosing Fire.
bool NetClient::Fire(int event) {
  if (!callback) return true;
  bool deleted = false;
  bool* outer = deletedFlag_;
  deletedFlag_ = &deleted;
  callback(this, userData, event);
  if (deleted) {
    if (outer) *outer = true;
    return false;
  }
  deletedFlag_ = outer;
  return true;
}

void NetClient::OnSocketEvent(SOCKET s, LPARAM lParam) {
  // Notifications already queued for a socket closed since then are stale.
  if (s != socket || socket == INVALID_SOCKET) return;
  int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    // Fills from with the peer address before firing. For datagrams, WSAEMSGSIZE from the 4-byte
    // peek only means the datagram is longer than 4 bytes, so it still counts as data.
    case FD_READ: {
      u_long waiting = 0;
      if (ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting == 0) return;
      int type = 0;
      int typeLength = sizeof type;
      getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &typeLength);
      int fromLength = sizeof from;
      if (type == SOCK_DGRAM) {
        char peek[4];
        if (recvfrom(s, peek, sizeof peek, MSG_PEEK, &from, &fromLength) == SOCKET_ERROR &&
            WSAGetLastError() != WSAEMSGSIZE)
          return;
      } else if (getpeername(s, &from, &fromLength) != 0) {
        return;
      }
      Fire(NET_DATA);
      return;
    }
    case FD_WRITE:
      FlushPendingSend();
      return;
    case FD_CONNECT:
      if (error == 0) {
        Fire(NET_CONNECTED);
      } else if (error == WSAETIMEDOUT) {
        Fire(NET_TIMEDOUT);
      } else if (error == WSAECONNREFUSED) {
        Fire(NET_REFUSED);
      } else {
        Fire(NET_FAILED);
      }
      return;
    // A reset or a network failure is reported as NET_FAILED and an abort as NET_TIMEDOUT. The
    // owner may delete the client in response, which ends the handling here.
    case FD_CLOSE: {
      if (error == WSAENETDOWN || error == WSAECONNRESET) {
        if (!Fire(NET_FAILED)) return;
      } else if (error == WSAECONNABORTED) {
        if (!Fire(NET_TIMEDOUT)) return;
      }
      // The close can be reported while more than one buffer of the reply is
      // still waiting: offer it until the owner stops taking it.
      for (int round = 0; round < 4096 && socket != INVALID_SOCKET; ++round) {
        char peek[4];
        int fromLength = sizeof from;
        if (recvfrom(socket, peek, sizeof peek, MSG_PEEK, &from, &fromLength) < 1) break;
        u_long before = 0;
        ioctlsocket(socket, FIONREAD, &before);
        if (!Fire(NET_DATA)) return;
        u_long after = 0;
        if (socket == INVALID_SOCKET || ioctlsocket(socket, FIONREAD, &after) != 0 || after >= before)
          break;
      }
      Close();
      Fire(NET_CLOSED);
      return;
    }
    default:
      return;
  }
}

// On a stream socket, bytes go behind any already queued so their order is kept; queued bytes
// report 0. After a WSAEWOULDBLOCK failure the bytes are still queued, so the caller must not
// resend them. Example: a 100-byte send that takes 60 returns 60 and queues 40.
int NetClient::Send(const void* data, int32_t length) {
  if (socket == INVALID_SOCKET || length < 0) return SOCKET_ERROR;
  const char* bytes = static_cast<const char*>(data);
  if (!stream) {
    return sendto(socket, bytes, length, 0, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
  }
  if (!pendingSend_.empty()) {
    pendingSend_.append(bytes, static_cast<size_t>(length));
    return 0;
  }
  int sent = send(socket, bytes, length, 0);
  if (sent == SOCKET_ERROR) {
    if (WSAGetLastError() == WSAEWOULDBLOCK) pendingSend_.assign(bytes, static_cast<size_t>(length));
    return sent;
  }
  if (sent < length) pendingSend_.assign(bytes + sent, static_cast<size_t>(length - sent));
  return sent;
}

void NetClient::FlushPendingSend() {
  while (!pendingSend_.empty() && socket != INVALID_SOCKET) {
    // Each send is capped at 1 MiB so the length fits an int.
    int chunk = static_cast<int>(std::min<size_t>(pendingSend_.size(), 1 << 20));
    int sent = send(socket, pendingSend_.data(), chunk, 0);
    if (sent <= 0) {
      // WSAEWOULDBLOCK: the next FD_WRITE resumes; any other error ends it.
      if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK) pendingSend_.clear();
      return;
    }
    pendingSend_.erase(0, static_cast<size_t>(sent));
  }
}

// Reads until the buffer is full or a read returns less than 1 (WSAEWOULDBLOCK on this
// non-blocking socket). The length is the total read, or, when nothing was read, the last result:
// 0 for a closed connection or SOCKET_ERROR. Each call overwrites the previous contents of the
// buffer.
NetReceived NetClient::Receive() {
  int32_t total = 0;
  int last = 0;
  while (total < bufferSize && socket != INVALID_SOCKET) {
    if (stream) {
      last = recv(socket, buffer.get() + total, bufferSize - total, 0);
    } else {
      int fromLength = sizeof from;
      last = recvfrom(socket, buffer.get() + total, bufferSize - total, 0, &from, &fromLength);
    }
    if (last < 1) break;
    total += last;
  }
  received = {buffer.get(), total >= 1 ? total : last};
  return received;
}

// Leaves the window and any running lookup alone; bytes still queued for sending are dropped.
void NetClient::Close() {
  if (socket != INVALID_SOCKET) {
    closesocket(socket);
    socket = INVALID_SOCKET;
  }
  pendingSend_.clear();
}

LRESULT CALLBACK NetClient::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* client = static_cast<NetClient*>(GetPropW(hwnd, kPropName));
  if (client) {
    if (msg == WM_NETSOCKET) {
      client->OnSocketEvent(static_cast<SOCKET>(wParam), lParam);
    } else if (msg == WM_NETRESOLVED) {
      client->OnResolved(reinterpret_cast<HANDLE>(wParam), lParam);
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Returns false when the key or ProxyEnable cannot be read. Returns true with enabled false when
// the proxy is off, leaving host and port untouched.
bool ReadProxySettings(bool& enabled, std::string& host, int32_t& port) {
  UniqueRegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                    0, KEY_READ, key.Put()) != ERROR_SUCCESS)
    return false;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key.Get(), L"ProxyEnable", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                       &size) != ERROR_SUCCESS ||
      size != sizeof value) {
    enabled = false;
    return false;
  }
  enabled = value != 0;
  if (!enabled) return true;
  // Room for the longest value the setting has ever been read with (1023
  // characters); the last wchar_t stays 0.
  wchar_t server[1024] = {};
  // The size leaves out the last wchar_t, so a value that fills the buffer still ends in a zero.
  size = sizeof server - sizeof(wchar_t);
  if (RegQueryValueExW(key.Get(), L"ProxyServer", nullptr, nullptr, reinterpret_cast<BYTE*>(server),
                       &size) != ERROR_SUCCESS)
    return false;
  ProxyAddress proxy = ParseProxyServer(ToUtf8(server));
  host = proxy.host;
  port = proxy.port;
  return true;
}
