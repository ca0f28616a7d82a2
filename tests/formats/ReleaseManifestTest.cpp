#include <gtest/gtest.h>

#include <string>

#include "formats/ReleaseManifest.h"

namespace {

using Kind = CReleaseManifest::Kind;

const std::string kSha(64, 'a');
const std::string kHead = "orvix-release 1\nrelease 12\nver 1.0.5\nexpires 1900000000\n";

std::string FileLine(const std::string& kind, const std::string& size, const std::string& sha,
                     const std::string& name) {
    return "file " + kind + " " + size + " " + sha + " " + name + "\n";
}

TEST(ReleaseManifestTest, ParseRefusesEachDamage) {
    const std::string file = FileLine("package", "10", kSha, "pack0001.fix");
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } rows[] = {
        {"no header", "release 12\nver 1.0.5\nexpires 1900000000\n", "no manifest header"},
        {"another format version", "orvix-release 2\n" + kHead.substr(16), "no manifest header"},
        {"lines ended by CR LF", "orvix-release 1\r\n" + kHead.substr(16), "no manifest header"},
        {"empty text", "", "no manifest header"},
        {"bad number", "orvix-release 1\nrelease 1x\nver 1\nexpires 5\n", "no release number"},
        {"leading zero", "orvix-release 1\nrelease 012\nver 1\nexpires 5\n", "no release number"},
        {"a sign", "orvix-release 1\nrelease +12\nver 1\nexpires 5\n", "no release number"},
        {"beyond 64 bits", "orvix-release 1\nrelease 18446744073709551616\nver 1\nexpires 5\n",
         "no release number"},
        {"header lines out of order", "orvix-release 1\nver 1\nrelease 12\nexpires 5\n",
         "no release number"},
        {"ver too long",
         "orvix-release 1\nrelease 1\nver " + std::string(32, 'v') + "\nexpires 5\n", "no version"},
        {"ver empty", "orvix-release 1\nrelease 1\nver \nexpires 5\n", "no version"},
        {"control bytes in ver", "orvix-release 1\nrelease 1\nver 1.0\t5\nexpires 5\n",
         "no version"},
        {"negative expiry", "orvix-release 1\nrelease 1\nver 1\nexpires -5\n", "no expiry time"},
        {"no expiry", "orvix-release 1\nrelease 1\nver 1\n", "no expiry time"},
        {"unknown kind", kHead + FileLine("readme", "10", kSha, "a.txt"),
         "a file of an unknown kind"},
        {"not a file line", kHead + "folder pack\n", "a line that is no file line"},
        {"an empty line", kHead + file + "\n", "a line that is no file line"},
        {"two spaces", kHead + "file  package 10 " + kSha + " a\n", "a line that is no file line"},
        {"size beyond 32 bits", kHead + FileLine("package", "4294967296", kSha, "a"),
         "a file without a size"},
        {"size with a leading zero", kHead + FileLine("package", "010", kSha, "a"),
         "a file without a size"},
        {"uppercase digest", kHead + FileLine("package", "10", std::string(64, 'A'), "a"),
         "a file without a SHA-256"},
        {"short digest", kHead + FileLine("package", "10", kSha.substr(1), "a"),
         "a file without a SHA-256"},
        {"name missing", kHead + "file package 10 " + kSha + "\n", "a file without a name"},
        {"name empty", kHead + "file package 10 " + kSha + " \n", "a file without a name"},
        {"control bytes in the name", kHead + FileLine("package", "10", kSha, "a\rb"),
         "a file without a name"},
        {"a name twice in other letter case",
         kHead + file + FileLine("package", "11", kSha, "PACK0001.FIX"), "a file named twice"},
        {"a last line without its end", kHead + file.substr(0, file.size() - 1),
         "a line without its end"},
        {"beyond the cap",
         kHead + FileLine("package", "1", kSha,
                          std::string(CReleaseManifest::kMaxBytes - kHead.size(), 'n')),
         "larger than its cap"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CReleaseManifest manifest;
        std::string error;
        EXPECT_FALSE(manifest.Parse(row.text, &error));
        EXPECT_EQ(error, row.error);
        // Nothing read before the fault stays.
        EXPECT_TRUE(manifest.m_entries.empty());
        EXPECT_EQ(manifest.m_nRelease, 0u);
        EXPECT_EQ(manifest.m_strVer, "");
        EXPECT_EQ(manifest.Find(Kind::Package, "pack0001.fix"), nullptr);
    }
}

TEST(ReleaseManifestTest, ParseTakesTheEdgesOfEachField) {
    const std::string text = "orvix-release 1\nrelease 18446744073709551615\nver " +
                             std::string(31, 'v') + "\nexpires 0\n" +
                             FileLine("package", "4294967295", kSha, "big file.pak") +
                             FileLine("launcher", "0", kSha, "skin\\Interface.dll") +
                             FileLine("control", "0", kSha, "skin\\interface.DLL");
    CReleaseManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Parse(text, &error)) << error;
    EXPECT_EQ(manifest.m_nRelease, UINT64_MAX);
    EXPECT_EQ(manifest.m_strVer, std::string(31, 'v'));
    EXPECT_EQ(manifest.m_nExpires, 0);
    ASSERT_EQ(manifest.m_entries.size(), 3u);
    EXPECT_EQ(manifest.m_entries[0].name, "big file.pak");  // spaces belong to the name
    EXPECT_EQ(manifest.m_entries[0].size, 4294967295u);
    // Names are unique per kind only, and found ignoring letter case.
    ASSERT_NE(manifest.Find(Kind::Launcher, "SKIN\\interface.dll"), nullptr);
    EXPECT_EQ(manifest.Find(Kind::Launcher, "SKIN\\interface.dll")->kind, Kind::Launcher);
    EXPECT_EQ(manifest.Find(Kind::Package, "skin\\Interface.dll"), nullptr);
    EXPECT_EQ(manifest.Format(), text);

    // A second parse forgets the first manifest's names.
    ASSERT_TRUE(manifest.Parse(kHead));
    EXPECT_EQ(manifest.Find(Kind::Package, "big file.pak"), nullptr);
}

TEST(ReleaseManifestTest, FormatOfAddedEntriesParsesBackTheSame) {
    CReleaseManifest manifest;
    manifest.m_nRelease = 7;
    manifest.m_strVer = "2.3 beta";
    manifest.m_nExpires = 1800000000;
    EXPECT_TRUE(manifest.Add({Kind::Control, "Compress.fix", 927, kSha}));
    EXPECT_TRUE(
        manifest.Add({Kind::Package, "pack0001_062c56f4.fix", 99926, std::string(64, '0')}));
    EXPECT_TRUE(manifest.Add({Kind::Launcher, "Orvix.exe", 4, std::string(64, 'f')}));
    EXPECT_FALSE(manifest.Add({Kind::Control, "COMPRESS.FIX", 1, kSha}));
    EXPECT_EQ(manifest.m_entries.size(), 3u);

    const std::string text = manifest.Format();
    CReleaseManifest back;
    std::string error;
    ASSERT_TRUE(back.Parse(text, &error)) << error << "\n" << text;
    EXPECT_EQ(back.m_nRelease, 7u);
    EXPECT_EQ(back.m_strVer, "2.3 beta");
    EXPECT_EQ(back.m_nExpires, 1800000000);
    ASSERT_EQ(back.m_entries.size(), manifest.m_entries.size());
    for (size_t i = 0; i < back.m_entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.m_entries[i].kind, manifest.m_entries[i].kind);
        EXPECT_EQ(back.m_entries[i].name, manifest.m_entries[i].name);
        EXPECT_EQ(back.m_entries[i].size, manifest.m_entries[i].size);
        EXPECT_EQ(back.m_entries[i].sha256, manifest.m_entries[i].sha256);
    }
    EXPECT_EQ(back.Format(), text);
}

}  // namespace
