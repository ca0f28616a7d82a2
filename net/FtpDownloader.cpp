#include "net/FtpDownloader.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "formats/BackgroundSha256.h"
#include "net/FtpConnection.h"
#include "net/FtpListing.h"
#include "net/FtpServerText.h"
#include "net/InternetSession.h"
#include "net/OutputFile.h"
#include "platform/os/NoCase.h"
#include "platform/os/ProgressThrottle.h"
#include "platform/os/Trace.h"

namespace {

constexpr int kConnectRetries = 5;  // after the first attempt

// Bytes past the listed size are received and dropped, so that the transfer ends as the
// server means it to and the connection stays logged in; a server that goes on much
// longer than that is cut off (which costs the connection).
constexpr uint64_t kMaxDiscarded = 4 * 1024 * 1024;

// Blocks taken and not yet written: one write for many blocks costs the disk and the
// processor far less than one per block at a fast link's rate.
constexpr size_t kWriteBlocks = 32;

// Receives a file in blocks of kBlockSize, whatever sizes libcurl delivers it in: each
// full block (the last one may be shorter) is announced (as often as the throttle lets
// it) and taken, and the stop flag is read before the next one. The blocks taken go to
// the file kWriteBlocks at a time, and at the end whatever ended the transfer.
class CBlockReceiver final : public net::IFtpRetrieveSink {
public:
    CBlockReceiver(const std::string& localPath, uint32_t size, gui::HWND wnd,
                   const std::atomic<bool>& stop, const os::CProgressThrottle::Clock& clock,
                   CBackgroundSha256* digest)
        : m_strPath(localPath),
          m_nSize(size),
          m_wnd(wnd),
          m_stop(stop),
          m_throttle(clock),
          m_pDigest(digest) {}

    bool OnOpened() override {
        m_bOpened = true;
        if (!m_file.CreateInPlace(m_strPath)) {
            m_bLocalFailed = true;
            return false;
        }
        os::OutputDebugString(m_strPath + "\n");
        PostPaced(0);
        // An empty file is complete at once; the transfer still ends normally.
        return !EndOfBlocks() || m_bComplete;
    }

    bool OnData(const char* data, size_t size) override {
        while (size > 0) {
            if (m_bStopped || m_bLocalFailed) return false;
            // What the server sends past the size it announced is not taken.
            if (m_bComplete) {
                m_nDiscarded += size;
                return m_nDiscarded <= kMaxDiscarded;
            }
            const size_t want = BlockWant();
            const size_t take = std::min(size, want - m_nFilled);
            std::copy(data, data + take,
                      m_buffer.begin() + static_cast<ptrdiff_t>(m_nBuffered + m_nFilled));
            m_nFilled += take;
            data += take;
            size -= take;
            if (m_nFilled == want && !TakeBlock() && !m_bComplete) return false;
        }
        return true;
    }

    // The result of the download once libcurl has returned `rc`.
    bool Finish(CURLcode rc) {
        // Stopped between blocks, or while the server kept us waiting for one.
        if (!m_bComplete && m_stop) m_bStopped = true;
        if (!m_bLocalFailed) WriteTaken();
        if (m_bLocalFailed) {
            m_file.Abandon();
            return false;
        }
        if (!m_bComplete && !m_bStopped) {
            if (rc != CURLE_OK) {
                m_file.Abandon();
                return false;
            }
            // The data ended: a short last block is still taken, then the file must be
            // whole.
            if (m_nFilled > 0 && (!TakeBlock() || !WriteTaken())) {
                m_file.Abandon();
                return false;
            }
            if (!m_bComplete && !m_bStopped) {
                m_file.Abandon();
                return false;
            }
        }
        if (!m_stop) Post(m_nSize);
        return m_file.Commit();
    }

    bool Opened() const { return m_bOpened; }
    bool LocalFailed() const { return m_bLocalFailed; }

private:
    size_t BlockWant() const {
        return std::min<size_t>(CFtpDownloader::kBlockSize, m_nSize - m_nReceived);
    }

    void Post(uint32_t done) {
        if (m_wnd) gui::PostMessage(m_wnd, gui::WM_UPDATE_PROGRESS, done, m_nSize);
    }
    void PostPaced(uint32_t done) {
        if (m_wnd && m_throttle.Due(done)) Post(done);
    }

    // The loop's condition: the whole file is in, or a stop was requested.
    bool EndOfBlocks() {
        if (m_nReceived >= m_nSize) {
            m_bComplete = true;
            return true;
        }
        if (m_stop) {
            m_bStopped = true;
            return true;
        }
        return false;
    }

    bool TakeBlock() {
        PostPaced(m_nReceived);
        m_nBuffered += m_nFilled;
        m_nReceived += static_cast<uint32_t>(m_nFilled);
        m_nFilled = 0;
        if (m_buffer.size() - m_nBuffered < CFtpDownloader::kBlockSize && !WriteTaken())
            return false;
        return !EndOfBlocks();
    }

    bool WriteTaken() {
        if (m_nBuffered == 0) return true;
        if (m_pDigest) m_pDigest->Update(m_buffer.data(), m_nBuffered);
        const bool written = m_file.Write(m_buffer.data(), m_nBuffered);
        m_nBuffered = 0;
        if (!written) m_bLocalFailed = true;
        return written;
    }

    std::string m_strPath;
    uint32_t m_nSize;
    gui::HWND m_wnd;
    const std::atomic<bool>& m_stop;
    os::CProgressThrottle m_throttle;
    CBackgroundSha256* m_pDigest;
    net::COutputFile m_file;
    std::vector<char> m_buffer = std::vector<char>(kWriteBlocks * CFtpDownloader::kBlockSize);
    size_t m_nBuffered = 0;  // bytes of the blocks taken, not written yet
    size_t m_nFilled = 0;    // bytes of the block being filled, after them
    uint32_t m_nReceived = 0;
    uint64_t m_nDiscarded = 0;
    bool m_bOpened = false;
    bool m_bComplete = false;
    bool m_bStopped = false;
    bool m_bLocalFailed = false;
};

}  // namespace

CFtpDownloader::CFtpDownloader(const CFtpOptions& options) : m_options(options) {
    auto session =
        std::make_unique<net::CInternetSession>(net::SessionProtocols::Ftp, options.m_limits);
    if (session->IsUsable()) m_pSession = std::move(session);
}

CFtpDownloader::~CFtpDownloader() = default;

bool CFtpDownloader::Connect(const std::string& server, int port, const std::string& user,
                             const std::string& password) {
    if (!m_pSession || server.empty() || port <= 0 || port > 65535) return false;
    // A new connection clears an earlier stop request; one made from now on ends the
    // attempts, however long the server keeps them waiting.
    m_bStop = false;
    const net::CFtpServerText text = net::SplitServerText(server);
    // The same login again keeps the connection (libcurl logs in again by itself if the
    // server has dropped it meanwhile).
    if (m_bConnected && m_pConnection &&
        m_pConnection->IsFor(text.m_strHost, port, user, password, text.m_strStartFolder))
        return true;
    for (int retries = 0;; ++retries) {
        m_pConnection.reset();
        auto connection = std::make_unique<net::CFtpConnection>(
            *m_pSession, text.m_strHost, port, user, password, text.m_strStartFolder);
        connection->SetStopFlag(&m_bStop);
        if (connection->Login()) {
            m_pConnection = std::move(connection);
            m_bConnected = true;
            return true;
        }
        // A stop request ends the attempts; the next job clears the flag.
        if (retries >= kConnectRetries || m_bStop) return false;
    }
}

bool CFtpDownloader::Download(const std::string& remoteFolder, const std::string& remoteName,
                              const std::string& localFolder, const std::string& localName,
                              gui::HWND wnd, CBackgroundSha256* received) {
    if (!m_bConnected || !m_pConnection) return false;
    const std::string localPath = localFolder + localName;
    std::string remotePath;
    uint64_t size = 0;
    if (!FindRemoteFile(remoteFolder, remoteName, remotePath, size)) return false;
    if (size > UINT32_MAX) return false;

    if (received) (void)received->FinalHex();  // a digest of this file's bytes alone
    CBlockReceiver receiver(localPath, static_cast<uint32_t>(size), wnd, m_bStop,
                            m_options.m_progressClock, received);
    const CURLcode rc = m_pConnection->Retrieve(remotePath, receiver);
    if (!receiver.Opened()) {
        // The server would not open the file: the connection is given up, and every
        // download fails until the next Connect.
        m_pConnection.reset();
        return false;
    }
    return receiver.Finish(rc);
}

bool CFtpDownloader::FindRemoteFile(const std::string& remoteFolder, const std::string& remoteName,
                                    std::string& remotePath, uint64_t& size) {
    // The publisher's files were made on a case-insensitive system: a name or a folder
    // may be spelled otherwise on the server. The path as given is tried first (in a
    // folder's spelling found earlier on this connection), then the name in the folder's
    // listing whatever its letter case.
    std::string folder = m_pConnection->KnownFolder(remoteFolder);
    remotePath = folder + remoteName;
    if (m_pConnection->QuerySize(remotePath, size)) return true;
    std::string spelling;
    const std::function<bool(const net::CFtpListEntry&)> match = [&](const net::CFtpListEntry& e) {
        if (!os::EqualNoCase(e.m_strName, remoteName)) return false;
        spelling = e.m_strName;
        size = e.m_nSize;
        return true;
    };
    if (!m_pConnection->List(folder, match)) {
        // A folder that cannot be listed: found through its parents, then the same two
        // lookups in it.
        std::string resolved;
        if (!m_pConnection->ResolveFolder(remoteFolder, resolved) || resolved == folder)
            return false;
        folder = resolved;
        remotePath = folder + remoteName;
        if (m_pConnection->QuerySize(remotePath, size)) return true;
        if (!m_pConnection->List(folder, match)) return false;
    }
    if (spelling.empty()) return false;
    remotePath = folder + spelling;
    return true;
}
