// Proxy values and server replies are untrusted text: neither parser may read
// out of bounds, and a link it lets through must be a web address.
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

  std::string encoded = FormEncode(text);
  for (char c : encoded)
    if (c == '&' || c == '=' || c == '\n' || c == ' ') abort();
  return 0;
}
