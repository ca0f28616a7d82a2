#pragma once
// Fetches one file at a time from a web server into a local file: OpenUrl, then
// SaveToFile when it succeeded, then (optionally) CloseUrl.
//
// OpenUrl makes up to six attempts, a pause apart, on transfer errors and then shows
// a message box: which server failed and what the player can check, then libcurl's
// description of the last error. A status of 200 to 299 is success;
// any other status is a silent failure whose response is held, and refuses to be
// saved, until the next OpenUrl or CloseUrl. SaveToFile posts one progress message
// (0, body length as stated) to its window, if given, and streams the body into the
// file, which replaces the old one only when the whole body arrived. A body the server
// sends compressed is saved decoded.
//
// m_bStop, set from another thread, ends an open or a save under way within a tenth
// of a second and prevents further attempts; an open that was stopped shows no box.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/TransferLimits.h"
#include "platform/gui/Messages.h"

namespace net {
class CInternetSession;
class CHttpResponse;
}  // namespace net

struct CHttpOptions {
    uint32_t m_nRetryPauseMs = 100;  // pause before each retry of an open
    net::CTransferLimits m_limits;
    // A body whose length the server does not state is an error past this size.
    uint64_t m_nMaxUnstatedBody = UINT32_MAX;
};

class CHttpDownloader {
public:
    // The open flags every caller passes: fetch from the server (never from a cache)
    // in binary mode. The downloader always behaves so; the flags are accepted as given.
    static constexpr uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;
    static constexpr uint32_t INTERNET_FLAG_TRANSFER_BINARY = 0x00000002u;

    explicit CHttpDownloader(const CHttpOptions& options = CHttpOptions());
    virtual ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    // `connectTimeoutMs` above 0 bounds each attempt's connection in place of the
    // session's limit (the start-up refresh waits less for a server than a job does).
    bool OpenUrl(const std::string& url, uint32_t flags, long connectTimeoutMs = 0);
    // A body longer than `maxBytes` (as stated, or as it arrives decoded) is refused:
    // the transfer stops at the cap and the old file stays.
    bool SaveToFile(const std::string& path, gui::HWND wnd, uint64_t maxBytes = UINT32_MAX);
    void CloseUrl();

    std::unique_ptr<net::CInternetSession> m_pSession;  // null when it could not be made
    std::unique_ptr<net::CHttpResponse> m_pResponse;    // the last open's response
    bool m_bOk = false;                                 // it carries a 2xx status
    uint32_t m_dwLength = 0;  // its body length as stated (compressed if so sent; 0: none)
    std::atomic<bool> m_bStop{false};

private:
    CHttpOptions m_options;
};
