/*
 * Puts signatures on what a test publisher serves, along two paths: a release is copied to a
 * scratch folder, signed there by the external tool, and its manifest and signature are written
 * back, while server lists are signed in process through OpenSSL. Both cover the files as they
 * stand at the call, so sign after publishing and again after a change.
 */
#include "tests/patch/TestSigning.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "formats/Signature.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

std::string KeyPath(const std::string& name) {
    return std::string(ORVIX_SIGNING_KEYS) + "/" + name + ".pem";
}

}  // namespace

// An empty string stands for every failure: no key file, an unreadable key or a failed signing.
// The owners free context, key and file in that order.
std::string SignWithTestKey(const std::string& keyName, const std::string& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(KeyPath(keyName).c_str(), "r"),
                                               &std::fclose);
    if (!file) return "";
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
        PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // With no digest named, the key's own type decides the hashing.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return "";
    unsigned char signature[64];
    // Goes in as the buffer's capacity and comes back as the bytes written; a full 64 give 88
    // base64 characters and the newline.
    size_t length = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
        return "";
    return EncodeBase64(std::string(reinterpret_cast<char*>(signature), length)) + "\n";
}

std::string SignPublishedRelease(CPublisher& publisher, const std::string& keyName, int number,
                                 const std::string& ver) {
    // The key gets a folder of its own, outside the one being signed.
    CTempDir dir, keys;
    const std::string web = publisher.m_web / "sv/";
    for (const char* name : {"Compress.fix", "VersionCheck.vck", "OrvexVersionCheck.vck"})
        fs::copy_file(web + name, dir / name);
    fs::copy(publisher.Packages(), dir / kPackageFolder, fs::copy_options::recursive);
    // The tool takes a private key only when nobody else may read it.
    const std::string key = keys / (keyName + ".pem");
    fs::copy_file(KeyPath(keyName), key);
    ::chmod(key.c_str(), 0600);
    if (Run({ORVIX_PACK, "sign", dir.Path(), "--key", key, "--number", std::to_string(number),
             "--ver", ver, "--launcher-dir", publisher.m_ftp / "patch"}) != 0) {
        ADD_FAILURE() << "orvix-pack sign failed";
        return "";
    }
    const std::string manifest = ReadText(dir / "Release.manifest");
    WriteText(web + "Release.manifest", manifest);
    WriteText(web + "Release.manifest.sig", ReadText(dir / "Release.manifest.sig"));
    MakeReadable(publisher.m_web.Path());
    return manifest;
}

void SignPublishedServerLists(CPublisher& publisher, const std::string& keyName) {
    // The signature's name is the list's plus ".sig", as in sv/Config.ini.sig.
    for (const char* path : {"skyvault_full/Config.ini", "sv/Config.ini"})
        WriteText(publisher.m_web / (std::string(path) + ".sig"),
                  SignWithTestKey(keyName, ReadText(publisher.m_web / path)));
    MakeReadable(publisher.m_web.Path());
}

}  // namespace testing_support
