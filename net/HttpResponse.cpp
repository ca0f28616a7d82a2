#include "net/HttpResponse.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "net/InternetSession.h"
#include "net/OutputFile.h"

namespace net {

namespace {

// An address the request line could not carry as it stands: a space would otherwise be
// sent encoded, to a path the publisher never named.
bool IsWellFormedUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return !url.empty();
}

// The statuses whose Location libcurl follows.
bool IsFollowedRedirect(long status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 ||
           status == 308;
}

// How long one wait for network activity lasts before libcurl checks its time limits
// and the stop request is read.
constexpr int kPollMs = 100;

}  // namespace

CHttpResponse::~CHttpResponse() {
    if (m_bAdded) curl_multi_remove_handle(m_multi.Get(), m_easy.Get());
}

CURLcode CHttpResponse::Open(const CInternetSession& session, const std::string& url,
                             std::string& error, const std::atomic<bool>* stop,
                             long connectTimeoutMs) {
    m_multi.Reset(curl_multi_init());
    m_easy.Reset(curl_easy_init());
    if (!m_multi || !m_easy || !session.Apply(m_easy.Get()) ||
        (connectTimeoutMs > 0 &&
         curl_easy_setopt(m_easy.Get(), CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs) != CURLE_OK)) {
        error = "The internet session could not be set up";
        return CURLE_FAILED_INIT;
    }
    curl_easy_setopt(m_easy.Get(), CURLOPT_ERRORBUFFER, m_szError);
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEFUNCTION, &CHttpResponse::OnWrite);
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy.Get(), CURLOPT_HEADERFUNCTION, &CHttpResponse::OnHeader);
    curl_easy_setopt(m_easy.Get(), CURLOPT_HEADERDATA, this);
    if (!IsWellFormedUrl(url) ||
        curl_easy_setopt(m_easy.Get(), CURLOPT_URL, url.c_str()) != CURLE_OK) {
        error = curl_easy_strerror(CURLE_URL_MALFORMAT);
        return CURLE_URL_MALFORMAT;
    }
    if (curl_multi_add_handle(m_multi.Get(), m_easy.Get()) != CURLM_OK) {
        error = "The internet session could not be set up";
        return CURLE_FAILED_INIT;
    }
    m_bAdded = true;
    const CURLcode rc = Drive(true, stop);
    if (rc != CURLE_OK) {
        error = m_szError[0] ? m_szError : curl_easy_strerror(rc);
        return rc;
    }
    curl_easy_getinfo(m_easy.Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &m_nStatedLength);
    // The length of a compressed body is not the length of what libcurl decodes from it.
    m_bLengthStated = m_nStatedLength >= 0 && !m_bHeadEncoded;
    return CURLE_OK;
}

bool CHttpResponse::Connected() const {
    curl_off_t connected = 0;
    return m_easy &&
           curl_easy_getinfo(m_easy.Get(), CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
           connected > 0;
}

long CHttpResponse::Status() const {
    long status = 0;
    if (m_easy) curl_easy_getinfo(m_easy.Get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

uint32_t CHttpResponse::StatedLength() const {
    // Longer bodies were refused when the head arrived (the session's size limit).
    return m_nStatedLength > 0 && m_nStatedLength <= static_cast<curl_off_t>(UINT32_MAX)
               ? static_cast<uint32_t>(m_nStatedLength)
               : 0;
}

bool CHttpResponse::SaveBody(COutputFile& file, uint64_t maxUnstated, uint64_t maxBytes,
                             const std::atomic<bool>* stop) {
    if (m_bTaken || !m_bAdded) return false;
    m_bTaken = true;
    if (m_bLengthStated && static_cast<uint64_t>(m_nStatedLength) > maxBytes) return false;
    if (m_bDone) return m_result == CURLE_OK;  // a response without a body
    m_pFile = &file;
    m_nMaxUnstated = maxUnstated;
    m_nMaxBytes = maxBytes;
    bool ok = true;
    if (m_bPaused) {
        m_bPaused = false;
        // Hands the bytes held since the head to OnWrite, then goes on receiving.
        ok = curl_easy_pause(m_easy.Get(), CURLPAUSE_CONT) == CURLE_OK;
    }
    ok = ok && !m_bWriteFailed && Drive(false, stop) == CURLE_OK && !m_bWriteFailed;
    m_pFile = nullptr;
    return ok;
}

size_t CHttpResponse::OnHeader(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CHttpResponse*>(p);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response: an interim one, a redirect, or the final one.
        self->m_bHeadDone = false;
        self->m_bHeadLocation = false;
        self->m_bHeadEncoded = false;
        const size_t space = line.find(' ');
        self->m_nHeadStatus = space == std::string_view::npos
                                  ? 0
                                  : std::strtol(std::string(line.substr(space + 1, 3)).c_str(),
                                                nullptr, 10);
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        self->m_bHeadLocation = true;
    } else if (line.size() > 17 && strncasecmp(line.data(), "content-encoding:", 17) == 0) {
        // "identity" is no coding; any other one changes the length of the body.
        std::string_view coding = line.substr(17);
        while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
            coding.remove_prefix(1);
        while (!coding.empty() && (coding.back() == '\r' || coding.back() == '\n' ||
                                   coding.back() == ' ' || coding.back() == '\t'))
            coding.remove_suffix(1);
        if (!coding.empty() &&
            !(coding.size() == 8 && strncasecmp(coding.data(), "identity", 8) == 0))
            self->m_bHeadEncoded = true;
    } else if (line == "\r\n" || line == "\n") {
        const long status = self->m_nHeadStatus;
        self->m_bHeadDone =
            status >= 200 && !(IsFollowedRedirect(status) && self->m_bHeadLocation);
    }
    return n;
}

size_t CHttpResponse::OnWrite(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CHttpResponse*>(p);
    const size_t n = size * count;
    if (!self->m_pFile) {
        // The head is complete: keep the body on the connection until it is saved.
        self->m_bPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if ((!self->m_bLengthStated && self->m_nWritten + n > self->m_nMaxUnstated) ||
        self->m_nWritten + n > self->m_nMaxBytes) {
        self->m_bWriteFailed = true;
        return 0;
    }
    if (!self->m_pFile->Write(data, n)) {
        self->m_bWriteFailed = true;
        return 0;
    }
    self->m_nWritten += n;
    return n;
}

CURLcode CHttpResponse::Drive(bool untilHead, const std::atomic<bool>* stop) {
    for (;;) {
        if (stop && *stop) {
            std::snprintf(m_szError, sizeof m_szError, "The transfer was stopped");
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        if (curl_multi_perform(m_multi.Get(), &running) != CURLM_OK) return CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi.Get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                m_bDone = true;
                m_result = msg->data.result;
            }
        }
        // The open is over with the final head; a body cut or stalled after it is the
        // save's failure.
        if (untilHead && (m_bPaused || m_bHeadDone)) return CURLE_OK;
        if (m_bDone) return m_result;
        if (curl_multi_poll(m_multi.Get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
}

}  // namespace net
