// Signed releases through the built tool: keygen's key file, sign and verify of a
// release that build made with a launcher list beside it, and each fault that verify
// must name by its file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/ReleaseManifest.h"
#include "formats/Sha256.h"
#include "formats/Signature.h"
#include "tests/support/TempDir.h"
#include "tests/tools/PackRunner.h"
#include "tests/tools/ReleaseTree.h"
#include "tools/pack/ReleaseFiles.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;
using Kind = CReleaseManifest::Kind;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t Lines(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A new key in `path`; its public key as keygen printed it.
std::string MakeKey(const std::string& path) {
    CRunResult r = RunPack({"keygen", "--out", path});
    EXPECT_EQ(r.m_nCode, 0) << r.m_strErr;
    std::string key = r.m_strOut;
    if (!key.empty() && key.back() == '\n') key.pop_back();
    return key;
}

std::string ServerList(const std::string& ver, const std::string& region) {
    return "[common]\r\nRegionNum=1\r\nVer=" + ver + "\r\n[Region1]\r\nName=" + region + "\r\n";
}

// A release as build writes it, with a launcher list whose names take two spellings
// that launchers read as one ("\.\Orvix.exe", "\skin\Interface.dll"), the launcher
// files in a folder of their own, and two server lists.
class SignCli : public ::testing::Test {
protected:
    void SetUp() override {
        MakeReleaseTree(m_dir / "game/");
        CRunResult build = RunPack({"build", m_dir / "game/", m_release, "--package-size",
                                    kPackageSize, "--time", kReleaseTime});
        ASSERT_EQ(build.m_nCode, 0) << build.m_strErr;
        fs::create_directories(m_launcher + "skin");
        WriteText(m_launcher + "Orvix.exe", "launcher program");
        WriteText(m_launcher + "skin/Interface.dll", "skin library");
        WriteText(m_release + "OrvexVersionCheck.vck",
                  "\\.\\Orvix.exe\n" + GetFileMD5(m_launcher + "Orvix.exe") +
                      "\n\\skin\\Interface.dll\n" + GetFileMD5(m_launcher + "skin/Interface.dll") +
                      "\n");
        WriteText(m_serverList, ServerList("1.0.5", "North"));
        WriteText(m_otherList, ServerList("1.0.5", "South"));
        m_publicKey = MakeKey(m_key);
    }

    CRunResult Sign(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "sign",          m_release,    "--key",          m_key,
            "--number",      "3",          "--launcher-dir", m_launcher,
            "--server-list", m_serverList, "--server-list",  m_otherList};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunPack(args);
    }

    CRunResult Verify(const std::string& release, const std::string& launcher,
                      const std::string& publicKey) {
        return RunPack({"verify", release, "--public-key", publicKey, "--launcher-dir", launcher,
                        "--server-list", m_serverList, "--server-list", m_otherList});
    }

    CTempDir m_dir;
    const std::string m_release = m_dir / "release/";
    const std::string m_launcher = m_dir / "launcher/";
    const std::string m_serverList = m_dir / "Config.ini";
    const std::string m_otherList = m_dir / "Config_south.ini";
    const std::string m_key = m_dir / "publisher.pem";
    std::string m_publicKey;
};

TEST(SignCliKeygen, WritesAnOwnerOnlyKeyAndReplacesNothing) {
    CTempDir dir;
    // Even with no umask to help, the key is the owner's alone from the start.
    const mode_t mask = umask(0);
    CRunResult r = RunPack({"keygen", "--out", dir / "key.pem"});
    umask(mask);
    ASSERT_EQ(r.m_nCode, 0) << r.m_strErr;
    EXPECT_EQ(ModeOf(dir / "key.pem"), 0600u);
    EXPECT_EQ(ReadText(dir / "key.pem").rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
    std::string raw;
    EXPECT_EQ(Lines(r.m_strOut), 1u);
    EXPECT_TRUE(DecodeBase64(r.m_strOut, raw));
    EXPECT_EQ(raw.size(), 32u);
    // Two keys are two keys.
    EXPECT_NE(MakeKey(dir / "second.pem"), r.m_strOut.substr(0, r.m_strOut.size() - 1));

    // An existing file, or a link to where a file would be made, is left as it is.
    WriteText(dir / "taken.pem", "keep");
    fs::create_symlink(dir / "elsewhere.pem", dir / "link.pem");
    for (const std::string& path : {dir / "taken.pem", dir / "link.pem", dir / "key.pem"}) {
        SCOPED_TRACE(path);
        const std::string before = ReadText(path);
        CRunResult again = RunPack({"keygen", "--out", path});
        EXPECT_EQ(again.m_nCode, 1);
        EXPECT_EQ(again.m_strOut, "");
        EXPECT_EQ(ReadText(path), before);
    }
    EXPECT_TRUE(Contains(RunPack({"keygen", "--out", dir / "taken.pem"}).m_strErr,
                         "taken.pem: exists already"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.pem"));
}

TEST_F(SignCli, SignedReleaseVerifiesAndDescribesEveryFile) {
    const int64_t before = std::time(nullptr);
    CRunResult sign = Sign();
    const int64_t after = std::time(nullptr);
    ASSERT_EQ(sign.m_nCode, 0) << sign.m_strErr;
    EXPECT_EQ(sign.m_strErr, "");

    CReleaseManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Parse(ReadText(m_release + "Release.manifest"), &error)) << error;
    EXPECT_EQ(manifest.m_nRelease, 3u);
    EXPECT_EQ(manifest.m_strVer, "1.0.5");  // the first server list's
    EXPECT_GE(manifest.m_nExpires, before + 30 * 86400);
    EXPECT_LE(manifest.m_nExpires, after + 30 * 86400);

    CFileManager catalogue;
    ASSERT_TRUE(pack::LoadReleaseCatalogue(m_release + "Compress.fix", catalogue, error)) << error;
    std::set<std::string> packages, listed;
    for (const auto& package : catalogue.m_compressList.Items()) {
        packages.insert(package->m_strName);
        EXPECT_NE(manifest.Find(Kind::Package, package->m_strName), nullptr) << package->m_strName;
    }
    ASSERT_GE(packages.size(), 3u);
    for (const auto& entry : manifest.m_entries) {
        if (entry.kind == Kind::Package) listed.insert(entry.name);
    }
    EXPECT_EQ(listed, packages);
    // Each described by the bytes on disk.
    const std::string first = *packages.begin();
    uint64_t size = 0;
    const std::string sha = GetFileSha256(m_release + "pack/" + first, &size);
    EXPECT_EQ(manifest.Find(Kind::Package, first)->sha256, sha);
    EXPECT_EQ(manifest.Find(Kind::Package, first)->size, size);
    for (const char* control : {"Compress.fix", "VersionCheck.vck", "OrvexVersionCheck.vck"}) {
        ASSERT_NE(manifest.Find(Kind::Control, control), nullptr) << control;
        EXPECT_EQ(manifest.Find(Kind::Control, control)->sha256,
                  GetFileSha256(m_release + control));
    }
    // The launcher list's names in the spelling launchers keep.
    ASSERT_NE(manifest.Find(Kind::Launcher, "Orvix.exe"), nullptr);
    EXPECT_EQ(manifest.Find(Kind::Launcher, "Orvix.exe")->name, "Orvix.exe");
    ASSERT_NE(manifest.Find(Kind::Launcher, "skin\\Interface.dll"), nullptr);
    EXPECT_EQ(manifest.Find(Kind::Launcher, "skin\\Interface.dll")->sha256,
              GetFileSha256(m_launcher + "skin/Interface.dll"));
    EXPECT_EQ(manifest.m_entries.size(), 3 + packages.size() + 2);

    for (const std::string& sig :
         {m_release + "Release.manifest.sig", m_serverList + ".sig", m_otherList + ".sig"}) {
        SCOPED_TRACE(sig);
        const std::string text = ReadText(sig);
        EXPECT_EQ(Lines(text), 1u);
        EXPECT_EQ(text.size(), 89u);  // 64 bytes in base64 and the line's end
    }

    CRunResult verify = Verify(m_release, m_launcher, m_publicKey);
    EXPECT_EQ(verify.m_nCode, 0) << verify.m_strOut << verify.m_strErr;
    EXPECT_EQ(Lines(verify.m_strOut), 1u);

    // Signing again replaces the manifest with the new one, and it still verifies.
    ASSERT_EQ(Sign({"--expires", "2", "--ver", "1.0.5"}).m_nCode, 0);
    ASSERT_TRUE(manifest.Parse(ReadText(m_release + "Release.manifest")));
    EXPECT_LE(manifest.m_nExpires, std::time(nullptr) + 2 * 86400);
    EXPECT_EQ(Verify(m_release, m_launcher, m_publicKey).m_nCode, 0);
}

TEST_F(SignCli, VerifyNamesTheFileThatIsWrong) {
    ASSERT_EQ(Sign().m_nCode, 0);
    const std::string otherKey = MakeKey(m_dir / "other.pem");
    // A release of other files, for its catalogue.
    fs::create_directories(m_dir / "other game");
    WriteText(m_dir / "other game/readme.txt", "another release");
    ASSERT_EQ(RunPack({"build", m_dir / "other game/", m_dir / "other/"}).m_nCode, 0);
    std::vector<std::string> packages;
    for (const auto& e : fs::directory_iterator(m_release + "pack"))
        packages.push_back(e.path().filename().string());
    std::sort(packages.begin(), packages.end());

    struct CCase {
        std::string release, launcher;
    };
    const struct {
        const char* what;
        std::function<void(const CCase&)> change;
        std::string named;  // in the problem lines
        size_t lines;       // problem lines; 0: any number
        bool otherKey = false;
    } rows[] = {
        {"a flipped byte in the manifest",
         [](const CCase& c) {
             std::string text = ReadText(c.release + "Release.manifest");
             text[text.size() / 2] = static_cast<char>(text[text.size() / 2] ^ 0x20);
             WriteText(c.release + "Release.manifest", text);
         },
         "release/Release.manifest: is not signed by the publisher", 1},
        {"a truncated signature",
         [](const CCase& c) {
             std::string text = ReadText(c.release + "Release.manifest.sig");
             WriteText(c.release + "Release.manifest.sig", text.substr(0, text.size() - 5) + "\n");
         },
         "release/Release.manifest: is not signed by the publisher", 1},
        {"another key", [](const CCase&) {},
         "release/Release.manifest: is not signed by the publisher", 3, true},
        {"a replaced package",
         [&](const CCase& c) {
             const std::string path = c.release + "pack/" + packages[1];
             WriteText(path, GeneratedBytes(fs::file_size(path), 99, false));
         },
         "release/pack/" + packages[1] + ": differs from the manifest", 1},
        {"a missing package",
         [&](const CCase& c) { fs::remove(c.release + "pack/" + packages[0]); },
         "release/pack/" + packages[0] + ": missing or unreadable", 1},
        {"a replaced launcher file",
         [](const CCase& c) { WriteText(c.launcher + "skin/Interface.dll", "skin librarz"); },
         "launcher/skin/Interface.dll: differs from the manifest", 1},
        {"a catalogue from another release",
         [&](const CCase& c) {
             fs::copy_file(m_dir / "other/Compress.fix", c.release + "Compress.fix",
                           fs::copy_options::overwrite_existing);
         },
         "release/Compress.fix: differs from the manifest", 0},
        {"a launcher list that names one more file",
         [](const CCase& c) {
             WriteText(c.launcher + "Extra.dll", "extra");
             WriteText(c.release + "OrvexVersionCheck.vck",
                       ReadText(c.release + "OrvexVersionCheck.vck") + "\\Extra.dll\n" +
                           GetFileMD5(c.launcher + "Extra.dll") + "\n");
         },
         "launcher/Extra.dll: not in the manifest", 2},
        {"a changed server list",
         [&](const CCase&) { WriteText(m_otherList, ServerList("1.0.5", "Soutg")); },
         "Config_south.ini: " + m_otherList + ".sig is not its signature", 1},
        {"a server list of another version",
         [&](const CCase&) { WriteText(m_serverList, ServerList("1.0.6", "North")); },
         "release/Release.manifest: is for version '1.0.5'", 2},
    };
    const std::string lists = ReadText(m_serverList), otherLists = ReadText(m_otherList);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string root = m_dir / ("case" + std::to_string(n++) + "/");
        const CCase c{root + "release/", root + "launcher/"};
        fs::create_directories(root);
        fs::copy(m_release, c.release, fs::copy_options::recursive);
        fs::copy(m_launcher, c.launcher, fs::copy_options::recursive);
        WriteText(m_serverList, lists);
        WriteText(m_otherList, otherLists);
        ASSERT_EQ(Verify(c.release, c.launcher, m_publicKey).m_nCode, 0);

        row.change(c);
        CRunResult r = Verify(c.release, c.launcher, row.otherKey ? otherKey : m_publicKey);
        EXPECT_EQ(r.m_nCode, 1);
        EXPECT_TRUE(Contains(r.m_strOut, row.named)) << r.m_strOut;
        if (row.lines != 0) {
            EXPECT_EQ(Lines(r.m_strOut), row.lines) << r.m_strOut;
        }
    }
}

TEST_F(SignCli, SignRefusesALooseKeyAndAMissingFile) {
    for (mode_t mode : {0644, 0640, 0602}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(m_key.c_str(), mode), 0);
        CRunResult r = Sign();
        EXPECT_EQ(r.m_nCode, 1);
        EXPECT_TRUE(Contains(r.m_strErr, "publisher.pem: mode 0")) << r.m_strErr;
        EXPECT_TRUE(Contains(r.m_strErr, "lets group or others read or write")) << r.m_strErr;
    }
    EXPECT_FALSE(fs::exists(m_release + "Release.manifest"));
    EXPECT_FALSE(fs::exists(m_serverList + ".sig"));

    // A read-only key is the owner's alone.
    ASSERT_EQ(chmod(m_key.c_str(), 0400), 0);
    fs::remove(m_launcher + "skin/Interface.dll");
    CRunResult missing = Sign();
    EXPECT_EQ(missing.m_nCode, 1);
    EXPECT_TRUE(
        Contains(missing.m_strErr, m_launcher + "skin/Interface.dll: missing or unreadable"))
        << missing.m_strErr;
    EXPECT_FALSE(fs::exists(m_release + "Release.manifest"));

    WriteText(m_launcher + "skin/Interface.dll", "skin library");
    CRunResult ok = Sign();
    EXPECT_EQ(ok.m_nCode, 0) << ok.m_strErr;
}

}  // namespace
}  // namespace tools_test
