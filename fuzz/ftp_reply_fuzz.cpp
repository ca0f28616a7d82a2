// A control-connection reply line, and the server text and remote paths built from
// what the server list and catalogue give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/FtpReply.h"
#include "net/FtpServerText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    net::CFtpReplyLine reply;
    if (net::ParseFtpReplyLine(text, reply) && (reply.m_nCode < 100 || reply.m_nCode > 599))
        __builtin_trap();

    const net::CFtpServerText server = net::SplitServerText(text);
    // The parts come from the text, an IPv6 host with its two brackets added.
    if (server.m_strHost.size() + server.m_strStartFolder.size() > size + 2) __builtin_trap();
    const size_t half = size / 2;
    const std::string path = net::ResolveRemotePath(text.substr(0, half), text.substr(half));
    const std::string url = net::EncodeFtpUrlPath(path);
    // The encoded path is printable ASCII and carries no command separator.
    for (char c : url)
        if (c < 0x21 || c > 0x7E) __builtin_trap();
    (void)net::HasControlBytes(path);
    return 0;
}
