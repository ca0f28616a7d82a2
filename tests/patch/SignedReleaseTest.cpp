// Signed releases through the headless runner built with the publisher's keys (the test
// keys "old" and "new"): each row puts one attack or mistake of a network path, a mirror
// or a publisher in the way, and checks the one box that names the file and that
// nothing was installed or run. The valid rows show that what the keys signed goes in,
// by either key; the last row that a launcher without keys takes an unsigned release.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "formats/MD5.h"
#include "formats/ReleaseManifest.h"
#include "formats/Sha256.h"
#include "tests/patch/JobRun.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/RowWorld.h"
#include "tests/patch/TestSigning.h"

using namespace testing_support;
namespace fs = std::filesystem;
using Fault = CFaultyWeb::Fault;
using Kind = CReleaseManifest::Kind;

namespace {

// Runs while the program's globals are built, before main and any test; the fixture reads the
// result to skip instead of failing where no namespace could be had.
const bool g_inPrivateNetwork = EnterPrivateNetwork();

// The valid row expects "5\n" in fix/Release.installed; the rollback row writes 6 there, so that
// this same release counts as older.
constexpr int kReleaseNumber = 5;

// The defaults describe a job that is refused without a box, so a row sets only what differs. Both
// functions may stay empty; RunRows tests them before the call.
struct CSignedRow {
    std::string name;
    std::function<void(CRowWorld&)> arrange;  // the attack, once the row is installed
    std::vector<std::string> boxes;           // regular expressions, one per box
    bool launched = false;
    bool atStartUp = false;  // refused before any job (the server list)
    bool unsignedRunner = false;
    std::function<void(CRowWorld&, const CJobRun&)> check;
};

class SignedReleaseTest : public testing::Test {
protected:
    // Order matters: the release has to be published before it can be signed. A skip or a fatal
    // failure here keeps the test body from running, so the rows can rely on a publisher that is
    // up and a manifest that is not empty.
    void SetUp() override {
        if (!g_inPrivateNetwork) GTEST_SKIP() << "needs a private network namespace (root)";
        ASSERT_TRUE(m_publisher.IsUp());
        PublishSampleRelease(m_publisher, m_release.Path(), m_earlier.Path());
        SignPublishedRelease();
    }

    void SignPublishedRelease() {
        // The namespace has to be spelled out: the member of the same name hides the free
        // function, and the plain name would find only the member.
        m_manifest = testing_support::SignPublishedRelease(m_publisher, "old", kReleaseNumber, "2.0");
        ASSERT_FALSE(m_manifest.empty());
    }

    // The row's server lists, signed by `key`.
    static void SignServerLists(CRowWorld& world, const std::string& key = "old") {
        // One signature goes to both paths, so it fits only as long as each of them serves exactly
        // the text of ServerList("2.0").
        const std::string signature = SignWithTestKey(key, world.ServerList("2.0"));
        world.Web().Put("/sv/Config.ini.sig", signature);
        world.Web().Put("/skyvault_full/Config.ini.sig", signature);
    }

    // The release's manifest with `edit` applied, put in the row's web server with a
    // signature by `key`.
    void PutManifest(CRowWorld& world, const std::function<void(CReleaseManifest&)>& edit,
                     const std::string& key = "old") {
        // Parsed afresh from the fixture's copy, so one row's edit can't reach the next. A failed
        // parse returns from this helper only: the test is marked as failed, but the row still
        // runs with what its web server had before.
        CReleaseManifest manifest;
        ASSERT_TRUE(manifest.Parse(m_manifest));
        edit(manifest);
        const std::string text = manifest.Format();
        world.Web().Put("/sv/Release.manifest", text);
        // Signs the very string that was put above. Every edit is thus covered by a matching
        // signature, and with the key "old" a refusal must come from the edited content.
        world.Web().Put("/sv/Release.manifest.sig", SignWithTestKey(key, text));
    }

    // Uses EXPECT throughout, so a row that goes wrong reports everything that changed and the
    // rows after it still run.
    void ExpectNothingInstalledOrRun(CRowWorld& world, const CJobRun& run) {
        EXPECT_FALSE(run.Launched()) << run.Text();
        std::string differs;
        EXPECT_TRUE(SameTree(m_earlier.Path(), world.Game(), &differs)) << differs;
        EXPECT_EQ(ReadText(world.Game() + "Orvix.exe"), "launcher v1");
        EXPECT_EQ(ReadText(world.Game() + "Interface.dll"), "skin v1");
        EXPECT_FALSE(fs::exists(world.Game() + "Orvix.exe_"));
        EXPECT_FALSE(fs::exists(world.Game() + "Interface.dll_"));
        EXPECT_FALSE(fs::exists(world.Game() + "client.txt"));
    }

    void RunRows(const std::vector<CSignedRow>& rows);

    CPublisher m_publisher;
    // The two trees a game folder is compared with: m_release after a job that launched, m_earlier
    // after one that was refused.
    CTempDir m_release, m_earlier;
    // The signed text as published. Rows work on copies of it, which keeps them independent of
    // their order.
    std::string m_manifest;
};

// Each row gets a world of its own on the shared publisher. The order is fixed: install, sign the
// server lists, arrange, run, compare. The checks don't stop at a failure, so one run prints the
// whole table.
void SignedReleaseTest::RunRows(const std::vector<CSignedRow>& rows) {
    std::printf("\n| row | boxes | result |\n|---|---|---|\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const CSignedRow& row = rows[i];
        SCOPED_TRACE(row.name);
        CRowWorld world(m_publisher, static_cast<int>(i + 1));
        world.Install();
        // Comes before arrange, so that a row can replace or hide these signatures; the other way
        // round, the rows about server lists would be signed properly again.
        SignServerLists(world);
        if (row.arrange) row.arrange(world);
        const std::string runner = row.unsignedRunner ? ORVIX_JOB : ORVIX_JOB_SIGNED;
        // The runner is the first process of a new PID namespace, so whatever it started ends with
        // it and can't touch the next row. --kill-child ends the runner too if unshare is killed,
        // for instance at the time limit.
        const CJobRun run = RunProgram({"/usr/bin/unshare", "--pid", "--mount-proc",
                                        "--kill-child", runner, world.Game(), "--publisher",
                                        world.Web().Url()},
                                       180, world.Dir() / "job-stderr.log");
        EXPECT_TRUE(run.BoxesMatch(row.boxes))
            << "boxes " << testing::PrintToString(run.Boxes()) << "\nexpected "
            << testing::PrintToString(row.boxes);
        if (row.launched) {
            EXPECT_TRUE(run.Launched()) << run.Text();
            std::string differs;
            EXPECT_TRUE(SameTree(m_release.Path(), world.Game(), &differs)) << differs;
        } else {
            ExpectNothingInstalledOrRun(world, run);
        }
        // Tells a refusal of the server list from one later in the job, which could leave the game
        // folder just as untouched.
        if (row.atStartUp) {
            EXPECT_TRUE(run.Has("start-up: no server list")) << run.Text();
        }
        if (row.check) row.check(world, run);
        const auto boxes = run.Boxes();
        std::string shown = "none";
        // Shows the last box, with the count in front if there are several: 31 equal boxes print
        // as 31 × and the text, a single one as the text alone.
        if (!boxes.empty())
            shown = (boxes.size() > 1 ? std::to_string(boxes.size()) + " × " : std::string()) +
                    "\"" + boxes.back() + "\"";
        std::printf("| %s | %s | %s |\n", row.name.c_str(), shown.c_str(),
                    run.Launched() ? "client started" : "nothing installed, nothing run");
    }
    std::fflush(stdout);
}

TEST_F(SignedReleaseTest, OnlyWhatThePublishersKeysSignedIsInstalledOrRun) {
    const std::string kNotSigned = "Release\\.manifest from the web server is not signed by the publisher\\.";
    // The file name and the sentence contain dots, which a regular expression would match with any
    // character, so the whole text is quoted.
    auto notMatching = [](const std::string& name, const std::string& server) {
        return RegexQuoted(name + " from the " + server +
                           " does not match the publisher's signed release.");
    };
    std::vector<CSignedRow> rows;
    CSignedRow row;

    row.name = "valid signed release";
    row.launched = true;
    row.check = [](CRowWorld& w, const CJobRun&) {
        EXPECT_EQ(ReadText(w.Game() + "fix/Release.installed"), std::to_string(kReleaseNumber) + "\n");
    };
    rows.push_back(row);

    // The same variable serves all rows. Without this reset the row would inherit the check, the
    // boxes or the flags of the one before.
    row = {};
    row.name = "key rollover: a release signed by the new key";
    row.arrange = [this](CRowWorld& w) { PutManifest(w, [](CReleaseManifest&) {}, "new"); };
    row.launched = true;
    rows.push_back(row);

    row = {};
    row.name = "missing manifest";
    row.arrange = [](CRowWorld& w) { w.Web().SetFault("/sv/Release.manifest", Fault::Status404); };
    // The box is expected 31 times, not once as for a bad signature, so a change in how often the
    // failed open is reported fails this row.
    row.boxes = std::vector<std::string>(31, "Can Not Open HTTP Release\\.manifest");
    rows.push_back(row);

    row = {};
    row.name = "missing signature";
    row.arrange = [](CRowWorld& w) { w.Web().SetFault("/sv/Release.manifest.sig", Fault::Status404); };
    row.boxes = std::vector<std::string>(31, "Can Not Open HTTP Release\\.manifest\\.sig");
    rows.push_back(row);

    row = {};
    row.name = "signature by another key";
    row.arrange = [this](CRowWorld& w) { PutManifest(w, [](CReleaseManifest&) {}, "other"); };
    row.boxes = {kNotSigned};
    rows.push_back(row);

    row = {};
    row.name = "a flipped byte in the manifest";
    row.arrange = [this](CRowWorld& w) {
        std::string text = m_manifest;
        // "expires " has 8 characters, so this is the first one of the value. Flipping the lowest
        // bit turns a digit into another digit ('1' into '0', '8' into '9'): the line keeps its
        // form, and the old signature no longer fits.
        text[text.find("expires ") + 8] ^= 1;
        w.Web().Put("/sv/Release.manifest", text);
    };
    row.boxes = {kNotSigned};
    rows.push_back(row);

    row = {};
    row.name = "a truncated signature";
    row.arrange = [this](CRowWorld& w) {
        const std::string signature = ReadText(m_publisher.m_web / "sv/Release.manifest.sig");
        w.Web().Put("/sv/Release.manifest.sig", signature.substr(0, signature.size() / 2));
    };
    row.boxes = {kNotSigned};
    rows.push_back(row);

    row = {};
    row.name = "an expired manifest";
    row.arrange = [this](CRowWorld& w) {
        // Signed again after the edit, so the signature holds and only the date, a minute in the
        // past, can refuse it.
        PutManifest(w, [](CReleaseManifest& m) { m.m_nExpires = std::time(nullptr) - 60; });
    };
    row.boxes = {"Release\\.manifest from the web server has expired\\."};
    rows.push_back(row);

    row = {};
    row.name = "a lower release number than installed (rollback)";
    row.arrange = [this](CRowWorld& w) {
        fs::create_directories(w.Game() + "fix");
        // Installed is 6, offered is 5, and the offered manifest is validly signed: the number
        // alone decides.
        WriteText(w.Game() + "fix/Release.installed", std::to_string(kReleaseNumber + 1) + "\n");
        PutManifest(w, [](CReleaseManifest&) {});
    };
    row.boxes = {"Release\\.manifest from the web server is older than the release installed\\."};
    rows.push_back(row);

    row = {};
    row.name = "a catalogue from another signed release (mix and match)";
    row.arrange = [this](CRowWorld& w) {
        CTempDir tree, out;
        WriteGameRelease(tree.Path(), "v3");
        ASSERT_EQ(testing_support::Run({ORVIX_PACK, "build", tree.Path(), out.Path(), "--package-folder",
                       kPackageFolder, "--time", kReleaseTime}),
                  0);
        // Only the catalogue is swapped. The manifest still describes the one of the published
        // release, so the digests differ although both catalogues come from the same packer.
        w.Web().Put("/sv/Compress.fix", ReadText(out / "Compress.fix"));
    };
    row.boxes = {notMatching("Compress.fix", "web server")};
    rows.push_back(row);

    row = {};
    row.name = "a package replaced on the patch server";
    row.arrange = [](CRowWorld& w) {
        const std::string package = w.FtpTree() + kPackageFolder + "/" + w.Packages().front();
        std::string bytes = ReadText(package);
        // XOR with a value other than zero changes every byte it touches, here up to 64 of them;
        // the second condition keeps a shorter package in bounds.
        for (size_t i = 100; i < 164 && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
        WriteText(package, bytes);  // the same size: only its digest tells
    };
    row.boxes = {"pack0001_[0-9a-f]+\\.fix from the patch server does not match the publisher's "
                 "signed release\\."};
    row.check = [](CRowWorld& w, const CJobRun& run) {
        // Fetched once more before it counted as failed, and never left in the temp folder.
        size_t attempts = 0;
        // Matches the start of the line only, so the total after the slash need not be known. Two
        // such lines mean the first package was tried twice.
        for (const std::string& line : run.m_lines)
            if (line.rfind("status: (1/", 0) == 0) ++attempts;
        EXPECT_EQ(attempts, 2u) << run.Text();
        EXPECT_FALSE(fs::exists(w.Game() + "_Temp/" + w.Packages().front()));
    };
    rows.push_back(row);

    row = {};
    row.name = "a launcher file replaced with its MD5 updated in the launcher list";
    row.arrange = [](CRowWorld& w) {
        WriteText(w.FtpTree() + "Orvix.exe", "hostile launcher");
        // The list agrees with the replaced file, so comparing MD5s would find nothing. The
        // manifest covers the list itself, which is why the box names the list and not Orvix.exe.
        w.Web().Put("/sv/OrvexVersionCheck.vck",
                    "\\Orvix.exe\n" + GetFileMD5(w.FtpTree() + "Orvix.exe") + "\n\\Interface.dll\n" +
                        GetFileMD5(w.FtpTree() + "Interface.dll") + "\n");
    };
    row.boxes = {notMatching("OrvexVersionCheck.vck", "web server")};
    rows.push_back(row);

    row = {};
    row.name = "a launcher-list entry the manifest does not cover";
    row.arrange = [this](CRowWorld& w) {
        WriteText(w.FtpTree() + "extra.cfg", "extra");
        MakeReadable(w.FtpTree());
        const std::string list = ReadText(m_publisher.m_web / "sv/OrvexVersionCheck.vck") +
                                 "\\extra.cfg\n" + GetFileMD5(w.FtpTree() + "extra.cfg") + "\n";
        w.Web().Put("/sv/OrvexVersionCheck.vck", list);
        // The publisher signed the new list but forgot the file it names.
        PutManifest(w, [&](CReleaseManifest& m) {
            // Built anew with the number, version and expiry carried over, so that none of these
            // is the reason for the refusal.
            CReleaseManifest edited;
            edited.m_nRelease = m.m_nRelease;
            edited.m_strVer = m.m_strVer;
            edited.m_nExpires = m.m_nExpires;
            CTempDir dir;
            WriteText(dir / "list", list);
            for (CReleaseManifest::Entry e : m.m_entries) {
                if (e.kind == Kind::Control && e.name == "OrvexVersionCheck.vck") {
                    // Size and digest now fit the longer list, so the list itself is accepted and
                    // the job gets as far as extra.cfg, which has no entry.
                    e.size = list.size();
                    e.sha256 = GetFileSha256(dir / "list");
                }
                edited.Add(e);
            }
            m = edited;
        });
    };
    row.boxes = {"extra\\.cfg is not part of the publisher's signed release\\."};
    rows.push_back(row);

    row = {};
    row.name = "an unsigned region server list";
    // The signature under /skyvault_full stays valid; the missing one under /sv is enough to
    // refuse, and the box gives that list's address.
    row.arrange = [](CRowWorld& w) { w.Web().SetFault("/sv/Config.ini.sig", Fault::Status404); };
    row.boxes = {"The server list from http://127\\.0\\.0\\.1:[0-9]+/sv/Config\\.ini is not signed by "
                 "the publisher\\."};
    row.atStartUp = true;
    rows.push_back(row);

    row = {};
    row.name = "a region server list signed by another key";
    row.arrange = [](CRowWorld& w) { SignServerLists(w, "other"); };
    row.boxes = {"The server list from http://127\\.0\\.0\\.1:[0-9]+/sv/Config\\.ini is not signed by "
                 "the publisher\\."};
    row.atStartUp = true;
    rows.push_back(row);

    row = {};
    row.name = "an unsigned publisher and a launcher without keys";
    row.unsignedRunner = true;
    row.arrange = [](CRowWorld& w) {
        // The faults hide the signed files that the publisher still has, so this runner has to
        // manage without any of them.
        for (const char* path : {"/sv/Release.manifest", "/sv/Release.manifest.sig",
                                 "/sv/Config.ini.sig", "/skyvault_full/Config.ini.sig"})
            w.Web().SetFault(path, Fault::Status404);
    };
    row.launched = true;
    row.check = [](CRowWorld& w, const CJobRun&) {
        // Without a manifest there is no release number to record, unlike in the first row.
        EXPECT_FALSE(fs::exists(w.Game() + "fix/Release.installed"));
    };
    rows.push_back(row);

    RunRows(rows);
}

}  // namespace
