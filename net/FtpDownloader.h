#pragma once
// Logs in to a region's patch server and fetches single files from it into local
// files, reporting progress per block and stopping early on request.
//
// Connect makes up to six attempts without pause and shows nothing; called again for
// the same server text, port, user and password it keeps the connection it has (one
// login serves a whole job). The connection goes directly to the server, never through
// a proxy. A server text without a folder resolves paths from the folder the login
// lands in; a host with a ':' is an IPv6 address. Download looks the file up directly,
// then by a listing of its folder ignoring letter case; a folder that cannot be listed
// is looked for in its parent's listing the same way, level by level, once per
// connection. It takes the file's size from the server and receives it in blocks of
// 8,196 bytes. Progress goes to the window as WM_UPDATE_PROGRESS: (0, size) before the
// first block, (received before the block, size) for a block when the last message is
// at least 16 ms old (os::CProgressThrottle: the window cannot show more, and posting
// per block would cost a fast link its rate), (size, size) at the end unless stopped.
// m_bStop, set from another thread, is read once per block and at libcurl's progress
// checks (so a stalled server does not hold a stop up); a stop gives true with the
// partial file.
// Connect clears it when it begins, also when it keeps the connection, and a stop
// during Connect ends its attempts.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/TransferLimits.h"
#include "platform/os/ProgressThrottle.h"
#include "platform/gui/Messages.h"

class CBackgroundSha256;

namespace net {
class CInternetSession;
class CFtpConnection;
}  // namespace net

struct CFtpOptions {
    // Paces the progress messages; empty: the monotonic clock (tests step it by hand).
    os::CProgressThrottle::Clock m_progressClock;
    net::CTransferLimits m_limits;
};

class CFtpDownloader {
public:
    static constexpr size_t kBlockSize = 8196;

    explicit CFtpDownloader(const CFtpOptions& options = CFtpOptions());
    virtual ~CFtpDownloader();
    CFtpDownloader(const CFtpDownloader&) = delete;
    CFtpDownloader& operator=(const CFtpDownloader&) = delete;

    // `server` is "host" or "host/start/folder" ("::1" or "[::1]" for an IPv6 host).
    bool Connect(const std::string& server, int port, const std::string& user,
                 const std::string& password);

    // Fetches remoteFolder + remoteName into localFolder + localName (the callers
    // supply the separators). `received`, when given, hashes every byte written to the
    // file as it arrives, so that a signed release's package needs no second read.
    bool Download(const std::string& remoteFolder, const std::string& remoteName,
                  const std::string& localFolder, const std::string& localName, gui::HWND wnd,
                  CBackgroundSha256* received = nullptr);

    std::unique_ptr<net::CInternetSession> m_pSession;
    std::unique_ptr<net::CFtpConnection> m_pConnection;  // null once a remote open failed
    bool m_bConnected = false;
    std::atomic<bool> m_bStop{false};

private:
    // The path of the file on the server and its size; false when it is not there.
    bool FindRemoteFile(const std::string& remoteFolder, const std::string& remoteName,
                        std::string& remotePath, uint64_t& size);

    CFtpOptions m_options;
};
