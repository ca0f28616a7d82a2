#pragma once
// A logged-in FTP connection to one patch server, on libcurl: the size query, the
// folder listing and the retrieval of one file. libcurl keeps the control connection
// open between the operations and logs in again by itself if the server dropped it.
//
// Every remote path is resolved from the start folder that the connection was made
// with, itself below the folder the login lands in ("" is that folder; an absolute
// path stands as it is), so no operation depends on the folder that an earlier one
// left the server in.
//
// Folders that a case-sensitive server spells in other letter case are found by
// listing their parents, one level at a time, and remembered for the connection's life.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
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

    // Whether this is the connection that these would make.
    bool IsFor(const std::string& host, long port, const std::string& user,
               const std::string& password, const std::string& startFolder) const;

    // The size of a remote file as the server reports it. False when the server knows
    // no such file (or cannot tell its size).
    bool QuerySize(const std::string& path, uint64_t& size);

    // Lists a folder and calls `onEntry` for each entry in it until it returns true.
    // True when the listing was received.
    bool List(const std::string& folder, const std::function<bool(const CFtpListEntry&)>& onEntry);

    // Retrieves a file in binary mode into `sink`.
    CURLcode Retrieve(const std::string& path, IFtpRetrieveSink& sink);

    // `folder` ("" or ending in "/") as the server spells it, as far as this connection
    // has found out: the spelling ResolveFolder found, or `folder` itself.
    std::string KnownFolder(const std::string& folder) const;
    // Finds the server's spelling of a folder that cannot be listed as given: lists its
    // parent (resolved the same way if that cannot be listed either) and takes the first
    // folder whose name matches ignoring ASCII letter case. Each spelling found is kept,
    // so a folder costs one listing of its parent per connection. False when some level
    // has no such folder.
    bool ResolveFolder(const std::string& folder, std::string& spelling);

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
    // Folders as asked for ("patch/pkg/") and as the server spells them ("Patch/PKG/").
    std::map<std::string, std::string> m_folderSpellings;

    // State of the operation under way.
    std::string m_strLine;
    bool m_bLineTooLong = false;
    const std::function<bool(const CFtpListEntry&)>* m_pOnEntry = nullptr;
    bool m_bEntryFound = false;
    IFtpRetrieveSink* m_pSink = nullptr;
    bool m_bOpened = false;
};

}  // namespace net
