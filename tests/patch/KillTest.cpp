// Kills at random moments. The update job of a release of a few hundred files in a
// dozen packages (some files spanning several), with a self-update of both launcher
// files, runs against the real web and FTP servers and is killed with SIGKILL at a
// moment drawn from a seed, over every phase: the control files, the Config.ini
// writes, the launcher files' download, the packages' downloads, the extraction and
// its renames, and the next start's installing of the new launcher files. After each
// kill every file is its old or its new self, Config.ini reads back whole, the
// launcher still starts, and nothing outside the game folder changed; an undisturbed
// run then reaches the release, fetching only what was missing.
//
// Each seed names its phase and its moment, and sets up its own starting state, so
// that a failure replays alone: ORVIX_KILL_SEED=S runs seed S only. ORVIX_KILLS=N
// runs N seeds from a random first one (printed); 50 by default, 12 in sanitizer
// builds, where every program runs several times slower.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "config/ConfigKeys.h"
#include "formats/FileManager.h"
#include "tests/net/PeerProcess.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/support/TempDir.h"

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultKills = 12;
#else
constexpr int kDefaultKills = 50;
#endif

constexpr const char* kPackageSize = "300000";

enum class Phase {
    ControlFiles,
    ConfigWrites,
    LauncherDownload,
    PackageDownloads,
    Extraction,
    ExtractionRenames,
    NextStart,
};

const char* Name(Phase phase) {
    switch (phase) {
        case Phase::ControlFiles:
            return "control-file saves";
        case Phase::ConfigWrites:
            return "Config.ini writes";
        case Phase::LauncherDownload:
            return "launcher files' download";
        case Phase::PackageDownloads:
            return "package downloads";
        case Phase::Extraction:
            return "extraction (unpacking)";
        case Phase::ExtractionRenames:
            return "extraction's syncs and renames";
        case Phase::NextStart:
            return "next start's install of the launcher files";
    }
    return "?";
}

// Ten seeds in a row cover every phase; half of them kill inside the extraction.
Phase PhaseOf(uint64_t seed) {
    static const Phase kRotation[10] = {
        Phase::Extraction,        Phase::Extraction,        Phase::Extraction,
        Phase::ExtractionRenames, Phase::ExtractionRenames, Phase::PackageDownloads,
        Phase::ControlFiles,      Phase::ConfigWrites,      Phase::NextStart,
        Phase::LauncherDownload,
    };
    return kRotation[seed % 10];
}

// Bytes that do not compress, so that files take their size in packages.
std::string Noise(size_t size, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() >> 56);
    return bytes;
}

using Tree = std::map<std::string, std::string>;  // relative path: bytes

void WriteTree(const std::string& root, const Tree& tree) {
    for (const auto& [path, bytes] : tree) {
        fs::create_directories(fs::path(root + path).parent_path());
        WriteText(root + path, bytes);
    }
}

// Every file and folder below `root` with its bytes, for "nothing else changed".
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root);
        out[rel] = e.is_regular_file() ? ReadText(e.path()) : std::string("<folder>");
    }
    return out;
}

struct RunResult {
    bool killed = false;
    std::vector<std::string> lines;
};

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_inPrivateNetwork) GTEST_SKIP() << "needs a private network namespace (root)";
        ASSERT_TRUE(m_publisher.IsUp());
        MakeReleases();
        WriteTree(m_src.Path(), m_new);
        m_publisher.WriteServerList("2.0");
        m_publisher.PublishRelease(m_src.Path(), kPackageSize);
        for (auto& e : fs::directory_iterator(m_publisher.Packages()))
            m_packages[e.path().filename()] = ReadText(e.path());
        ASSERT_GE(m_packages.size(), 10u);
        LoadCatalogue();

        const std::string launcher = ReadText(ORVIX_NEXT_START_PROBE);
        const std::string skin = ReadText(ORVIX_PROBE_SKIN);
        for (int v = 0; v < 2; ++v) {
            m_launcher[v] = launcher + "\n#orvix-probe launcher v" + std::to_string(v + 1) + "\n";
            m_skin[v] = skin + "\n#orvix-probe skin v" + std::to_string(v + 1) + "\n";
        }
        m_publisher.PublishLauncherFiles(
            {{"Orvix.exe", m_launcher[1]}, {"Interface.dll", m_skin[1]}});
        m_launcherList = ReadText(m_publisher.m_web / "sv/OrvexVersionCheck.vck");

        // The installation's Config.ini: the list of the version before, completed.
        m_oldConfig = ReadText(m_publisher.m_web / "sv/Config.ini");
        m_oldConfig.replace(m_oldConfig.find("Ver=2.0"), 7, "Ver=1.0");
        m_oldConfig.insert(m_oldConfig.find("\r\n") + 2, "Update=1\r\n");

        fs::create_directories(m_sibling + "data");
        WriteText(m_sibling + "Orvix.exe", "another installation's launcher");
        WriteText(m_sibling + "data/world.map", "another installation's map");
        WriteText(m_sibling + "Config.ini", m_oldConfig);
        m_outside = Snapshot(m_root.Path());
        m_outside.erase("game");
    }

    // The release ("new") and the installation before it ("old"): small files in a
    // dozen folders, a few large ones over several packages; most files change, some
    // stay, some are new, one is the old installation's alone.
    void MakeReleases() {
        std::mt19937_64 rng(20240615);
        for (int folder = 0; folder < 12; ++folder) {
            for (int file = 0; file < 24; ++file) {
                const std::string path =
                    "data/f" + std::to_string(folder) + "/item" + std::to_string(file) + ".dat";
                const size_t size = 100 + rng() % 9000;
                m_new[path] = Noise(size, rng());
                const unsigned kind = rng() % 10;
                if (kind == 0) continue;  // new in this release
                if (kind == 1)
                    m_old[path] = m_new[path];  // unchanged
                else
                    m_old[path] = Noise(100 + rng() % 9000, rng());
            }
        }
        const std::pair<const char*, size_t> large[] = {{"data/maps/world.map", 900000},
                                                        {"data/maps/city.map", 500000},
                                                        {"sound/music.bnk", 700000}};
        for (const auto& [path, size] : large) {
            m_new[path] = Noise(size, rng());
            m_old[path] = Noise(size - 1000, rng());
        }
        m_new["Skyvault.dat"] = "client data v2";
        m_old["Skyvault.dat"] = "client data v1";
        m_old["data/retired.dat"] = "only in the old installation";
    }

    // For every release file, the packages that hold its parts.
    void LoadCatalogue() {
        CFileManager catalogue;
        ASSERT_TRUE(catalogue.Load(m_publisher.m_web / "sv/Compress.fix"));
        for (const auto& item : catalogue.Items()) {
            if (item->m_bDirectory) continue;
            std::string path = item->GetPath();
            for (char& c : path)
                if (c == '\\') c = '/';
            m_filePackages[path].insert(item->m_strPackage);
        }
        ASSERT_EQ(m_filePackages.size(), m_new.size());
    }

    // The game folder as the seed's phase starts from.
    void PrepareGame(Phase phase, std::mt19937_64& rng) {
        fs::remove_all(m_game);
        fs::create_directories(m_game);
        Tree start = m_old;
        bool fullTemp = false;
        int launcher = 0;  // 0: v1, 1: v1 with v2 pending, 2: v2
        switch (phase) {
            case Phase::Extraction:
            case Phase::ExtractionRenames:
            case Phase::ConfigWrites: {
                // As a job killed in an earlier extraction leaves it: all packages in
                // _Temp, a part of the files new already.
                fullTemp = true;
                const double share = phase == Phase::ConfigWrites ? 0.97 : (rng() % 70) / 100.0;
                for (const auto& [path, bytes] : m_new)
                    if (std::uniform_real_distribution<double>(0, 1)(rng) < share)
                        start[path] = bytes;
                launcher = static_cast<int>(rng() % 3);
                break;
            }
            case Phase::PackageDownloads:
                launcher = 2;
                break;
            case Phase::NextStart:
                for (const auto& [path, bytes] : m_new)
                    if (rng() % 2) start[path] = bytes;
                launcher = 1;
                break;
            default:
                break;
        }
        WriteTree(m_game, start);
        WriteText(m_game + "Config.ini", m_oldConfig);
        WriteText(m_game + "Skyvault.exe", "#!/bin/sh\nexit 0\n");
        chmod((m_game + "Skyvault.exe").c_str(), 0755);
        InstallLauncher(launcher);
        if (fullTemp) {
            fs::create_directories(m_game + "_Temp");
            for (const auto& [name, bytes] : m_packages) WriteText(m_game + "_Temp/" + name, bytes);
        }
    }

    void InstallLauncher(int state) {
        const int installed = state == 2 ? 1 : 0;
        WriteText(m_game + "Orvix.exe", m_launcher[installed]);
        chmod((m_game + "Orvix.exe").c_str(), 0755);
        WriteText(m_game + "Interface.dll", m_skin[installed]);
        if (state == 1) {
            WriteText(m_game + "Orvix.exe_", m_launcher[1]);
            WriteText(m_game + "Interface.dll_", m_skin[1]);
            fs::create_directories(m_game + "fix");
            WriteText(m_game + "fix/OrvixVersionCheck.vck", m_launcherList);
        }
    }

    // Runs the update job as the launcher's Start does. `fire` sees each line and says
    // when to kill (then after `delay`); or `killAt` sets the job's own kill point.
    RunResult RunJob(const std::function<bool(const std::string&)>& fire,
                     std::chrono::microseconds delay, const std::string& killAt = "",
                     const char* program = ORVIX_JOB_KILL_POINTS) {
        if (!killAt.empty()) setenv("ORVIX_KILL_AT", killAt.c_str(), 1);
        CPeerProcess job;
        const bool started =
            job.Start({program, m_game, "--publisher", m_publisher.Url()}, m_logs / "job.log");
        unsetenv("ORVIX_KILL_AT");
        RunResult out;
        if (!started) {
            ADD_FAILURE() << "the job runner did not start";
            return out;
        }
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::string line;
        while (std::chrono::steady_clock::now() < deadline && job.ReadLine(line, 30000)) {
            out.lines.push_back(line);
            if (fire && fire(line)) {
                std::this_thread::sleep_for(delay);
                job.Signal(SIGKILL);
                break;
            }
        }
        if (job.Wait(30000) == -1 && job.IsRunning()) job.Kill();
        out.killed = job.Outcome() == "was killed by signal 9";
        return out;
    }

    // Starts the game folder's launcher; its two version lines, or a failure.
    void ExpectLauncherStarts(std::vector<std::string>* versions = nullptr) {
        CPeerProcess launcher;
        ASSERT_TRUE(launcher.Start({m_game + "Orvix.exe"}, m_logs / "launcher.log"));
        std::vector<std::string> lines;
        std::string line;
        while (launcher.ReadLine(line, 20000)) lines.push_back(line);
        EXPECT_EQ(launcher.Wait(20000), 0)
            << "the launcher " << launcher.Outcome() << ": " << testing::PrintToString(lines);
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[0] == "launcher: #orvix-probe launcher v1" ||
                    lines[0] == "launcher: #orvix-probe launcher v2")
            << lines[0];
        EXPECT_TRUE(lines[1] == "skin: #orvix-probe skin v1" ||
                    lines[1] == "skin: #orvix-probe skin v2")
            << lines[1];
        if (versions) *versions = lines;
    }

    // What a kill may leave: each file old or new, Config.ini whole, the launcher files
    // whole, nothing changed outside the game folder.
    void ExpectOldOrNew() {
        std::set<std::string> paths;
        for (const auto& [path, bytes] : m_new) paths.insert(path);
        for (const auto& [path, bytes] : m_old) paths.insert(path);
        int wrong = 0;
        for (const std::string& path : paths) {
            const bool exists = fs::exists(m_game + path);
            const std::string now = exists ? ReadText(m_game + path) : std::string();
            const auto n = m_new.find(path), o = m_old.find(path);
            const bool ok = (n != m_new.end() && exists && now == n->second) ||
                            (o != m_old.end() ? exists && now == o->second : !exists);
            if (!ok && ++wrong <= 5)
                ADD_FAILURE() << path << " is neither old nor new: "
                              << (exists ? std::to_string(now.size()) + " bytes" : "missing");
        }
        EXPECT_EQ(wrong, 0);

        const std::string config = m_game + "Config.ini";
        ASSERT_TRUE(fs::exists(config)) << "Config.ini is missing";
        const std::string text = ReadText(config);
        EXPECT_EQ(cfg::Read(cfg::kRegionNum, config), 1) << text;
        const std::string ver = cfg::Read(cfg::kVer, config);
        EXPECT_TRUE(ver == "1.0" || ver == "2.0") << text;
        EXPECT_EQ(cfg::ReadRegion(1, cfg::kHttpUrl, config), m_publisher.Url()) << text;
        EXPECT_EQ(cfg::ReadRegion(1, cfg::kServerPort, config), "7000") << text;

        for (const auto& [name, versions] :
             {std::pair{"Orvix.exe", m_launcher}, std::pair{"Interface.dll", m_skin}}) {
            ASSERT_TRUE(fs::exists(m_game + name)) << name << " is missing";
            const std::string now = ReadText(m_game + name);
            EXPECT_TRUE(now == versions[0] || now == versions[1])
                << name << " is neither version: " << now.size() << " bytes";
        }
        struct stat st;
        ASSERT_EQ(stat((m_game + "Orvix.exe").c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR) << "Orvix.exe cannot be started";

        auto outside = Snapshot(m_root.Path());
        for (auto it = outside.begin(); it != outside.end();)
            it = it->first == "game" || it->first.rfind("game/", 0) == 0 ? outside.erase(it) : ++it;
        EXPECT_TRUE(outside == m_outside) << "something outside the game folder changed";
    }

    // One seed: its starting state, its kill, the checks. Returns the phase hit.
    Phase KillOnce(uint64_t seed) {
        const Phase phase = PhaseOf(seed);
        std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + 1);
        const auto began = std::chrono::steady_clock::now();
        PrepareGame(phase, rng);
        const auto prepared = std::chrono::steady_clock::now();
        const auto delay = std::chrono::microseconds(rng() % 1000);
        std::string how;
        RunResult out;
        switch (phase) {
            case Phase::Extraction: {
                // In file K of the extraction (the progress lines give begun and total),
                // after a few of its chunks; never the last file, after which the job
                // may end before an outside kill arrives.
                const double at = std::uniform_real_distribution<double>(0, 1)(rng);
                const int extraChunks = static_cast<int>(rng() % 3);
                bool extracting = false;
                int target = -1, after = -1;
                how = "extraction file at " + std::to_string(at) + " + " +
                      std::to_string(extraChunks) + " chunks";
                out = RunJob(
                    [&](const std::string& line) {
                        if (line == "status: Decompressing Files") extracting = true;
                        int begun = 0, total = 0;
                        if (!extracting ||
                            std::sscanf(line.c_str(), "progress: %d %d", &begun, &total) != 2)
                            return false;
                        if (target < 0) target = 1 + static_cast<int>(at * (total - 1));
                        if (begun > target) return true;  // the file had fewer chunks
                        if (begun == target && ++after >= extraChunks) return true;
                        return false;
                    },
                    delay);
                break;
            }
            case Phase::ExtractionRenames: {
                // Exactly before the K-th finished file takes its name (by a rename over
                // the old one, or a link where there was none), or before the first
                // or second sync of the file system (a batch's, or the one at the end).
                if (rng() % 3) {
                    const int needed = NeededFiles();
                    const int k = 1 + static_cast<int>(rng() % std::max(needed, 1));
                    how = "before replacement " + std::to_string(k) + " of " +
                          std::to_string(needed);
                    out = RunJob({}, {}, "place::" + std::to_string(k));
                } else {
                    const int k = 1 + static_cast<int>(rng() % 2);
                    how = "before file-system sync " + std::to_string(k);
                    out = RunJob({}, {}, "syncfs::" + std::to_string(k));
                }
                break;
            }
            case Phase::PackageDownloads: {
                // In package K's transfer, after some of its blocks.
                const double at = std::uniform_real_distribution<double>(0, 1)(rng);
                const int blocks = 1 + static_cast<int>(rng() % 30);
                int target = -1, seen = -1;
                how = "package download at " + std::to_string(at) + ", block " +
                      std::to_string(blocks);
                out = RunJob(
                    [&](const std::string& line) {
                        int k = 0, n = 0;
                        if (std::sscanf(line.c_str(), "status: (%d/%d) Downloading", &k, &n) == 2) {
                            if (target < 0) target = 1 + static_cast<int>(at * n);
                            if (k == target) seen = 0;
                            return false;
                        }
                        // The package's end, when it has fewer blocks.
                        if (seen >= 0 && line.rfind("status: ", 0) == 0) return true;
                        return seen >= 0 && line.rfind("progress: ", 0) == 0 && ++seen >= blocks;
                    },
                    delay);
                break;
            }
            case Phase::ControlFiles: {
                const int k = 1 + static_cast<int>(rng() % 3);
                if (rng() % 2) {
                    how = "before control file rename " + std::to_string(k);
                    out = RunJob({}, {}, "rename:/fix/:" + std::to_string(k));
                } else {
                    // During the K-th save (each announces itself with its length).
                    bool listing = false;
                    int saves = 0;
                    how = "in control file save " + std::to_string(k);
                    out = RunJob(
                        [&](const std::string& line) {
                            if (line == "status: Make update file list") listing = true;
                            return listing && line.rfind("progress: 0 ", 0) == 0 && ++saves == k;
                        },
                        std::chrono::microseconds(rng() % 1500));
                }
                break;
            }
            case Phase::ConfigWrites: {
                // Before one of the six renames that write Config.ini (the server list
                // and its completed mark at start-up, the chosen region twice, the
                // completed mark at the end), or before one of the five syncs of a new
                // Config.ini's bytes. The job's end follows the last write within a
                // millisecond: an outside kill would often come too late.
                if (rng() % 2) {
                    const int k = 1 + static_cast<int>(rng() % 6);
                    how = "before Config.ini rename " + std::to_string(k);
                    out = RunJob({}, {}, "rename:Config:" + std::to_string(k));
                } else {
                    const int k = 1 + static_cast<int>(rng() % 5);
                    how = "before Config.ini sync " + std::to_string(k);
                    out = RunJob({}, {}, "fsync:Config:" + std::to_string(k));
                }
                break;
            }
            case Phase::LauncherDownload: {
                const char* file = rng() % 2 ? "status: Downloading Orvix.exe "
                                             : "status: Downloading Interface.dll ";
                const int blocks = static_cast<int>(rng() % 4);
                int seen = -1;
                how = std::string(file + 20) + "block " + std::to_string(blocks);
                out = RunJob(
                    [&](const std::string& line) {
                        if (line == file) {
                            seen = 0;
                            return blocks == 0;
                        }
                        if (seen >= 0 && line.rfind("status: ", 0) == 0) return true;
                        return seen >= 0 && line.rfind("progress: ", 0) == 0 && ++seen >= blocks;
                    },
                    delay);
                break;
            }
            case Phase::NextStart: {
                const long k =
                    1 + static_cast<long>(rng() % static_cast<uint64_t>(m_nextStartCalls));
                how = "before next-start call " + std::to_string(k) + " of " +
                      std::to_string(m_nextStartCalls);
                out = StartKilled(k);
                break;
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " (" + Name(phase) + ", " + how + ")");
        const auto ms = [](auto d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        std::printf("seed %llu: %s, %s: %s (%lld ms set-up, %lld ms run)\n",
                    static_cast<unsigned long long>(seed), Name(phase), how.c_str(),
                    out.killed ? "killed" : "NOT killed",
                    static_cast<long long>(ms(prepared - began)),
                    static_cast<long long>(ms(std::chrono::steady_clock::now() - prepared)));
        std::fflush(stdout);
        EXPECT_TRUE(out.killed) << "the kill point was not reached: "
                                << testing::PrintToString(out.lines);
        for (auto& e : fs::recursive_directory_iterator(m_game))
            if (e.path().filename().string()[0] == '.')
                m_leftovers.push_back(fs::relative(e.path(), m_game));
        ExpectOldOrNew();
        ExpectLauncherStarts();
        ExpectOldOrNew();
        if (HasFailure()) {
            for (const std::string& line : out.lines) std::printf("  | %s\n", line.c_str());
            std::printf("  job log: %s\n", ReadText(m_logs / "job.log").substr(0, 4000).c_str());
        }
        fs::remove(m_logs / "job.log");
        return phase;
    }

    // Starts the game folder's launcher with a kill point before its k-th call.
    RunResult StartKilled(long k) {
        setenv("ORVIX_KILL_AT", ("any::" + std::to_string(k)).c_str(), 1);
        CPeerProcess launcher;
        const bool started = launcher.Start({m_game + "Orvix.exe"}, m_logs / "launcher.log");
        unsetenv("ORVIX_KILL_AT");
        EXPECT_TRUE(started);
        RunResult out;
        std::string line;
        while (launcher.ReadLine(line, 20000)) out.lines.push_back(line);
        launcher.Wait(20000);
        out.killed = launcher.Outcome() == "was killed by signal 9";
        return out;
    }

    // The release files that the game folder does not have yet.
    int NeededFiles() const {
        int needed = 0;
        for (const auto& [path, bytes] : m_new)
            if (!fs::exists(m_game + path) || ReadText(m_game + path) != bytes) ++needed;
        return needed;
    }

    // How many calls the next start's kill points see with both files pending.
    void CountNextStartCalls() {
        std::mt19937_64 rng(1);
        PrepareGame(Phase::NextStart, rng);
        setenv("ORVIX_KILL_COUNT", "1", 1);
        CPeerProcess launcher;
        ASSERT_TRUE(launcher.Start({m_game + "Orvix.exe"}, m_logs / "count.log"));
        unsetenv("ORVIX_KILL_COUNT");
        std::string line;
        while (launcher.ReadLine(line, 20000)) {
        }
        ASSERT_EQ(launcher.Wait(20000), 0);
        const std::string log = launcher.ErrorOutput();
        const size_t at = log.rfind("kill-point call ");
        ASSERT_NE(at, std::string::npos) << log;
        m_nextStartCalls = std::atol(log.c_str() + at + 16);
        ASSERT_GE(m_nextStartCalls, 6) << "fewer steps than the install of two files takes";
        m_nextStartLog = log;
    }

    CPublisher m_publisher;
    CTempDir m_src;
    CTempDir m_root;  // the game folder's parent, with a sibling installation
    CTempDir m_logs;
    const std::string m_game = m_root / "game/";
    const std::string m_sibling = m_root / "sibling/";
    Tree m_new, m_old;
    std::map<std::string, std::string> m_packages;                // name: bytes
    std::map<std::string, std::set<std::string>> m_filePackages;  // release file: packages
    std::string m_launcher[2], m_skin[2];
    std::string m_launcherList, m_oldConfig;
    std::map<std::string, std::string> m_outside;
    long m_nextStartCalls = 0;
    std::string m_nextStartLog;            // the kill points' calls of that start, one a line
    std::vector<std::string> m_leftovers;  // temporary files that kills left behind
};

TEST_F(KillTest, KilledAtRandomMomentsEveryFileStaysOldOrNewAndTheNextRunFinishes) {
    ASSERT_NO_FATAL_FAILURE(CountNextStartCalls());
    std::vector<uint64_t> seeds;
    if (const char* one = std::getenv("ORVIX_KILL_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        const int kills =
            std::getenv("ORVIX_KILLS") ? std::atoi(std::getenv("ORVIX_KILLS")) : kDefaultKills;
        const uint64_t first = std::random_device{}() % 1000000 * 10;
        std::printf("kill seeds %llu to %llu (replay one with ORVIX_KILL_SEED)\n",
                    static_cast<unsigned long long>(first),
                    static_cast<unsigned long long>(first + kills - 1));
        for (int i = 0; i < kills; ++i) seeds.push_back(first + static_cast<uint64_t>(i));
    }
    std::map<std::string, int> hits;
    for (uint64_t seed : seeds) {
        ++hits[Name(KillOnce(seed))];
        if (HasFatalFailure()) return;
    }
    std::printf("kills by phase:\n");
    for (const auto& [phase, count] : hits) std::printf("  %-44s %d\n", phase.c_str(), count);
    // Harmless (hidden, never read, and in _Temp deleted at completion), but they stay.
    std::printf("temporary files left by the kills: %zu\n", m_leftovers.size());
    for (const std::string& name : m_leftovers) std::printf("  %s\n", name.c_str());

    // The next start, then one undisturbed job from what the last kill left: it fetches
    // exactly the packages that hold a file still to be installed and are not whole in
    // _Temp, and the launcher files that are not the new ones.
    ExpectLauncherStarts();
    std::set<std::string> expected;
    for (const auto& [path, bytes] : m_new) {
        if (fs::exists(m_game + path) && ReadText(m_game + path) == bytes) continue;
        for (const std::string& package : m_filePackages[path]) {
            const std::string local = m_game + "_Temp/" + package;
            if (!fs::exists(local) || ReadText(local) != m_packages[package])
                expected.insert("/" + kFtpPackages + "/" + package);
        }
    }
    if (ReadText(m_game + "Orvix.exe") != m_launcher[1]) expected.insert("/patch/Orvix.exe");
    if (ReadText(m_game + "Interface.dll") != m_skin[1]) expected.insert("/patch/Interface.dll");
    const size_t sentBefore = m_publisher.FtpSent().size();
    const RunResult last = RunJob({}, {}, "", ORVIX_JOB);
    EXPECT_FALSE(last.killed);
    ASSERT_FALSE(last.lines.empty());
    EXPECT_EQ(last.lines.back(), "close") << testing::PrintToString(last.lines);
    const std::vector<std::string> sent = m_publisher.FtpSent();
    const std::multiset<std::string> fetched(sent.begin() + static_cast<long>(sentBefore),
                                             sent.end());
    EXPECT_EQ(fetched, std::multiset<std::string>(expected.begin(), expected.end()));
    ExpectLauncherStarts();
    for (const auto& [path, bytes] : m_new) EXPECT_EQ(ReadText(m_game + path), bytes) << path;
    EXPECT_EQ(ReadText(m_game + "data/retired.dat"), m_old["data/retired.dat"]);
    EXPECT_EQ(ReadText(m_game + "Orvix.exe"), m_launcher[1]);
    EXPECT_EQ(ReadText(m_game + "Interface.dll"), m_skin[1]);
    EXPECT_EQ(cfg::Read(cfg::kUpdate, m_game + "Config.ini"), 1);
    EXPECT_EQ(cfg::Read(cfg::kVer, m_game + "Config.ini"), "2.0");
}

// The next start cut short before each of its steps in turn (the syncs, links, and
// renames of both launcher files): the launcher still starts, and completes the install.
TEST_F(KillTest, NextStartKilledBeforeEachStepLeavesAStartableLauncher) {
    ASSERT_NO_FATAL_FAILURE(CountNextStartCalls());
    for (long k = 1; k <= m_nextStartCalls; ++k) {
        SCOPED_TRACE("killed before call " + std::to_string(k));
        std::mt19937_64 rng(static_cast<uint64_t>(k));
        PrepareGame(Phase::NextStart, rng);
        EXPECT_TRUE(StartKilled(k).killed);
        ExpectOldOrNew();
        std::vector<std::string> versions;
        ExpectLauncherStarts(&versions);
        EXPECT_EQ(versions, (std::vector<std::string>{"launcher: #orvix-probe launcher v2",
                                                      "skin: #orvix-probe skin v2"}));
        ExpectOldOrNew();
    }
}

// A kill leaves the page cache alone, but a power cut does not: a pending launcher
// file renamed before its bytes were synced can be installed empty, and then the next
// start has nothing to fall back to. Each is synced before its rename.
TEST_F(KillTest, NextStartSyncsEachLauncherFileBeforeItsRename) {
    ASSERT_NO_FATAL_FAILURE(CountNextStartCalls());
    for (const std::string pending : {"Orvix.exe_", "Interface.dll_"}) {
        SCOPED_TRACE(pending);
        long synced = 0, renamed = 0;  // the call numbers, 0: not seen
        std::istringstream lines(m_nextStartLog);
        for (std::string line; std::getline(lines, line);) {
            char call[16];
            long n = 0;
            if (std::sscanf(line.c_str(), "kill-point call %ld: %15s", &n, call) != 2 ||
                !line.ends_with("/" + pending))
                continue;
            if (std::strcmp(call, "fsync") == 0 && !synced) synced = n;
            if (std::strcmp(call, "rename") == 0 && !renamed) renamed = n;
        }
        EXPECT_NE(renamed, 0) << m_nextStartLog;
        EXPECT_NE(synced, 0) << "never synced: " << m_nextStartLog;
        EXPECT_LT(synced, renamed) << m_nextStartLog;
    }
}

}  // namespace
