#include "net/HttpDownloader.h"

#include <curl/curl.h>

#include <memory>

#include "net/HttpResponse.h"
#include "net/InternetSession.h"
#include "net/OutputFile.h"
#include "platform/os/Clock.h"

namespace {

constexpr int kOpenRetries = 5;  // after the first attempt
constexpr size_t kMaxErrorText = 1023;

// The server's host name alone: a user name or password in the address stays out.
std::string HostOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    char* host = nullptr;
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return "";
    std::string name = host;
    curl_free(host);
    return name;
}

// What the player reads first: which server, and what to look at; libcurl's own words
// follow for whoever helps them.
std::string OpenFailureText(const std::string& url, CURLcode code, bool connected,
                            std::string detail) {
    const std::string host = HostOf(url);
    const std::string server = host.empty() ? "The server" : "The server " + host;
    std::string lead;
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
        lead = server + " could not be found. Check the network connection.";
    else if (code == CURLE_COULDNT_CONNECT || (code == CURLE_OPERATION_TIMEDOUT && !connected))
        lead = server +
               " cannot be reached. Check the network connection, and that no "
               "firewall blocks the launcher.";
    else
        lead = host.empty() ? "A download failed." : "The download from " + host + " failed.";
    if (detail.size() > kMaxErrorText) detail.resize(kMaxErrorText);
    return lead + "\n\n" + detail;
}

}  // namespace

CHttpDownloader::CHttpDownloader(const CHttpOptions& options) : m_options(options) {
    auto session =
        std::make_unique<net::CInternetSession>(net::SessionProtocols::Http, options.m_limits);
    if (session->IsUsable()) m_pSession = std::move(session);
}

CHttpDownloader::~CHttpDownloader() = default;

bool CHttpDownloader::OpenUrl(const std::string& url, uint32_t /*flags*/, long connectTimeoutMs) {
    CloseUrl();
    m_bOk = false;
    for (int retries = 0;; ++retries) {
        if (m_bStop) return false;
        auto response = std::make_unique<net::CHttpResponse>();
        std::string error = "The internet session could not be set up";
        CURLcode code = CURLE_FAILED_INIT;
        if (m_pSession) code = response->Open(*m_pSession, url, error, &m_bStop, connectTimeoutMs);
        if (code == CURLE_OK) {
            m_pResponse = std::move(response);
            break;
        }
        if (m_bStop) return false;
        if (retries < kOpenRetries) {
            os::Sleep(m_options.m_nRetryPauseMs);
            continue;
        }
        gui::AfxMessageBox(OpenFailureText(url, code, response->Connected(), std::move(error)));
        return false;
    }
    m_dwLength = m_pResponse->StatedLength();
    const long status = m_pResponse->Status();
    m_bOk = status >= 200 && status <= 299;
    return m_bOk;
}

bool CHttpDownloader::SaveToFile(const std::string& path, gui::HWND wnd, uint64_t maxBytes) {
    // CloseUrl drops the response but leaves m_bOk as it was, so both are checked.
    if (!m_pResponse || !m_bOk) return false;
    if (wnd) gui::PostMessage(wnd, gui::WM_UPDATE_PROGRESS, 0, m_dwLength);
    net::COutputFile file;
    if (!file.CreateReplacing(path)) return false;
    if (!m_pResponse->SaveBody(file, m_options.m_nMaxUnstatedBody, maxBytes, &m_bStop)) {
        file.Abandon();
        return false;
    }
    return file.Commit();
}

void CHttpDownloader::CloseUrl() {
    m_pResponse.reset();
}
