#include "net/InternetSession.h"

#include "net/CurlGlobal.h"

namespace net {

namespace {

// Redirects followed per request; more is taken as a loop.
constexpr long kMaxRedirects = 10;

}  // namespace

CInternetSession::CInternetSession(SessionProtocols protocols, const CTransferLimits& limits)
    : m_protocols(protocols), m_limits(limits) {
    if (!InitCurl()) return;
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (list) m_headers.Reset(list);
    if (!list || !curl_slist_append(list, "Pragma: no-cache")) return;
    m_bUsable = true;
}

bool CInternetSession::Apply(CURL* easy) const {
    if (!m_bUsable || !easy) return false;
    const long stall = m_limits.m_nStallSeconds > 0 ? m_limits.m_nStallSeconds : 1;
    bool ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, m_limits.m_nConnectTimeoutMs) ==
                   CURLE_OK;
    // At least the floor rate over each stall period, or the transfer has stalled.
    const long floor = m_limits.m_nMinBytesPerSecond > 0 ? m_limits.m_nMinBytesPerSecond : 1;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, floor) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // Files larger than the 32-bit sizes the launcher keeps are refused up front.
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(UINT32_MAX)) == CURLE_OK;
    if (m_protocols == SessionProtocols::Http) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.Get()) == CURLE_OK;
        // Any content coding libcurl knows is accepted and decoded: a server that sends
        // every file compressed still gives the file's own bytes.
        ok = ok && curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "ftp") == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall) == CURLE_OK;
        // Straight to the patch server, whatever ftp_proxy or all_proxy say: an HTTP
        // proxy would be handed the login inside an ftp:// address, and it cannot carry
        // the passive transfers anyway. An empty proxy overrides the environment.
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
        // Passive mode; the address in the server's passive answer is not trusted, the
        // data connection goes to the control connection's address.
        ok = ok && curl_easy_setopt(easy, CURLOPT_FTPPORT, nullptr) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L) == CURLE_OK;
        // The classic passive command, which every patch server knows.
        ok = ok && curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L) == CURLE_OK;
        // Paths are sent whole; the downloader resolves them itself.
        ok = ok && curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD,
                                    static_cast<long>(CURLFTPMETHOD_NOCWD)) == CURLE_OK;
    }
    return ok;
}

}  // namespace net
