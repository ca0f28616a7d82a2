#pragma once
// The patch server as the server list names it, "host" or "host/start/folder", and
// the remote paths that downloads name from there.

#include <string>
#include <string_view>

namespace net {

struct CFtpServerText {
    std::string m_strHost;         // as an address names it: an IPv6 address in brackets
    std::string m_strStartFolder;  // the text after the first "/", as given; "" for none
};

// Splits at the first "/": without one, or when the text begins with it, the host is
// the whole text and there is no start folder, so that paths resolve from the folder
// the login lands in (the server's "/" where it shows each login a root of its own,
// the login's home on one that does not).
CFtpServerText SplitServerText(std::string_view text);

// The path of `remote` as seen from the server's login folder: an absolute path as it
// stands, a relative one below the start folder (itself relative to the login folder
// unless it begins with "/"; "" is the login folder itself).
std::string ResolveRemotePath(std::string_view startFolder, std::string_view remote);

// The path part of an ftp:// address for `path` (a path from ResolveRemotePath): every
// byte but the unreserved ones and "/" percent-encoded, a leading "/" as "%2F" so that
// the client library starts from the root instead of the login folder.
std::string EncodeFtpUrlPath(std::string_view path);

// Bytes that no FTP command may carry (they would end the command early).
bool HasControlBytes(std::string_view text);

}  // namespace net
