#include "net/FtpConnection.h"

#include <cstring>

#include "net/FtpReply.h"
#include "net/FtpServerText.h"
#include "net/InternetSession.h"
#include "platform/os/NoCase.h"

namespace net {

CFtpConnection::CFtpConnection(const CInternetSession& session, std::string host, long port,
                               std::string user, std::string password, std::string startFolder)
    : m_session(session),
      m_strHost(std::move(host)),
      m_nPort(port),
      m_strUser(std::move(user)),
      m_strPassword(std::move(password)),
      m_strStartFolder(std::move(startFolder)) {}

CFtpConnection::~CFtpConnection() {
    // The password is not left behind in freed memory.
    if (!m_strPassword.empty()) {
        // Writing through a volatile pointer keeps the compiler from dropping stores to a string
        // that is about to be destroyed.
        volatile char* p = m_strPassword.data();
        for (size_t i = 0; i < m_strPassword.size(); ++i) p[i] = 0;
    }
}

// Options set in the block for a new handle last as long as the handle. Those after it are set on
// every call, because the previous operation may have left other values.
bool CFtpConnection::Prepare(const std::string& path, bool nobody) {
    if (HasControlBytes(path)) return false;
    if (!m_easy) {
        m_easy.Reset(curl_easy_init());
        if (!m_easy || !m_session.Apply(m_easy.Get())) {
            // A handle that is only half set up must not stay, or the next call would find it
            // present and skip this block.
            m_easy.Reset();
            return false;
        }
        // The password goes to libcurl on its own, never inside an address.
        curl_easy_setopt(m_easy.Get(), CURLOPT_USERNAME, m_strUser.c_str());
        curl_easy_setopt(m_easy.Get(), CURLOPT_PASSWORD, m_strPassword.c_str());
        // Stops libcurl from collapsing "/./" and "/../" in the path by its own rules.
        curl_easy_setopt(m_easy.Get(), CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(m_easy.Get(), CURLOPT_XFERINFOFUNCTION, &CFtpConnection::OnProgress);
        curl_easy_setopt(m_easy.Get(), CURLOPT_XFERINFODATA, this);
        // libcurl calls the progress function only with this option at 0; otherwise the stop flag
        // would not be read.
        curl_easy_setopt(m_easy.Get(), CURLOPT_NOPROGRESS, 0L);
    }
    // The address is put together part by part, so that no part of the server text can
    // become another part (a user, a port, a path).
    CCurlUrl url(curl_url());
    if (!url) return false;
    const std::string port = std::to_string(m_nPort);
    const std::string encoded = EncodeFtpUrlPath(ResolveRemotePath(m_strStartFolder, path));
    if (curl_url_set(url.Get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url.Get(), CURLUPART_HOST, m_strHost.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.Get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.Get(), CURLUPART_PATH, encoded.c_str(), 0) != CURLUE_OK)
        return false;
    char* text = nullptr;
    if (curl_url_get(url.Get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return false;
    const CURLcode rc = curl_easy_setopt(m_easy.Get(), CURLOPT_URL, text);
    // libcurl copies string options, so the text can be freed at once, before the result is
    // checked.
    curl_free(text);
    if (rc != CURLE_OK) return false;
    curl_easy_setopt(m_easy.Get(), CURLOPT_NOBODY, nobody ? 1L : 0L);
    // Puts back callbacks that discard everything. Left in place, those of an earlier List or
    // Retrieve would run with m_pOnEntry or m_pSink already null.
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEFUNCTION, &CFtpConnection::OnIgnore);
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy.Get(), CURLOPT_HEADERFUNCTION, &CFtpConnection::OnIgnore);
    curl_easy_setopt(m_easy.Get(), CURLOPT_HEADERDATA, this);
    return true;
}

CURLcode CFtpConnection::Perform() {
    return curl_easy_perform(m_easy.Get());
}

bool CFtpConnection::Login() {
    return Prepare("", true) && Perform() == CURLE_OK;
}

bool CFtpConnection::IsFor(const std::string& host, long port, const std::string& user,
                           const std::string& password, const std::string& startFolder) const {
    return host == m_strHost && port == m_nPort && user == m_strUser && password == m_strPassword &&
           startFolder == m_strStartFolder;
}

std::string CFtpConnection::KnownFolder(const std::string& folder) const {
    const auto known = m_folderSpellings.find(folder);
    return known == m_folderSpellings.end() ? folder : known->second;
}

bool CFtpConnection::ResolveFolder(const std::string& folder, std::string& spelling) {
    // The start folder and the root are where resolving begins.
    if (folder.empty() || folder == "/") {
        spelling = folder;
        return true;
    }
    if (const auto known = m_folderSpellings.find(folder); known != m_folderSpellings.end()) {
        spelling = known->second;
        return true;
    }
    std::string_view trimmed(folder);
    if (trimmed.back() == '/') trimmed.remove_suffix(1);
    const size_t cut = trimmed.rfind('/');
    const std::string parent(cut == std::string_view::npos ? "" : trimmed.substr(0, cut + 1));
    const std::string_view name = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
    if (name.empty()) return false;

    std::string found;
    const std::function<bool(const CFtpListEntry&)> match = [&](const CFtpListEntry& e) {
        if (!e.m_bFolder || !os::EqualNoCase(e.m_strName, name)) return false;
        found = e.m_strName;
        return true;
    };
    // The parent as known so far first; only one that cannot be listed is resolved in
    // turn, from its own parent.
    std::string parentSpelling = KnownFolder(parent);
    if (!List(parentSpelling, match)) {
        std::string resolved;
        if (!ResolveFolder(parent, resolved) || resolved == parentSpelling) return false;
        parentSpelling = resolved;
        if (!List(parentSpelling, match)) return false;
    }
    if (found.empty()) return false;
    spelling = parentSpelling + found + (folder.back() == '/' ? "/" : "");
    m_folderSpellings[folder] = spelling;
    return true;
}

bool CFtpConnection::QuerySize(const std::string& path, uint64_t& size) {
    // libcurl treats an FTP path ending in a slash as a folder to list, so such a path has no size
    // to ask for.
    if (path.empty() || path.back() == '/' || !Prepare(path, true)) return false;
    if (Perform() != CURLE_OK) return false;
    // libcurl reports -1 for an unknown length, which gives false and leaves `size` untouched. An
    // empty file reports 0 and succeeds.
    curl_off_t length = -1;
    curl_easy_getinfo(m_easy.Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) return false;
    size = static_cast<uint64_t>(length);
    return true;
}

bool CFtpConnection::List(const std::string& folder,
                          const std::function<bool(const CFtpListEntry&)>& onEntry) {
    std::string path = folder;
    // The final slash is what makes libcurl list the folder instead of retrieving a file: "pub"
    // becomes "pub/".
    if (!path.empty() && path.back() != '/') path += '/';
    if (!Prepare(path, false)) return false;
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEFUNCTION, &CFtpConnection::OnListData);
    m_strLine.clear();
    m_bLineTooLong = false;
    m_bEntryFound = false;
    // Points to the caller's function, so it is valid only until this call returns and is cleared
    // below.
    m_pOnEntry = &onEntry;
    const CURLcode rc = Perform();
    // A last line without its line feed.
    if (rc == CURLE_OK && !m_bEntryFound && !m_bLineTooLong && !m_strLine.empty()) {
        CFtpListEntry entry;
        if (ParseFtpListLine(m_strLine, entry)) m_bEntryFound = onEntry(entry);
    }
    m_pOnEntry = nullptr;
    m_strLine.clear();
    // Tells whether the listing arrived, not whether an entry was accepted; the caller learns that
    // from its own `onEntry`.
    return rc == CURLE_OK;
}

CURLcode CFtpConnection::Retrieve(const std::string& path, IFtpRetrieveSink& sink) {
    // Stands for every failure in Prepare, including a handle that could not be set up. The sink
    // has not been called then.
    if (!Prepare(path, false)) return CURLE_URL_MALFORMAT;
    curl_easy_setopt(m_easy.Get(), CURLOPT_WRITEFUNCTION, &CFtpConnection::OnRetrieveData);
    curl_easy_setopt(m_easy.Get(), CURLOPT_HEADERFUNCTION, &CFtpConnection::OnRetrieveReply);
    m_pSink = &sink;
    // Makes OnOpened run at most once per retrieval, whichever comes first: a preliminary reply,
    // the first data, or a successful end without either.
    m_bOpened = false;
    CURLcode rc = Perform();
    // A server that sends the file without a preliminary reply still opened it.
    if (rc == CURLE_OK && !m_bOpened && !sink.OnOpened()) rc = CURLE_WRITE_ERROR;
    m_pSink = nullptr;
    return rc;
}

size_t CFtpConnection::OnIgnore(char*, size_t size, size_t count, void*) {
    return size * count;
}

int CFtpConnection::OnProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* self = static_cast<CFtpConnection*>(p);
    // A nonzero result makes libcurl abort the transfer.
    return self->m_pStop && *self->m_pStop ? 1 : 0;
}

// libcurl may cut the listing anywhere, so m_strLine carries an unfinished line over to the next
// call: "ab" followed by "c\n" is parsed as "abc".
size_t CFtpConnection::OnListData(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CFtpConnection*>(p);
    const size_t n = size * count;
    // The listing is read to its end even after a match, so that the control
    // connection stays in step and can be used again.
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (!self->m_bEntryFound && !self->m_bLineTooLong) {
                CFtpListEntry entry;
                if (ParseFtpListLine(self->m_strLine, entry))
                    self->m_bEntryFound = (*self->m_pOnEntry)(entry);
            }
            self->m_strLine.clear();
            self->m_bLineTooLong = false;
        } else if (self->m_strLine.size() < kMaxListLine) {
            self->m_strLine += c;
        } else {
            // The line already holds kMaxListLine bytes, so it is skipped whole, not parsed cut
            // short. The next line feed clears the flag.
            self->m_bLineTooLong = true;
        }
    }
    return n;
}

size_t CFtpConnection::OnRetrieveReply(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CFtpConnection*>(p);
    const size_t n = size * count;
    CFtpReplyLine reply;
    if (!self->m_bOpened && ParseFtpReplyLine(std::string_view(data, n), reply) &&
        IsPreliminary(reply)) {
        self->m_bOpened = true;
        // A count other than the one delivered makes libcurl end the transfer with
        // CURLE_WRITE_ERROR; this is how the sink stops it.
        if (!self->m_pSink->OnOpened()) return 0;
    }
    return n;
}

size_t CFtpConnection::OnRetrieveData(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CFtpConnection*>(p);
    const size_t n = size * count;
    if (!self->m_bOpened) {
        self->m_bOpened = true;
        if (!self->m_pSink->OnOpened()) return 0;
    }
    return self->m_pSink->OnData(data, n) ? n : 0;
}

}  // namespace net
