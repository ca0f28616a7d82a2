/*
 * Opens a response with retries, then streams its body into a replacing output file. OpenUrl
 * leaves the response, its length and the success flag in members that SaveToFile reads, so a save
 * has to follow a successful open. The stop flag is handed to both transfers.
 */
#include "net/HttpDownloader.h"

#include "net/HttpResponse.h"
#include "net/InternetSession.h"
#include "net/OutputFile.h"
#include "platform/os/Clock.h"

namespace {

constexpr int kOpenRetries = 5;  // after the first attempt
constexpr size_t kMaxErrorText = 1023;

}  // namespace

CHttpDownloader::CHttpDownloader(const CHttpOptions& options) : m_options(options) {
    auto session =
        std::make_unique<net::CInternetSession>(net::SessionProtocols::Http, options.m_limits);
    if (session->IsUsable()) m_pSession = std::move(session);
}

CHttpDownloader::~CHttpDownloader() = default;

bool CHttpDownloader::OpenUrl(const std::string& url, uint32_t /*flags*/) {
    CloseUrl();
    m_bOk = false;
    for (int retries = 0;; ++retries) {
        if (m_bStop) return false;
        auto response = std::make_unique<net::CHttpResponse>();
        // Remains the box's text when there is no session, since Open is then not called.
        std::string error = "The internet session could not be set up";
        if (m_pSession && response->Open(*m_pSession, url, error, &m_bStop) == CURLE_OK) {
            m_pResponse = std::move(response);
            break;
        }
        // A stop during Open also comes back as an error, and must not reach the message box.
        if (m_bStop) return false;
        if (retries < kOpenRetries) {
            os::Sleep(m_options.m_nRetryPauseMs);
            continue;
        }
        if (error.size() > kMaxErrorText) error.resize(kMaxErrorText);
        gui::AfxMessageBox(error);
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
