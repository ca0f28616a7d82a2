/*
 * Keeps one Ed25519 private key in OpenSSL's form, and makes, stores, loads and signs with it.
 * Generate or Load must succeed first: without a key, WriteNewFile returns false, and
 * PublicKeyText and Sign return an empty string. On disk the key is unencrypted PEM guarded by the
 * file mode alone, so writing sets 0600 and loading refuses a file that group or others can read
 * or write. Where an OpenSSL call fails, its error queue is emptied before the method returns.
 */
#include "tools/pack/SigningKey.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/Signature.h"
#include "platform/os/ScopedFd.h"

namespace pack {
namespace {

constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
constexpr mode_t kKeyMode = 0600;
// Group or others may read or write the file.
constexpr mode_t kLooseBits = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

struct CPkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CFileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};

// An encrypted key is refused, never prompted for: the tool runs in scripts.
int NoPassphrase(char*, int, int, void*) {
    // OpenSSL takes -1 as a failed callback and gives up on the key. With no callback at all, its
    // default one would ask on the terminal.
    return -1;
}

// Must be called straight after the call that failed, because errno is read only here.
std::string SystemError(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

// OpenSSL's reasons stay in its queue otherwise and would show up in a later failure.
bool OpenSslFailed(std::string& error, const std::string& why) {
    ERR_clear_error();
    error = why;
    return false;
}

}  // namespace

void CSigningKey::CFree::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

CSigningKey::CSigningKey() = default;
CSigningKey::~CSigningKey() = default;

bool CSigningKey::Generate(std::string& error) {
    std::unique_ptr<EVP_PKEY_CTX, CPkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
        return OpenSslFailed(error, "no Ed25519 key could be made");
    // Reached only on success, so a failed Generate leaves an earlier key in place. Load differs:
    // it drops the old key first.
    m_key.reset(key);
    return true;
}

bool CSigningKey::WriteNewFile(const std::string& path, std::string& error) const {
    if (!m_key) return OpenSslFailed(error, "no key to write");
    // O_EXCL also refuses a link, dangling or not: the key goes nowhere but `path`.
    os::CScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kKeyMode));
    if (!fd.IsOpen()) {
        if (errno == EEXIST)
            error = path + ": exists already; a key file is never replaced";
        else
            error = SystemError(path);
        return false;
    }
    // The umask may have taken the owner's bits too; never loosens the mode.
    errno = 0;
    bool ok = ::fchmod(fd.Get(), kKeyMode) == 0;
    std::unique_ptr<FILE, CFileClose> file(ok ? ::fdopen(fd.Get(), "w") : nullptr);
    // From here the stream owns the descriptor; keeping it in `fd` as well would close it twice.
    // If fdopen failed, `fd` still closes it.
    if (file) fd.Release();
    // The null cipher writes the key unencrypted, the only form Load accepts.
    ok = file &&
         PEM_write_PrivateKey(file.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The order matters: fflush moves the stream's buffer to the kernel and fsync moves it to
    // disk. Syncing first would miss what is still buffered.
    ok = ok && std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    // Saved because the close and the unlink below may change errno. It was zeroed above, so a 0
    // here means that no system reason is known, and none is shown.
    int saved = errno;
    // Closed by hand because the deleter ignores the result of fclose, which can report a late
    // write error. An earlier failure keeps its own reason.
    if (file && std::fclose(file.release()) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // O_EXCL made sure that this call created the file, so removing it cannot destroy an older
    // key.
    if (!ok) {
        ::unlink(path.c_str());
        ERR_clear_error();
        error = path + ": the key could not be written";
        if (saved != 0) error += std::string(" (") + std::strerror(saved) + ")";
        return false;
    }
    return true;
}

bool CSigningKey::Load(const std::string& path, std::string& error) {
    // Dropped first, so that after a failed Load no former key can sign by mistake.
    m_key.reset();
    // Non-blocking: a FIFO under the key's name is refused below, never waited on.
    os::CScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    // Asks the open descriptor, not the path, so the checks below concern the very file that is
    // read, even if the name is given to another meanwhile.
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0) {
        error = SystemError(path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a key file";
        return false;
    }
    // For example, 0640 is refused for the group's read bit, while 0600 and 0400 pass.
    if (st.st_mode & kLooseBits) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        error = path + ": mode " + mode +
                " lets group or others read or write this private key; make it the owner's "
                "alone (chmod 600) or, if it may have been read, make a new key";
        return false;
    }
    std::unique_ptr<FILE, CFileClose> file(::fdopen(fd.Get(), "r"));
    if (!file) {
        error = SystemError(path);
        return false;
    }
    fd.Release();
    EVP_PKEY* key = PEM_read_PrivateKey(file.get(), nullptr, NoPassphrase, nullptr);
    m_key.reset(key);
    // The PEM reader accepts other key types too, such as RSA, so the type is checked separately.
    // Such a key is freed at once and never stays in m_key.
    if (!m_key || EVP_PKEY_get_id(m_key.get()) != EVP_PKEY_ED25519) {
        m_key.reset();
        return OpenSslFailed(error,
                             path + ": not an Ed25519 private key (PEM, PKCS#8, unencrypted)");
    }
    return true;
}

std::string CSigningKey::PublicKeyText() const {
    unsigned char raw[kPublicKeyBytes];
    // Goes in as the room in `raw` and comes back as the number of bytes written.
    size_t length = sizeof raw;
    if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length) != 1 ||
        length != kPublicKeyBytes) {
        ERR_clear_error();
        return "";
    }
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(raw), length));
}

// An empty result is the only sign of failure, so callers must test for it before using the text.
std::string CSigningKey::Sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, CMdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned char signature[kSignatureBytes];
    size_t length = sizeof signature;
    // Ed25519 signs the message itself in one pass: no digest is named.
    if (!m_key || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != kSignatureBytes) {
        ERR_clear_error();
        return "";
    }
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(signature), length));
}

}  // namespace pack
