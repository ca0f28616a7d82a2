#pragma once
// One HTTP request in flight: opened up to the head of its final response (after any
// redirects), its body left waiting on the connection until it is saved. The transfer
// is driven through a multi handle so that it can stop between head and body; the body
// then streams to a file block by block, so memory does not grow with its size. A
// compressed body (Content-Encoding) is decoded on the way; its limits count the
// decoded bytes, and the length it states is the compressed one.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "net/CurlHandles.h"

namespace net {

class CInternetSession;
class COutputFile;

class CHttpResponse {
public:
    CHttpResponse() = default;
    ~CHttpResponse();
    CHttpResponse(const CHttpResponse&) = delete;
    CHttpResponse& operator=(const CHttpResponse&) = delete;

    // Sends the request and waits for the head of the final response. CURLE_OK when it
    // arrived; otherwise the transfer error, described in `error`. A set `*stop` ends
    // the wait (CURLE_ABORTED_BY_CALLBACK), here and in SaveBody. `connectTimeoutMs`
    // above 0 bounds the connection in place of the session's limit.
    CURLcode Open(const CInternetSession& session, const std::string& url, std::string& error,
                  const std::atomic<bool>* stop = nullptr, long connectTimeoutMs = 0);
    // A connection to the server was made (the failure, if any, came after it).
    bool Connected() const;

    long Status() const;
    // The body length the response states (for a compressed body, the compressed
    // length); 0 when it states none. It only feeds progress.
    uint32_t StatedLength() const;

    // Receives the body into `file`. A body without a stated length (a compressed one
    // counts as such: its decoded length is not stated) that grows past `maxUnstated`
    // bytes, or any body longer than `maxBytes`, is cut off as an error (one stated
    // longer is not received at all). One save per response: false once the body was
    // taken (or given up).
    bool SaveBody(COutputFile& file, uint64_t maxUnstated, uint64_t maxBytes,
                  const std::atomic<bool>* stop = nullptr);

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    CURLcode Drive(bool untilHead, const std::atomic<bool>* stop);

    CCurlMulti m_multi;
    CCurlEasy m_easy;
    bool m_bAdded = false;
    bool m_bPaused = false;  // the first body bytes wait in libcurl for the save
    // The head of the final response (not one that libcurl follows elsewhere) is in.
    bool m_bHeadDone = false;
    long m_nHeadStatus = 0;
    bool m_bHeadLocation = false;
    bool m_bHeadEncoded = false;  // it names a content coding, which libcurl decodes
    bool m_bDone = false;
    bool m_bTaken = false;
    CURLcode m_result = CURLE_OK;
    COutputFile* m_pFile = nullptr;
    bool m_bLengthStated = false;
    curl_off_t m_nStatedLength = -1;  // as the head states it; -1 when it states none
    uint64_t m_nWritten = 0;
    uint64_t m_nMaxUnstated = 0;
    uint64_t m_nMaxBytes = 0;
    bool m_bWriteFailed = false;
    char m_szError[CURL_ERROR_SIZE] = {};
};

}  // namespace net
