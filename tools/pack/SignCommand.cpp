/*
 * Signs a release: the options are checked, the key is loaded, the files are collected and hashed
 * into a manifest, and the manifest and its signature are written to the release folder. Nothing
 * is written before every file is hashed and the manifest text has been read back. Each server
 * list is then signed with the same key, its signature going into a file beside it.
 */
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "config/ConfigKeys.h"
#include "formats/ReleaseManifest.h"
#include "formats/Sha256.h"
#include "formats/Signature.h"
#include "platform/os/FileSystem.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/ReleaseContents.h"
#include "tools/pack/ReleaseFiles.h"
#include "tools/pack/SigningKey.h"
#include "tools/pack/Usage.h"

namespace pack {
namespace {

constexpr uint64_t kDefaultExpiryDays = 30;
// A century: far beyond any release's life, and no overflow of the expiry time.
constexpr uint64_t kMaxExpiryDays = 36500;
// 64 bits wide because the largest expiry, 36500 days, is 3,153,600,000 seconds, more than a
// signed 32-bit value holds.
constexpr int64_t kSecondsPerDay = 86400;

// The signature file's text: the base64 signature on one line.
bool WriteSignature(const CSigningKey& key, const std::string& path, std::string_view bytes,
                    std::string& error) {
    // The signature covers exactly `bytes`. The line break added below belongs to the signature
    // file and is not signed.
    std::string signature = key.Sign(bytes);
    // Checked as a launcher will check it, so that a fault here never ships.
    if (signature.empty() || !VerifyEd25519(key.PublicKeyText(), bytes, signature)) {
        error = path + ": the signature could not be made";
        return false;
    }
    if (!os::WriteFileAtomic(path, signature + "\n")) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

int RunSign(const Args& args) {
    const std::string command = "sign";
    CCommandLine line;
    if (!line.Parse(args, {"key", "number", "expires", "ver", "launcher-dir", "server-list"},
                    {"server-list"}))
        return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 1) return UsageError(command, "needs one RELEASE_DIR");
    auto keyPath = line.Value("key");
    if (!keyPath || keyPath->empty()) return UsageError(command, "needs --key KEYFILE");

    CReleaseManifest manifest;
    auto number = line.Value("number");
    if (!number) return UsageError(command, "needs --number N, the release's number");
    // The limit handed to the parser is only an upper one, so 0 needs a test of its own.
    if (!ParseUnsigned(*number, UINT64_MAX, manifest.m_nRelease) || manifest.m_nRelease == 0)
        return UsageError(command, "--number takes a decimal number from 1");
    uint64_t days = kDefaultExpiryDays;
    if (auto expires = line.Value("expires")) {
        if (!ParseUnsigned(*expires, kMaxExpiryDays, days) || days == 0)
            return UsageError(command, "--expires takes a number of days from 1 to " +
                                           std::to_string(kMaxExpiryDays));
    }
    const std::vector<std::string> serverLists = line.Values("server-list");
    // Tried this early because the lists are read for signing only at the end, after the whole
    // release has been hashed.
    for (const std::string& list : serverLists)
        if (!os::CanOpenForReading(list)) return Failure(list + ": cannot be read");
    // A given --ver wins over the lists. Without it, the first list alone decides the version.
    if (auto ver = line.Value("ver")) {
        manifest.m_strVer = *ver;
    } else if (!serverLists.empty()) {
        // Read as the launcher reads it, cut to the same buffer.
        manifest.m_strVer = cfg::Read(cfg::kVer, serverLists.front());
    }
    if (manifest.m_strVer.empty())
        return UsageError(command, "needs --ver VER or a --server-list whose [common] Ver is set");
    if (manifest.m_strVer.size() > CReleaseManifest::kMaxVer || HasManifestControlBytes(manifest.m_strVer))
        return UsageError(command, "the version is longer than " +
                                       std::to_string(CReleaseManifest::kMaxVer) +
                                       " bytes or holds control bytes");
    // Compared only when --ver was given, since otherwise the version came from this very list. A
    // difference is a warning and the signing goes on.
    if (!serverLists.empty() && line.Value("ver") &&
        cfg::Read(cfg::kVer, serverLists.front()) != manifest.m_strVer)
        Warning(serverLists.front() + ": its Ver is not '" + manifest.m_strVer +
                "'; launchers that read it refuse this release");

    // The key first: a refused key costs no hashing.
    CSigningKey key;
    std::string error;
    if (!key.Load(*keyPath, error)) return Failure(error);

    const std::string releaseDir = FolderArg(line.Positionals()[0]);
    // Without --launcher-dir the launcher files are looked for in the release folder.
    const std::string launcherDir = FolderArg(line.Value("launcher-dir").value_or(releaseDir));
    CReleaseContents contents;
    if (!contents.Collect(releaseDir, launcherDir)) {
        // Failure is called for its message here and its result is dropped: every problem is
        // shown, then one exit code is returned.
        for (const std::string& problem : contents.Problems()) Failure(problem);
        return kExitFailure;
    }
    const std::time_t now = std::time(nullptr);
    // The term runs from before the hashing. The default of 30 days adds 2,592,000 seconds.
    manifest.m_nExpires = static_cast<int64_t>(now) + static_cast<int64_t>(days) * kSecondsPerDay;
    for (const CReleaseFile& file : contents.Files()) {
        CReleaseManifest::Entry entry{file.m_kind, file.m_strName, 0, ""};
        entry.sha256 = GetFileSha256(file.m_strPath, &entry.size);
        if (entry.sha256.empty()) return Failure(file.m_strPath + ": missing or unreadable");
        // A size of 4,294,967,295 bytes still passes; one byte more is refused.
        if (entry.size > UINT32_MAX)
            return Failure(file.m_strPath + ": larger than a launcher takes (4 GiB)");
        if (!manifest.Add(std::move(entry)))
            return Failure(file.m_strPath + ": a second file named '" + file.m_strName + "'");
    }

    // What is signed is what a launcher will read: the text must parse back as itself.
    const std::string text = manifest.Format();
    // Parsing without an error is not enough: a field could be read back as another value.
    // Formatting the parsed manifest again and comparing the texts shows that too.
    CReleaseManifest readBack;
    std::string why;
    if (!readBack.Parse(text, &why) || readBack.Format() != text)
        return Failure("the manifest would not read back (" + why + ")");
    const std::string manifestPath = releaseDir + cfg::kManifestName;
    if (!os::WriteFileAtomic(manifestPath, text))
        return Failure(manifestPath + ": cannot be written");
    // Signs the text in memory, the same string that was just written as the manifest, so the two
    // files belong together.
    if (!WriteSignature(key, releaseDir + cfg::kManifestSignatureName, text, error))
        return Failure(error);

    for (const std::string& list : serverLists) {
        // The list is signed byte for byte as it lies on disk. Any later edit, even of a blank,
        // needs a new signature.
        std::string bytes;
        if (!ReadLocalFile(list, bytes, error)) return Failure(error);
        if (!WriteSignature(key, list + cfg::kSignatureSuffix, bytes, error)) return Failure(error);
    }

    // The question mark stays when the time cannot be converted. A date such as "2030-01-01 00:00
    // UTC" takes 20 characters and its terminator, so it fits.
    char until[32] = "?";
    const std::time_t expires = static_cast<std::time_t>(manifest.m_nExpires);
    struct tm utc;
    if (gmtime_r(&expires, &utc)) std::strftime(until, sizeof until, "%Y-%m-%d %H:%M UTC", &utc);
    std::printf("%s: release %" PRIu64 " for version %s, %zu files, valid until %s\n",
                manifestPath.c_str(), manifest.m_nRelease, manifest.m_strVer.c_str(),
                manifest.m_entries.size(), until);
    return kExitSuccess;
}

}  // namespace pack
