/*
 * Checks a signed release and prints what is wrong with it. The manifest's signature, expiry and
 * version are judged first; only a valid manifest is then compared with the release's files, in
 * both directions. The server lists' signatures are checked separately, whatever came of the
 * manifest. Each step adds its findings to one shared counter and lets the next step run, so a
 * single run shows as many problems as possible, and the counter alone decides the exit code at
 * the end.
 */
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <set>

#include "config/ConfigKeys.h"
#include "formats/ServerPath.h"
#include "formats/Sha256.h"
#include "formats/Signature.h"
#include "formats/SignedManifest.h"
#include "platform/os/FileSystem.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/ReleaseContents.h"
#include "tools/pack/ReleaseFiles.h"
#include "tools/pack/Usage.h"

namespace pack {
namespace {

using Kind = CReleaseManifest::Kind;

// Every problem is one line on stdout, naming its file.
class CProblems {
public:
    // Prints at once, so the lines appear in the order of the checks.
    void Add(const std::string& text) {
        std::printf("%s\n", text.c_str());
        ++m_nCount;
    }
    size_t Count() const { return m_nCount; }

private:
    size_t m_nCount = 0;
};

// The file's size and SHA-256 against its manifest entry.
void CheckFile(const std::string& path, const CReleaseManifest::Entry& entry, CProblems& problems) {
    uint64_t size = 0;
    // An empty digest is the sign of a failed read. A size of 0 is not, because an empty file has
    // a digest too. Digests are compared as text, so both sides need the same spelling of the hex
    // digits.
    const std::string sha256 = GetFileSha256(path, &size);
    if (sha256.empty())
        problems.Add(path + ": missing or unreadable");
    else if (size != entry.size || sha256 != entry.sha256)
        problems.Add(path + ": differs from the manifest (" + std::to_string(size) +
                     " bytes, SHA-256 " + sha256 + "; signed: " + std::to_string(entry.size) +
                     " bytes, " + entry.sha256 + ")");
}

// The release's files against a manifest whose signature holds: each one described
// and unchanged, and nothing described that the release does not have.
void CheckFiles(const CReleaseManifest& manifest, const std::string& releaseDir,
                const std::string& launcherDir, CProblems& problems) {
    CReleaseContents contents;
    contents.Collect(releaseDir, launcherDir);
    for (const std::string& problem : contents.Problems()) problems.Add(problem);
    // Entries are remembered by address: Find has to return a pointer into m_entries, and that
    // list must not change before the second loop has compared the addresses.
    std::set<const CReleaseManifest::Entry*> described;
    for (const CReleaseFile& file : contents.Files()) {
        const CReleaseManifest::Entry* entry = manifest.Find(file.m_kind, file.m_strName);
        if (!entry) {
            problems.Add(file.m_strPath + ": not in the manifest");
            continue;
        }
        // Marked before the comparison, so a file that differs gets one line here and is not
        // reported again below.
        described.insert(entry);
        CheckFile(file.m_strPath, *entry, problems);
    }
    for (const CReleaseManifest::Entry& entry : manifest.m_entries) {
        if (described.count(&entry)) continue;
        // A control file that the release lacks is checked where it should be, so that
        // the line tells it is missing; the others are not in the lists at all.
        if (entry.kind == Kind::Control) {
            // The name is about to be joined to a local path, so one that would lead out of the
            // release folder is reported without opening anything.
            if (IsSafeServerPath(entry.name))
                CheckFile(releaseDir + os::ToLocalPath(entry.name), entry, problems);
            else
                problems.Add(releaseDir + cfg::kManifestName + ": describes the control file '" +
                             entry.name + "' outside the release folder");
            continue;
        }
        // Control entries are done with above, so whatever is not a package here belongs to the
        // launcher list.
        const std::string list = entry.kind == Kind::Package ? releaseDir + kCatalogueFile
                                                             : releaseDir + kLauncherListFile;
        problems.Add(list + ": does not list the " + ManifestKindName(entry.kind) + " '" +
                     entry.name + "' that the manifest describes");
    }
}

}  // namespace

int RunVerify(const Args& args) {
    const std::string command = "verify";
    CCommandLine line;
    if (!line.Parse(args, {"public-key", "launcher-dir", "server-list"}, {"server-list"}))
        return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 1) return UsageError(command, "needs one RELEASE_DIR");
    auto publicKey = line.Value("public-key");
    std::string raw;
    if (!publicKey) return UsageError(command, "needs --public-key KEY");
    // The decoded length is tested because the text's length is not enough: 31, 32 and 33 bytes
    // all give 44 base64 characters. The decoded bytes serve only this test; the checks below take
    // the text.
    if (!DecodeBase64(*publicKey, raw) || raw.size() != 32)
        return UsageError(command, "--public-key takes the base64 text of a 32-byte Ed25519 key");
    const std::vector<std::string> keys{*publicKey};
    const std::vector<std::string> serverLists = line.Values("server-list");
    const std::string releaseDir = FolderArg(line.Positionals()[0]);
    const std::string launcherDir = FolderArg(line.Value("launcher-dir").value_or(releaseDir));

    CProblems problems;
    CManifestCheck check;
    check.keys = keys;
    check.now = static_cast<int64_t>(std::time(nullptr));
    // Only the first server list sets the expected version. If it cannot be read, check.ver keeps
    // its initial value, and the problem added here makes the command fail whatever the manifest
    // check says.
    if (!serverLists.empty()) {
        if (os::CanOpenForReading(serverLists.front()))
            check.ver = cfg::Read(cfg::kVer, serverLists.front());
        else
            problems.Add(serverLists.front() + ": cannot be read");
    }

    const std::string manifestPath = releaseDir + cfg::kManifestName;
    const std::string signaturePath = releaseDir + cfg::kManifestSignatureName;
    std::string manifestText, signature, error;
    CReleaseManifest manifest;
    bool trusted = false;
    if (!ReadLocalFile(manifestPath, manifestText, error)) {
        problems.Add(error);
    } else if (!ReadLocalFile(signaturePath, signature, error)) {
        problems.Add(error);
    } else {
        const ManifestVerdict verdict =
            CheckSignedManifest(manifestText, signature, check, manifest);
        trusted = verdict == ManifestVerdict::Valid;
        // Handled apart from the other verdicts so that the line can show both versions. It names
        // the first server list, so it relies on this verdict arising only when such a list was
        // given.
        if (verdict == ManifestVerdict::OtherVersion)
            problems.Add(manifestPath + ": is for version '" + manifest.m_strVer + "', " +
                         serverLists.front() + " has '" + check.ver + "'");
        else if (!trusted)
            problems.Add(manifestPath + ": " + ManifestVerdictText(verdict));
    }
    // Nothing a manifest says is used before its signature holds.
    if (trusted) CheckFiles(manifest, releaseDir, launcherDir, problems);

    for (const std::string& list : serverLists) {
        const std::string sigPath = list + cfg::kSignatureSuffix;
        std::string bytes, listSignature;
        // The signature is read only if the list itself could be read, so error holds the message
        // of the first read that failed and each list adds at most one line.
        if (!ReadLocalFile(list, bytes, error) || !ReadLocalFile(sigPath, listSignature, error))
            problems.Add(error);
        else if (!SignedByAnyOf(keys, bytes, listSignature))
            problems.Add(list + ": " + sigPath + " is not its signature by this key");
    }

    // Every way of leaving trusted false has added a problem, so the line below is reached only
    // with a valid manifest, and the values it prints are signed ones.
    if (problems.Count() != 0) return kExitFailure;
    std::printf("%s: release %" PRIu64 " for version %s, signed, %zu files as described\n",
                manifestPath.c_str(), manifest.m_nRelease, manifest.m_strVer.c_str(),
                manifest.m_entries.size());
    return kExitSuccess;
}

}  // namespace pack
