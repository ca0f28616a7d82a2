// The fault matrix of whole jobs: each row puts one fault of the network, the servers
// or the player's machine in the way of the headless runner orvix-job, run as a program
// as a player's start would be, and checks what the player is shown, how the job ends
// and how long that takes; then the fault goes away and the next start must complete
// the update. Rows run side by side, each in a world of its own (game folder, region
// web server, patch server tree), so that the stalls run out together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "tests/net/ScriptedFtp.h"
#include "tests/patch/JobRun.h"
#include "tests/patch/PrivateMounts.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/RowWorld.h"

using namespace testing_support;
namespace fs = std::filesystem;
using Fault = CFaultyWeb::Fault;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();
const bool g_inPrivateMounts = g_inPrivateNetwork && EnterPrivateMounts();

// A stalled transfer ends after the product's stall time (60 s without 1 KiB/s); these
// bounds leave room for a slow machine without letting a second stall pass unseen.
constexpr double kStallMin = 55;
constexpr double kStallMax = 110;
// Any other row ends within this, its thirty tries included.
constexpr double kQuickMax = 45;

struct CFaultRow {
    std::string name;
    CRowOptions options;
    uint64_t diskBytes = 0;                   // a small disk under the game folder
    std::function<void(CRowState&)> arrange;  // puts the fault in place, once installed
    std::function<void(CRowState&)> clear;    // takes it away again
    // The boxes of the first run, each a regular expression for the whole text.
    std::vector<std::string> boxes;
    bool launched = false;
    double minSeconds = 0;
    double maxSeconds = kQuickMax;
    // Further checks of the first run, in the row's world.
    std::function<void(CRowState&, const CJobRun&)> check;
};

struct CRowOutcome {
    CJobRun first, second;
    std::string note;
};

std::string LastStatus(const CJobRun& run) {
    std::string last;
    for (const std::string& line : run.m_lines)
        if (line.rfind("status: ", 0) == 0) last = line.substr(8);
    return last;
}

// "31 × text" for repeated boxes, texts in quotes, line feeds shown as "\n".
std::string BoxSummary(const std::vector<std::string>& boxes) {
    std::string text;
    for (size_t i = 0; i < boxes.size();) {
        size_t n = 1;
        while (i + n < boxes.size() && boxes[i + n] == boxes[i]) ++n;
        std::string shown = boxes[i];
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
            shown.replace(at, 1, "\\n");
        if (!text.empty()) text += ", ";
        text += (n > 1 ? std::to_string(n) + " × " : "") + "\"" + shown + "\"";
        i += n;
    }
    return text.empty() ? "none" : text;
}

std::vector<std::string> Repeat(const std::string& text, size_t n,
                                std::vector<std::string> then = {}) {
    std::vector<std::string> boxes(n, text);
    boxes.insert(boxes.end(), then.begin(), then.end());
    return boxes;
}

class JobFaultTest : public testing::Test {
protected:
    void SetUp() override {
        if (!g_inPrivateMounts) GTEST_SKIP() << "needs private network and mount namespaces (root)";
        ASSERT_TRUE(m_publisher.IsUp());
        PublishSampleRelease(m_publisher, m_release.Path(), m_earlier.Path());
    }

    // Every file of the release is in the game folder as the earlier version or the new
    // one has it, never anything else.
    void ExpectEveryFileOldOrNew(const std::string& game) {
        for (auto& e : fs::recursive_directory_iterator(m_release.Path())) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), m_release.Path());
            const std::string now = ReadText(game + rel);
            EXPECT_TRUE(now == ReadText(e.path()) || now == ReadText(m_earlier / rel)) << rel;
        }
    }

    // Runs the rows side by side and checks each; prints the table of what they showed.
    void RunRows(std::vector<CFaultRow>& rows);

    void AddControlFileRows(std::vector<CFaultRow>& rows);
    void AddPatchServerRows(std::vector<CFaultRow>& rows);
    void AddMachineRows(std::vector<CFaultRow>& rows);

    CPublisher m_publisher;
    CTempDir m_release, m_earlier;
};

void JobFaultTest::RunRows(std::vector<CFaultRow>& rows) {
    std::vector<std::unique_ptr<CRowState>> states;
    std::vector<CRowOutcome> outcomes(rows.size());
    // The worlds are made one after the other: they share the publisher's trees.
    for (size_t i = 0; i < rows.size(); ++i) {
        auto state =
            std::make_unique<CRowState>(m_publisher, static_cast<int>(i + 1), rows[i].options);
        if (rows[i].diskBytes) {
            state->disk = std::make_unique<CSmallDisk>(state->world.Base(), rows[i].diskBytes);
            EXPECT_TRUE(state->disk->IsUp()) << rows[i].name;
        }
        state->world.Install();
        if (rows[i].arrange) rows[i].arrange(*state);
        states.push_back(std::move(state));
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rows.size(); ++i) {
        threads.emplace_back([&, i] {
            const CFaultRow& row = rows[i];
            CRowState& state = *states[i];
            CRowOutcome& out = outcomes[i];
            SCOPED_TRACE(row.name);
            auto publisher = [&] {
                return state.publisher.empty() ? state.world.Web().Url() : state.publisher;
            };
            const std::string log = state.world.Dir() / "job-stderr.log";
            out.first = RunJob(state.world.Game(), publisher(), 180, log);
            const CJobRun& first = out.first;
            EXPECT_EQ(first.Launched(), row.launched) << first.Text();
            EXPECT_EQ(first.m_nExitCode, row.launched ? 0 : 1) << first.Text();
            EXPECT_GE(first.m_dSeconds, row.minSeconds);
            EXPECT_LE(first.m_dSeconds, row.maxSeconds);
            if (row.launched) {
                std::string differs;
                EXPECT_TRUE(SameTree(m_release.Path(), state.world.Game(), &differs)) << differs;
            } else {
                ExpectEveryFileOldOrNew(state.world.Game());
            }
            if (row.check) row.check(state, first);

            if (row.clear) row.clear(state);
            out.second = RunJob(state.world.Game(), publisher(), 180, log);
            EXPECT_TRUE(out.second.Launched()) << "the next start, with the fault gone:\n"
                                               << out.second.Text();
            EXPECT_TRUE(out.second.Boxes().empty()) << BoxSummary(out.second.Boxes());
            std::string differs;
            EXPECT_TRUE(SameTree(m_release.Path(), state.world.Game(), &differs)) << differs;
            out.note = state.note;
        });
    }
    for (std::thread& t : threads) t.join();
    states.clear();  // servers, mounts and folders go before the table is printed
    // The boxes are matched here, on one thread: std::regex compiles through a locale
    // cache that is not safe to fill from several threads at once.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(outcomes[i].first.BoxesMatch(rows[i].boxes))
            << rows[i].name << ": boxes " << BoxSummary(outcomes[i].first.Boxes())
            << "\nexpected " << testing::PrintToString(rows[i].boxes);

    std::printf(
        "\n| fault | boxes the player sees | last status | result | time | next start |\n"
        "|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const CRowOutcome& o = outcomes[i];
        auto result = [](const CJobRun& r) {
            return std::string(r.m_bTimedOut  ? "timed out"
                               : r.Launched() ? "client started"
                                              : "ended") +
                   (r.Has("start-up: no server list") ? " at start-up (no server list)" : "");
        };
        std::printf("| %s | %s | %s | %s%s | %.1f s | %s, %.1f s |\n", rows[i].name.c_str(),
                    BoxSummary(o.first.Boxes()).c_str(), LastStatus(o.first).c_str(),
                    result(o.first).c_str(), o.note.empty() ? "" : ("; " + o.note).c_str(),
                    o.first.m_dSeconds, result(o.second).c_str(), o.second.m_dSeconds);
    }
    std::fflush(stdout);
}

// The control files of a start and a job, each answered with an error status, a body
// cut short and a body that stalls (once, so that the tries after it can succeed).
void JobFaultTest::AddControlFileRows(std::vector<CFaultRow>& rows) {
    const char* kNoList = "Can Not Download the server list!";
    const char* kNoLauncherList = "Orvix File Download Fail!";
    enum class Kind { ServerList, Required, LauncherList };
    struct File {
        const char* label;
        const char* path;
        Kind kind;
        bool firstStart;
        const char* message;
    };
    static const File files[] = {
        {"publisher's server list", "/skyvault_full/Config.ini", Kind::ServerList, true, ""},
        {"region's server list", "/sv/Config.ini", Kind::ServerList, false, ""},
        {"catalogue", "/sv/Compress.fix", Kind::Required, false, "Can Not Open HTTP file1"},
        {"digest list", "/sv/VersionCheck.vck", Kind::Required, false, "Can Not Open HTTP file2"},
        {"launcher list", "/sv/OrvexVersionCheck.vck", Kind::LauncherList, false,
         "Can Not Open HTTP file3"},
    };
    const struct {
        const char* label;
        Fault fault;
        int times;
    } faults[] = {
        {"HTTP 500", Fault::Status500, -1},
        {"HTTP 404", Fault::Status404, -1},
        {"body cut short", Fault::CutBody, -1},
        {"body stalls once", Fault::StallBody, 1},
    };
    for (const File& file : files) {
        for (const auto& fault : faults) {
            CFaultRow row;
            row.name = std::string(file.label) + ": " + fault.label;
            row.options.firstStart = file.firstStart;
            const std::string path = file.path;
            const Fault kind = fault.fault;
            const int times = fault.times;
            row.arrange = [path, kind, times](CRowState& s) {
                s.world.Web().SetFault(path, kind, times);
            };
            row.clear = [path](CRowState& s) { s.world.Web().SetFault(path, Fault::None); };
            const bool status = kind == Fault::Status500 || kind == Fault::Status404;
            const bool stall = kind == Fault::StallBody;
            switch (file.kind) {
                case Kind::ServerList:
                    // A start-up without a list: one try and its box.
                    row.boxes = {RegexQuoted(kNoList)};
                    break;
                case Kind::Required:
                    if (status)
                        row.boxes = Repeat(file.message, 31);
                    else if (!stall)
                        row.boxes = {file.message};
                    row.launched = stall;
                    break;
                case Kind::LauncherList:
                    // The self-update has no list to work from in this folder.
                    if (status)
                        row.boxes = Repeat(file.message, 30, {kNoLauncherList});
                    else if (!stall)
                        row.boxes = {kNoLauncherList};
                    row.launched = stall;
                    break;
            }
            if (stall) {
                row.minSeconds = kStallMin;
                row.maxSeconds = kStallMax;
            }
            row.check = [path, stall, &file](CRowState& s, const CJobRun& run) {
                const auto requests = s.world.Web().Requests(path);
                if (file.kind == Kind::ServerList) {
                    EXPECT_TRUE(run.Has("start-up: no server list")) << run.Text();
                    EXPECT_EQ(requests.size(), 1u);
                } else if (stall) {
                    // The stalled try ended by the stall time, and the next one took the file.
                    ASSERT_EQ(requests.size(), 2u);
                    const double gap =
                        std::chrono::duration<double>(requests[1] - requests[0]).count();
                    EXPECT_GE(gap, kStallMin);
                    EXPECT_LE(gap, kStallMax);
                    char note[64];
                    std::snprintf(note, sizeof note, "second try after %.1f s", gap);
                    s.note = note;
                } else {
                    EXPECT_EQ(requests.size(), 30u);
                }
            };
            rows.push_back(std::move(row));
        }
    }

    CFaultRow row;
    row.name = "region's server list is no server list";
    row.arrange = [](CRowState& s) {
        s.world.Web().Put("/sv/Config.ini", "<html><body>Service unavailable</body></html>");
    };
    row.clear = [](CRowState& s) { s.world.Web().Put("/sv/Config.ini", s.world.ServerList("2.0")); };
    row.boxes = {"The server list from http://127\\.0\\.0\\.1:[0-9]+/sv/Config\\.ini could not be read\\."};
    row.check = [](CRowState& s, const CJobRun& run) {
        EXPECT_TRUE(run.Has("start-up: no server list")) << run.Text();
        // The list that was there stays the launcher's.
        EXPECT_NE(ReadText(s.world.Game() + "Config.ini").find("RegionNum=1"), std::string::npos);
        EXPECT_FALSE(fs::exists(s.world.Game() + "Config_temp.ini"));
    };
    rows.push_back(std::move(row));

    row = {};
    row.name = "catalogue of another version";
    row.arrange = [](CRowState& s) {
        std::string catalogue = ReadText(s.world.Publisher().m_web / "sv/Compress.fix");
        // The version follows the header, a string of one length byte and its bytes.
        const size_t at = 1 + static_cast<unsigned char>(catalogue[0]);
        catalogue[at + 2] = 1;  // 0x20000 becomes 0x10000
        s.world.Web().Put("/sv/Compress.fix", catalogue);
    };
    row.clear = [](CRowState& s) {
        s.world.Web().Put("/sv/Compress.fix",
                          ReadText(s.world.Publisher().m_web / "sv/Compress.fix"));
    };
    row.boxes = {"Can not read Compress\\.fix from the web server\\."};
    rows.push_back(std::move(row));
}

// The patch server: a scripted one at the row's own address (port 21) for the faults a
// real server does not make, the publisher's real one for missing and damaged files.
void JobFaultTest::AddPatchServerRows(std::vector<CFaultRow>& rows) {
    // Strikes without end, until the row's clear sets them to 0.
    constexpr int kAlways = 1 << 30;
    auto scripted = [](CFtpScript::Fault fault, int strikes,
                       std::function<void(CFtpScript&, CRowState&)> tune = {}) {
        return [fault, strikes, tune](CRowState& s) {
            CFtpScript script;
            script.fault = fault;
            if (tune) tune(script, s);
            s.StartScriptedPatchServer(script, strikes);
            EXPECT_TRUE(s.ftp->IsUp()) << s.world.FtpHost();
        };
    };
    auto endFault = [](CRowState& s) { s.EndScriptedFault(); };
    // The fault on the first package, its size told `delta` bytes off, or its data cut
    // half way.
    auto onFirstPackage = [](int64_t delta) {
        return [delta](CFtpScript& script, CRowState& s) {
            const std::string name = s.world.Packages().front();
            const uint64_t size = fs::file_size(s.world.FtpTree() + kPackageFolder + "/" + name);
            script.fileName = s.world.FtpPath() + "/" + kPackageFolder + "/" + name;
            if (delta) script.announcedSize = size + delta;
            script.cutAt = size / 2;
        };
    };
    auto host = [&rows] { return "127.0.0." + std::to_string(100 + rows.size()); };
    auto add = [&rows](CFaultRow row) { rows.push_back(std::move(row)); };
    // Five attempts at one package, with the same text each time, and nothing after.
    const std::string kNoPackage = "Can not download [^ ]+ from the patch server\\.";
    auto fiveAttempts = [](CRowState& s, const CJobRun& run) {
        std::vector<std::string> downloads;
        for (const std::string& line : run.m_lines)
            if (line.rfind("status: (", 0) == 0) downloads.push_back(line);
        ASSERT_GE(downloads.size(), 5u) << run.Text();
        const std::string last = downloads.back();
        EXPECT_EQ(std::count(downloads.begin(), downloads.end(), last), 5) << run.Text();
        s.note = "5 attempts at \"" + last.substr(8) + "\"";
    };

    CFaultRow row;
    row.name = "patch server refuses the login";
    row.options.ftpHost = host();
    row.arrange = scripted(CFtpScript::Fault::RefuseLogin, kAlways);
    row.clear = endFault;
    row.boxes = {"Fails Connecting Client FTP"};
    row.check = [](CRowState& s, const CJobRun&) {
        // 30 connections of 6 attempts each, every one refused.
        const auto notes = s.ftp->Notes();
        const auto logins = std::count_if(notes.begin(), notes.end(), [](const std::string& n) {
            return n.rfind("PASS ", 0) == 0;
        });
        EXPECT_EQ(logins, 180);
        s.note = std::to_string(logins) + " logins refused";
    };
    add(row);

    row = {};
    row.name = "package missing on the patch server";
    row.arrange = [](CRowState& s) {
        const std::string second = s.world.FtpTree() + kPackageFolder + "/" + s.world.Packages()[1];
        fs::rename(second, second + ".held");
    };
    row.clear = [](CRowState& s) {
        const std::string folder = s.world.FtpTree() + kPackageFolder + "/";
        for (auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".held")
                fs::rename(e.path(), folder + e.path().stem().string());
    };
    row.check = fiveAttempts;
    row.boxes = {kNoPackage};
    add(row);

    row = {};
    row.name = "patch server takes no second login";
    row.options.ftpHost = host();
    // The launcher's skin library is out of date and the server will not send it: that
    // connection is given up, and the packages need a login of their own.
    row.arrange = [scripted](CRowState& s) {
        WriteText(s.world.Game() + "Interface.dll", "skin v0");
        scripted(CFtpScript::Fault::RefuseRetrieve, kAlways, [](CFtpScript& script, CRowState& s) {
            script.fileName = s.world.FtpPath() + "/Interface.dll";
            script.acceptedLogins = 1;
        })(s);
    };
    row.clear = endFault;
    row.boxes = {"FTP Connect Fail!!"};
    row.check = [](CRowState&, const CJobRun& run) {
        EXPECT_TRUE(run.Has("status: FTP Connect Fail!!")) << run.Text();
    };
    add(row);

    row = {};
    row.name = "patch server tells a size 1000 bytes short";
    row.options.ftpHost = host();
    row.arrange = scripted(CFtpScript::Fault::None, kAlways, onFirstPackage(-1000));
    row.clear = endFault;
    row.boxes = {".* Wrong Formatted CompressFile", ".* Wrong Formatted CompressFile"};
    add(row);

    row = {};
    row.name = "patch server tells a size 1000 bytes long";
    row.options.ftpHost = host();
    row.arrange = scripted(CFtpScript::Fault::None, kAlways, onFirstPackage(1000));
    row.clear = endFault;
    row.check = fiveAttempts;
    row.boxes = {kNoPackage};
    add(row);

    row = {};
    row.name = "data connection dropped half way";
    row.options.ftpHost = host();
    row.arrange = scripted(CFtpScript::Fault::DropData, kAlways, onFirstPackage(0));
    row.clear = endFault;
    row.check = fiveAttempts;
    row.boxes = {kNoPackage};
    add(row);

    row = {};
    row.name = "data connection stalls half way, once";
    row.options.ftpHost = host();
    row.arrange = scripted(CFtpScript::Fault::StallData, 1, onFirstPackage(0));
    row.clear = endFault;
    row.launched = true;
    row.minSeconds = kStallMin;
    row.maxSeconds = kStallMax;
    add(row);

    row = {};
    row.name = "package damaged on the patch server";
    row.arrange = [](CRowState& s) { s.DamageFirstPackage(); };
    row.clear = [](CRowState& s) { s.RepairFirstPackage(); };
    row.boxes = {".* Uncompress Error", ".* Wrong Formatted CompressFile"};
    add(row);
}

// The player's machine: a full disk, read-only game files, and a publisher whose name
// does not resolve.
void JobFaultTest::AddMachineRows(std::vector<CFaultRow>& rows) {
    constexpr uint64_t kDisk = 8 << 20;
    constexpr uint64_t kPage = 4096;
    // Fills the row's disk until `room` bytes are left.
    auto leaveRoom = [](CRowState& s, uint64_t room) {
        const uint64_t free = s.disk->Free();
        ASSERT_GT(free, room);
        WriteText(s.world.Base() + "filler", std::string(free - room, 'f'));
        s.note = std::to_string(s.disk->Free() / 1024) + " KiB left on the disk";
    };
    auto removeFiller = [](CRowState& s) { fs::remove(s.world.Base() + "filler"); };
    auto add = [&rows](CFaultRow row) { rows.push_back(std::move(row)); };

    CFaultRow row;
    row.name = "disk full while the packages download";
    row.options.diskFolder = "disk";
    row.diskBytes = kDisk;
    // Room for the control files, not for a package.
    row.arrange = [leaveRoom](CRowState& s) { leaveRoom(s, 40 * 1024); };
    row.clear = removeFiller;
    row.boxes = {"Can not download [^ ]+ from the patch server\\."};
    add(row);

    row = {};
    row.name = "disk full while the files unpack";
    row.options.diskFolder = "disk";
    row.diskBytes = kDisk;
    // Room for the control files and the packages, not for the new map beside the old.
    row.arrange = [leaveRoom](CRowState& s) {
        uint64_t packages = 0;
        for (const std::string& name : s.world.Packages())
            packages +=
                (fs::file_size(s.world.FtpTree() + kPackageFolder + "/" + name) + kPage - 1) /
                kPage * kPage;
        leaveRoom(s, packages + 100 * 1024);
    };
    row.clear = removeFiller;
    row.boxes = {"map01\\.dat File Uncompress Error\n.*: No space left on device"};
    add(row);

    row = {};
    row.name = "read-only game file";
    row.arrange = [](CRowState& s) {
        fs::permissions(s.world.Game() + "data/ui.cfg", fs::perms(0444));
    };
    row.launched = true;
    row.check = [](CRowState& s, const CJobRun&) {
        struct stat st;
        ASSERT_EQ(stat((s.world.Game() + "data/ui.cfg").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWUSR) << "the release's file is not read-only";
    };
    add(row);

    row = {};
    row.name = "read-only game file that cannot be made writable";
    row.arrange = [](CRowState& s) {
        fs::permissions(s.world.Game() + "data/ui.cfg", fs::perms(0444));
        s.readOnly = std::make_unique<CReadOnlyMount>(s.world.Game() + "data/ui.cfg");
        EXPECT_TRUE(s.readOnly->IsUp());
    };
    row.clear = [](CRowState& s) { s.readOnly->Release(); };
    row.boxes = {"data.ui\\.cfg is read-only and can not be made writable\\."};
    add(row);

    row = {};
    row.name = "publisher's address does not resolve";
    row.options.firstStart = true;
    row.arrange = [](CRowState& s) { s.publisher = "http://publisher.invalid:8080"; };
    row.clear = [](CRowState& s) { s.publisher.clear(); };
    row.boxes = {
        "The server publisher\\.invalid could not be found\\. Check the network "
        "connection\\.\n\nCould not resolve host: publisher\\.invalid.*",
        "Can Not Download the server list!"};
    row.check = [](CRowState&, const CJobRun& run) {
        EXPECT_TRUE(run.Has("start-up: no server list")) << run.Text();
    };
    add(row);
}

TEST_F(JobFaultTest, FaultMatrix) {
    std::vector<CFaultRow> rows;
    AddControlFileRows(rows);
    AddPatchServerRows(rows);
    AddMachineRows(rows);
    RunRows(rows);
}

}  // namespace
