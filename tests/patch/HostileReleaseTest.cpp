// Hostile releases at the level of a whole job: catalogues, packages and lists made to
// escape the game folder, to make the launcher allocate or decompress without end, or to
// recurse without end, each served to the headless runner orvix-job as its own program.
// Each must be refused cleanly (with the product's own message where it has one),
// nothing may be written outside the game folder, and the run's memory and time stay
// bounded. Rows run side by side, each in a world of its own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "formats/Archive.h"
#include "formats/FileManager.h"
#include "tests/patch/JobRun.h"
#include "tests/patch/PrivateMounts.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/patch/RowWorld.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();
const bool g_inPrivateMounts = g_inPrivateNetwork && EnterPrivateMounts();

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
// Bounds of one refused run: far above what a refusal needs, far below what
// following the input would take.
constexpr long kMaxRssKiB = 200 * 1024;
constexpr double kMaxSeconds = 20;

// 1 GiB of zeros as one zlib stream (about 1 MiB).
std::string ZlibOfZeros(uint64_t size) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    const std::string zeros(kMiB, '\0');
    std::string out;
    char buffer[64 * 1024];
    for (uint64_t left = size;;) {
        const uint64_t take = std::min<uint64_t>(left, zeros.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return out;
}

std::string Dword(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// The head of a catalogue file in its full form, as far as the package list.
void WriteCatalogueHead(CArchive& ar) {
    ar.WriteString(CFileManager::kFullHeader);
    ar.WriteDword(CFileManager::kVersion);
    ar.WriteTime(CTime(1187654400));
    ar.WriteDword(0);
    ar.WriteString("200708210000");
}

// An absolute folder that a row's hostile paths lead to; it must never come to exist.
std::string EscapeFolder(int row) {
    return "/tmp/orvix-escape-" + std::to_string(getpid()) + "-" + std::to_string(row) + "/";
}

struct CHostileRow {
    using Arrange = std::function<void(CRowWorld&)>;
    using Check = std::function<void(CRowWorld&, const CJobRun&)>;
    CHostileRow(std::string name_, Arrange arrange_, std::vector<std::string> boxes_ = {},
                bool launched_ = false, long maxRssKiB_ = kMaxRssKiB, Check check_ = {})
        : name(std::move(name_)),
          arrange(std::move(arrange_)),
          boxes(std::move(boxes_)),
          launched(launched_),
          maxRssKiB(maxRssKiB_),
          check(std::move(check_)) {}

    std::string name;
    // Puts the hostile input on the row's servers, once its world is installed.
    Arrange arrange;
    std::vector<std::string> boxes;  // regular expressions for the whole texts
    bool launched;
    long maxRssKiB;
    Check check;
};

class HostileReleaseTest : public testing::Test {
protected:
    void SetUp() override {
        if (!g_inPrivateMounts) GTEST_SKIP() << "needs private network and mount namespaces (root)";
        ASSERT_TRUE(m_publisher.IsUp());
        PublishSampleRelease(m_publisher, m_release.Path(), m_earlier.Path());
    }

    // The published catalogue after `edit`, as a catalogue file's bytes.
    std::string EditedCatalogue(const std::function<void(CFileManager&)>& edit) {
        CFileManager catalogue;
        EXPECT_TRUE(catalogue.Load(m_publisher.m_web / "sv/Compress.fix"));
        edit(catalogue);
        CTempDir dir;
        EXPECT_TRUE(catalogue.Save(dir / "Compress.fix"));
        return ReadText(dir / "Compress.fix");
    }

    // A catalogue with one more file entry, a copy of Skyvault.dat's at another place.
    std::string CatalogueWithEntry(const std::string& folder, const std::string& name) {
        return EditedCatalogue([&](CFileManager& c) {
            for (const auto& item : c.Items()) {
                if (item->m_strName != "Skyvault.dat") continue;
                auto copy = std::make_shared<CFileItem>(*item);
                copy->m_strFolder = folder;
                copy->m_strName = name;
                c.AddTail(copy);
                return;
            }
            ADD_FAILURE() << "no Skyvault.dat in the catalogue";
        });
    }

    // data/ui.cfg comes from a package of one chunk: a zlib stream of 1 GiB of zeros
    // whose header claims `claim` bytes (the entry's file size claims as much).
    void PublishBomb(CRowWorld& world, uint32_t claim) {
        const std::string package =
            Dword(static_cast<uint32_t>(m_bomb.size())) + Dword(claim) + m_bomb;
        WriteText(world.FtpTree() + kPackageFolder + "/bomb.fix", package);
        MakeReadable(world.FtpTree());
        world.Web().Put("/sv/Compress.fix", EditedCatalogue([&](CFileManager& c) {
                            const CCompressItem* model = c.m_compressList.Items().front().get();
                            auto item = std::make_shared<CCompressItem>(*model);
                            item->m_strName = "bomb.fix";
                            item->m_status.m_size = static_cast<uint32_t>(package.size());
                            c.m_compressList.AddTail(item);
                            for (const auto& e : c.Items()) {
                                if (e->m_strName != "ui.cfg") continue;
                                e->m_strPackage = "bomb.fix";
                                e->m_dwPartOffset = 0;
                                e->m_dwPartLength = static_cast<uint32_t>(package.size());
                                e->m_dwFileSize = claim;
                            }
                        }));
    }

    void RunRows(std::vector<CHostileRow>& rows);

    CPublisher m_publisher;
    CTempDir m_release, m_earlier;
    std::string m_bomb;
};

void HostileReleaseTest::RunRows(std::vector<CHostileRow>& rows) {
    std::vector<std::unique_ptr<CRowWorld>> worlds;
    for (size_t i = 0; i < rows.size(); ++i) {
        worlds.push_back(std::make_unique<CRowWorld>(m_publisher, static_cast<int>(i + 1)));
        worlds.back()->Install();
        rows[i].arrange(*worlds.back());
    }
    std::vector<CJobRun> runs(rows.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < rows.size(); ++i) {
        threads.emplace_back([&, i] {
            const CHostileRow& row = rows[i];
            CRowWorld& world = *worlds[i];
            SCOPED_TRACE(row.name);
            runs[i] = RunJob(world.Game(), world.Web().Url(), 120, world.Dir() / "job-stderr.log");
            const CJobRun& run = runs[i];
            EXPECT_EQ(run.Launched(), row.launched) << run.Text();
            EXPECT_EQ(run.m_nExitCode, row.launched ? 0 : 1) << run.Text();
            EXPECT_LE(run.m_dSeconds, kMaxSeconds);
            EXPECT_GT(run.m_nPeakRssKiB, 0);
            EXPECT_LE(run.m_nPeakRssKiB, row.maxRssKiB);

            // Nothing beside the game folder in the row's folder but the runner's log,
            // nothing at the absolute places the rows name, and each file of the game
            // as the earlier or the new release has it.
            for (auto& e : fs::directory_iterator(world.Dir().Path()))
                EXPECT_TRUE(e.path().filename() == "game" ||
                            e.path().filename() == "job-stderr.log")
                    << e.path();
            EXPECT_FALSE(fs::exists(EscapeFolder(static_cast<int>(i + 1))));
            for (auto& e : fs::recursive_directory_iterator(m_release.Path())) {
                if (!e.is_regular_file()) continue;
                const std::string rel = fs::relative(e.path(), m_release.Path());
                const std::string now = ReadText(world.Game() + rel);
                EXPECT_TRUE(now == ReadText(e.path()) || now == ReadText(m_earlier / rel)) << rel;
            }
            if (row.check) row.check(world, run);
        });
    }
    for (std::thread& t : threads) t.join();
    worlds.clear();
    // On one thread: std::regex compiles through a locale cache that is not safe to
    // fill from several threads at once.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(runs[i].BoxesMatch(rows[i].boxes))
            << rows[i].name << ": boxes " << testing::PrintToString(runs[i].Boxes())
            << "\nexpected " << testing::PrintToString(rows[i].boxes);

    std::printf(
        "\n| hostile input | boxes | last status | result | peak memory | time |\n"
        "|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const CJobRun& run = runs[i];
        std::string boxes, status;
        for (const std::string& line : run.m_lines) {
            if (line.rfind("box: ", 0) == 0)
                boxes += (boxes.empty() ? "\"" : ", \"") + line.substr(5) + "\"";
            if (line.rfind("status: ", 0) == 0) status = line.substr(8);
        }
        std::printf("| %s | %s | %s | %s | %.1f MiB | %.1f s |\n", rows[i].name.c_str(),
                    boxes.empty() ? "none" : boxes.c_str(), status.c_str(),
                    run.Launched()                        ? "client started"
                    : run.Has("start-up: no server list") ? "ended at start-up"
                                                          : "ended",
                    run.m_nPeakRssKiB / 1024.0, run.m_dSeconds);
    }
    std::fflush(stdout);
}

TEST_F(HostileReleaseTest, RefusedWithBoundedMemoryAndTime) {
    m_bomb = ZlibOfZeros(kGiB);
    const std::string refused = "Refused File Path\n";
    auto entry = [this](std::string folder, std::string name) {
        return [this, folder, name](CRowWorld& w) {
            std::string f = folder;
            const size_t at = f.find("@ESCAPE@");
            if (at != std::string::npos) {
                // The row's own absolute folder, in the catalogue's backslash form.
                std::string escape = EscapeFolder(std::stoi(w.FtpPath().substr(3)));
                f.replace(at, 8, escape);
            }
            w.Web().Put("/sv/Compress.fix", CatalogueWithEntry(f, name));
        };
    };
    // A catalogue file cut off after `body` was written behind its head.
    auto crafted = [](std::function<void(CArchive&)> body, size_t padTo = 0) {
        return [body, padTo](CRowWorld& w) {
            std::string bytes;
            {
                CArchive ar(&bytes);
                WriteCatalogueHead(ar);
                body(ar);
                ar.Close();
            }
            if (bytes.size() < padTo) bytes.resize(padTo, '\0');
            w.Web().Put("/sv/Compress.fix", bytes);
        };
    };
    const std::vector<std::string> damaged = {".* Uncompress Error",
                                              ".* Wrong Formatted CompressFile"};

    std::vector<CHostileRow> rows;
    // A catalogue that does not load, and a server list that names no region, end with
    // one box that says which file it was.
    const std::string kUnreadableCatalogue = "Can not read Compress\\.fix from the web server\\.";
    const std::string kNotAServerList =
        "The server list from http://[0-9.:]+/sv/Config\\.ini could not be read\\.";
    rows.push_back({"catalogue path with \"..\"",
                    entry("..\\", "escaped.dat"),
                    {RegexQuoted(refused + "..\\escaped.dat")}});
    rows.push_back({"catalogue path with \"..\" up to the root",
                    entry("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\@ESCAPE@", "escaped.dat"),
                    {RegexQuoted(refused + "..\\..\\") + ".*escaped\\.dat"}});
    rows.push_back({"absolute catalogue path",
                    entry("@ESCAPE@", "escaped.dat"),
                    {RegexQuoted(refused + "/tmp/orvix-escape-") + ".*escaped\\.dat"}});
    rows.push_back({"catalogue path with a drive letter",
                    entry("C:\\", "escaped.dat"),
                    {RegexQuoted(refused + "C:\\escaped.dat")}});
    rows.push_back({"catalogue name with a NUL byte",
                    entry("data\\", std::string("escaped.dat\0.cfg", 16)),
                    {RegexQuoted(refused + "data\\escaped.dat\\x00.cfg")}});
    rows.push_back({"package name with \"..\"",
                    [this](CRowWorld& w) {
                        w.Web().Put("/sv/Compress.fix", EditedCatalogue([](CFileManager& c) {
                                        for (const auto& e : c.Items())
                                            if (e->m_strName == "Skyvault.dat")
                                                e->m_strPackage = "..\\escaped.fix";
                                        auto item = std::make_shared<CCompressItem>(
                                            *c.m_compressList.Items().front());
                                        item->m_strName = "..\\escaped.fix";
                                        c.m_compressList.AddTail(item);
                                    }));
                    },
                    {RegexQuoted(refused + "..\\escaped.fix")}});
    // The reader refuses these as it reads; an unreadable catalogue ends the job
    // without a message.
    rows.push_back({"package list of 1,000,000 in a 100-byte file",
                    crafted([](CArchive& ar) { ar.WriteCount(1000000); }, 100),
                    {kUnreadableCatalogue}});
    rows.push_back({"entry list of 1,000,000 in a 100-byte file",
                    crafted(
                        [](CArchive& ar) {
                            ar.WriteCount(0);
                            ar.WriteCount(1000000);
                        },
                        100),
                    {kUnreadableCatalogue}});
    rows.push_back({"object records nested 100,000 deep",
                    crafted([](CArchive& ar) {
                        ar.WriteCount(0);
                        ar.WriteCount(1);
                        // Each entry a catalogue (short form) whose one entry is the next.
                        for (int depth = 0; depth < 100000; ++depth) {
                            if (depth == 0) {
                                ar.WriteWord(0xFFFF);
                                ar.WriteWord(1);
                                ar.WriteWord(12);
                                for (char c : std::string("CFileManager"))
                                    ar.WriteByte(static_cast<uint8_t>(c));
                            } else {
                                ar.WriteWord(0x8001);  // the class of record 1
                            }
                            ar.WriteString(CFileManager::kShortHeader);
                            ar.WriteDword(CFileManager::kVersion);
                            ar.WriteTime(CTime(0));
                            ar.WriteCount(0);
                            ar.WriteCount(1);
                        }
                    }),
                    {kUnreadableCatalogue}});
    rows.push_back({"package name claiming 4 GiB",
                    crafted(
                        [](CArchive& ar) {
                            ar.WriteCount(1);
                            ar.WriteWord(0xFFFF);
                            ar.WriteWord(1);
                            ar.WriteWord(13);
                            for (char c : std::string("CCompressItem"))
                                ar.WriteByte(static_cast<uint8_t>(c));
                            for (int i = 0; i < 12; ++i) ar.WriteByte(0);
                            ar.WriteString("pkg");
                            ar.WriteByte(0xFF);
                            ar.WriteWord(0xFFFF);
                            ar.WriteDword(0xFFFFFFFF);
                        },
                        100),
                    {kUnreadableCatalogue}});
    rows.push_back({"chunk claiming 4 GiB",
                    [](CRowWorld& w) {
                        const std::string first =
                            w.FtpTree() + kPackageFolder + "/" + w.Packages().front();
                        std::string bytes = ReadText(first);
                        bytes.replace(4, 4, Dword(0xFFFFFFFF));
                        WriteText(first, bytes);
                    },
                    damaged});
    rows.push_back({"zlib bomb: 1 GiB of zeros, claimed as such",
                    [this](CRowWorld& w) { PublishBomb(w, static_cast<uint32_t>(kGiB)); },
                    damaged});
    rows.push_back({"zlib bomb: 1 GiB of zeros claimed as 100 KiB",
                    [this](CRowWorld& w) { PublishBomb(w, 100 * 1024); }, damaged});
    rows.push_back({"zlib bomb: 1 GiB of zeros claimed as 256 MiB",
                    [this](CRowWorld& w) { PublishBomb(w, static_cast<uint32_t>(256 * kMiB)); },
                    damaged});
    rows.push_back({"launcher list naming devices and folders",
                    [this](CRowWorld& w) {
                        std::string list = ReadText(m_publisher.m_web / "sv/OrvexVersionCheck.vck");
                        for (const char* name :
                             {"\\..\\..\\..\\..\\..\\..\\..\\..\\dev\\zero", "\\/dev/zero",
                              "\\C:\\dev\\zero", "\\fix", "\\data", "\\_Temp", "\\"})
                            list += std::string(name) + "\r\n" + std::string(32, '0') + "\r\n";
                        w.Web().Put("/sv/OrvexVersionCheck.vck", list);
                    },
                    {},
                    true,
                    kMaxRssKiB,
                    [](CRowWorld& w, const CJobRun&) {
                        EXPECT_TRUE(fs::is_directory(w.Game() + "fix"));
                        EXPECT_TRUE(fs::is_directory(w.Game() + "data"));
                    }});
    rows.push_back({"server list with absurd counts",
                    [](CRowWorld& w) {
                        std::string list = w.ServerList("2.0");
                        list.replace(list.find("RegionNum=1"), 11, "RegionNum=2147483647");
                        list += "ServerIP_EX_NUM=2147483647\r\nServerIP_EX1=127.0.0.1\r\n";
                        w.Web().Put("/sv/Config.ini", list);
                    },
                    {},
                    true});
    rows.push_back({"server list with a negative region count",
                    [](CRowWorld& w) {
                        std::string list = w.ServerList("2.0");
                        list.replace(list.find("RegionNum=1"), 11, "RegionNum=-2147483648");
                        w.Web().Put("/sv/Config.ini", list);
                    },
                    {kNotAServerList}});
    // A name may hold a line break: it stays inside the game folder, and the runner's
    // line of it must not read as an event of its own.
    rows.push_back(
        {"catalogue name with a line break",
         entry("", "escaped.dat\nlaunch: fake 9.9.9.9:1"),
         {},
         true,
         kMaxRssKiB,
         [](CRowWorld& w, const CJobRun& run) {
             EXPECT_FALSE(run.Has("launch: fake 9.9.9.9:1")) << run.Text();
             EXPECT_TRUE(run.Has("status: Checking escaped.dat\\nlaunch: fake 9.9.9.9:1"))
                 << run.Text();
             EXPECT_TRUE(fs::exists(w.Game() + "escaped.dat\nlaunch: fake 9.9.9.9:1"));
         }});
    RunRows(rows);
}

}  // namespace
