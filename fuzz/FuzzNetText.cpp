// Proxy values and server replies are untrusted text: neither parser may read
// out of bounds, a link it lets through must be a web address, and a message
// cut for a message box is a prefix of the message that splits no character.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Utf.h"
#include "net/NetText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ProxyAddress proxy = ParseProxyServer(text);
  if (proxy.host.size() > size) abort();

  ReplyBuffer buffer;
  buffer.Append(text.data(), text.size() / 2);
  buffer.Append(text.data() + text.size() / 2, text.size() - text.size() / 2);
  if (buffer.Text().size() > kReplyLimit) abort();

  UpdateReplyAction action = DecideUpdateReply(buffer.Text());
  if (action.answer == UpdateAnswer::kAskToUpdate && !IsWebLink(action.link)) abort();
  std::string link = SolutionLink(text);
  if (!link.empty() && !IsWebLink(link)) abort();

  // Small rooms from the first bytes reach every kind of cut quickly.
  MessageBoxRoom room = kMessageBoxRoom;
  if (size >= 3) room = {data[0] % 8u, data[1] % 32u, data[2] % 64u};
  std::string shown = CutForMessageBox(text, room);
  if (shown != text) {
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    if (shown.size() < kEllipsis.size() || shown.substr(shown.size() - kEllipsis.size()) != kEllipsis)
      abort();
    std::string_view kept = std::string_view(shown).substr(0, shown.size() - kEllipsis.size());
    if (!kept.empty() && (kept.back() == ' ' || kept.back() == '\n')) kept.remove_suffix(1);
    if (kept.size() >= size || text.substr(0, kept.size()) != kept) abort();
    if (IsValidUtf8(text) && !IsValidUtf8(shown)) abort();
  }

  std::string encoded = FormEncode(text);
  for (char c : encoded)
    if (c == '&' || c == '=' || c == '\n' || c == ' ') abort();
  return 0;
}
