#pragma once
// The internet session of one downloader: what every request it makes carries. The
// user agent "_TORVAPatch", no caching on the way, TLS verification on, and the time
// limits. HTTP follows the user's proxy settings, which libcurl takes from the
// environment (http_proxy, https_proxy, no_proxy, ...), and accepts compressed bodies,
// which it decodes. FTP always connects directly: ftp_proxy and all_proxy are ignored,
// so the login never passes through a proxy.

#include <curl/curl.h>

#include <string>

#include "net/CurlHandles.h"
#include "net/TransferLimits.h"

namespace net {

inline constexpr char kUserAgent[] = "_TORVAPatch";

// The protocols that a session may speak, also after a redirect.
enum class SessionProtocols { Http, Ftp };

class CInternetSession {
public:
    CInternetSession(SessionProtocols protocols, const CTransferLimits& limits);
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // False when libcurl could not be set up; such a session makes no request.
    bool IsUsable() const { return m_bUsable; }

    // Sets the session's options on a fresh easy handle. False when libcurl refused one.
    bool Apply(CURL* easy) const;

    const CTransferLimits& Limits() const { return m_limits; }

private:
    SessionProtocols m_protocols;
    CTransferLimits m_limits;
    CCurlSlist m_headers;
    bool m_bUsable = false;
};

}  // namespace net
