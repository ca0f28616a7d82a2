#include "net/FtpServerText.h"

namespace net {

namespace {

// A server text has no port syntax, so a host with a ':' is an IPv6 address, which an
// address must carry in brackets.
std::string AddressHost(std::string_view host) {
    if (host.find(':') == std::string_view::npos || host.front() == '[') return std::string(host);
    return "[" + std::string(host) + "]";
}

}  // namespace

CFtpServerText SplitServerText(std::string_view text) {
    CFtpServerText result;
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0) {
        result.m_strHost = AddressHost(text);
    } else {
        result.m_strHost = AddressHost(text.substr(0, slash));
        result.m_strStartFolder.assign(text.substr(slash + 1));
    }
    return result;
}

std::string ResolveRemotePath(std::string_view startFolder, std::string_view remote) {
    if (!remote.empty() && remote.front() == '/') return std::string(remote);
    std::string path(startFolder);
    // An empty start folder gets no slash, which would make the relative path absolute.
    if (!path.empty() && path.back() != '/') path += '/';
    path += remote;
    return path;
}

std::string EncodeFtpUrlPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        // Later slashes stay as separators: "/a b" becomes "/%2Fa%20b", while "a/b" becomes
        // "/a/b".
        if (unreserved || (c == '/' && i > 0)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

bool HasControlBytes(std::string_view text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return true;
    return false;
}

}  // namespace net
