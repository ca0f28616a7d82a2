#pragma once
// A logged-in FTP connection to one patch server, on libcurl: the size query, the
// folder listing and the retrieval of one file. libcurl keeps the control connection
// open between the operations and logs in again by itself if the server dropped it.
//
// Every remote path is resolved from the start folder that the connection was made
// with (an absolute path as it stands), so no operation depends on the folder that an
// earlier one left the server in.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "net/CurlHandles.h"
#include "net/FtpListing.h"

namespace net {

class CInternetSession;

// What a retrieval delivers, in order: the server opened the file, then its bytes.
// Returning false from either stops the transfer.
class IFtpRetrieveSink {
public:
    virtual ~IFtpRetrieveSink() = default;
    virtual bool OnOpened() = 0;
    virtual bool OnData(const char* data, size_t size) = 0;
};

class CFtpConnection {
public:
    CFtpConnection(const CInternetSession& session, std::string host, long port, std::string user,
                   std::string password, std::string startFolder);
    ~CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    // From now on a set `*stop` ends the operation under way at libcurl's next progress
    // check (CURLE_ABORTED_BY_CALLBACK): during the connection, a listing, or a stalled
    // transfer as well.
    void SetStopFlag(const std::atomic<bool>* stop) { m_pStop = stop; }

    // Connects and logs in.
    bool Login();

    // The size of a remote file as the server reports it. False when the server knows
    // no such file (or cannot tell its size).
    bool QuerySize(const std::string& path, uint64_t& size);

    // Lists a folder and calls `onEntry` for each entry in it until it returns true.
    // True when the listing was received.
    bool List(const std::string& folder, const std::function<bool(const CFtpListEntry&)>& onEntry);

    // Retrieves a file in binary mode into `sink`.
    CURLcode Retrieve(const std::string& path, IFtpRetrieveSink& sink);

private:
    bool Prepare(const std::string& path, bool nobody);
    CURLcode Perform();

    static size_t OnListData(char* data, size_t size, size_t count, void* self);
    static size_t OnRetrieveData(char* data, size_t size, size_t count, void* self);
    static size_t OnRetrieveReply(char* data, size_t size, size_t count, void* self);
    static size_t OnIgnore(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const CInternetSession& m_session;
    std::string m_strHost;
    long m_nPort;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strStartFolder;
    CCurlEasy m_easy;
    const std::atomic<bool>* m_pStop = nullptr;

    // State of the operation under way.
    std::string m_strLine;
    bool m_bLineTooLong = false;
    const std::function<bool(const CFtpListEntry&)>* m_pOnEntry = nullptr;
    bool m_bEntryFound = false;
    IFtpRetrieveSink* m_pSink = nullptr;
    bool m_bOpened = false;
};

}  // namespace net
