// The comparison of installed files against their digest list, every file current, as
// after an update:
// - 10,000 small files (8 KiB) against a list of 10,000 pairs, on one thread, beside
//   hashing the same files alone: what the comparison adds to the digests;
// - a 1 GiB installation of 10,000 files (ORVIX_COMPARE_BENCH_MB sets the size) on
//   one thread, on two and on as many as the comparison takes by itself, beside
//   md5sum over the same files. The files are written, then read once, before the
//   runs, so the cache is warm; the counter "cached" is the share of their pages that
//   was still in the page cache after a benchmark's runs. bench/compare_bench.sh runs
//   the set on every usable processor and on two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "platform/os/Trace.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kFolders * kFilesPerFolder;

struct Fixture {
    std::string root, game, list, fileList;
    size_t fileBytes = 0;
    CFileManager server;
    std::vector<std::string> localPaths;
};

void Build(Fixture& fx) {
    std::filesystem::remove_all(fx.root);
    std::filesystem::create_directories(fx.game + "fix");
    std::string listText, fileList;
    std::string bytes(fx.fileBytes, '\0');
    for (int d = 0; d < kFolders; ++d) {
        std::string folder = "data\\d" + std::to_string(d) + "\\";
        std::filesystem::create_directories(fx.game + "data/d" + std::to_string(d));
        for (int i = 0; i < kFilesPerFolder; ++i) {
            std::string name = "file" + std::to_string(i) + ".dat";
            std::string local = fx.game + "data/d" + std::to_string(d) + "/" + name;
            for (size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = static_cast<char>((b * 31 + d * 7 + i) & 0xFF);
            FILE* out = std::fopen(local.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            auto item = std::make_shared<CFileItem>();
            item->m_bDirectory = 0;
            item->m_strFolder = folder;
            item->m_strName = name;
            item->m_strPackage = "p" + std::to_string(d) + ".fix";
            fx.server.AddTail(item);
            fx.localPaths.push_back(local);
            CMD5 md5;
            md5.Update(bytes.data(), bytes.size());
            listText += "\\" + folder + name + "\n" + md5.Final() + "\n";
            fileList += local + '\0';
        }
    }
    fx.list = fx.game + "fix/VersionCheck.vck";
    fx.fileList = fx.root + "files0";
    for (const auto& [path, text] : {std::pair{fx.list, listText}, {fx.fileList, fileList}}) {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    // Read once: every run finds the files in the page cache.
    for (const std::string& path : fx.localPaths) GetFileMD5(path);
}

Fixture& Make(const char* root, size_t fileBytes) {
    auto* fx = new Fixture;
    fx->root = root;
    fx->game = fx->root + "game/";
    fx->fileBytes = fileBytes;
    Build(*fx);
    return *fx;
}

Fixture& Small() {
    static Fixture& f = [] () -> Fixture& {
        std::atexit([] { std::filesystem::remove_all("/tmp/orvix-compare-bench/"); });
        return Make("/tmp/orvix-compare-bench/", 8192);
    }();
    return f;
}

Fixture& Large() {
    static Fixture& f = [] () -> Fixture& {
        const char* mb = std::getenv("ORVIX_COMPARE_BENCH_MB");
        size_t total = (mb ? std::strtoul(mb, nullptr, 10) : 1024) << 20;
        std::atexit([] { std::filesystem::remove_all("/tmp/orvix-compare-bench-large/"); });
        return Make("/tmp/orvix-compare-bench-large/", total / kFiles);
    }();
    return f;
}

// The share of the files' pages in the page cache (mincore of each file mapped).
double CachedShare(const Fixture& fx) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t pages = 0, cached = 0;
    std::vector<unsigned char> resident;
    for (const std::string& path : fx.localPaths) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            size_t size = static_cast<size_t>(st.st_size);
            void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
            if (map != MAP_FAILED) {
                resident.resize((size + page - 1) / page);
                if (mincore(map, size, resident.data()) == 0) {
                    pages += resident.size();
                    for (unsigned char r : resident) cached += r & 1;
                }
                munmap(map, size);
            }
        }
        close(fd);
    }
    return pages ? static_cast<double>(cached) / static_cast<double>(pages) : 0.0;
}

// state.range(0): the comparison's thread setting (0 chooses by itself).
void RunCompare(benchmark::State& state, Fixture& fx) {
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    SetComparePause(0);
    SetCheckThreads(static_cast<unsigned>(state.range(0)));
    state.counters["threads"] = CheckThreadCount();
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        CFileManager needed;
        if (!needed.Compare(fx.game, &fx.server, &window, fx.list) || !needed.IsEmpty())
            state.SkipWithError("comparison failed");
    }
    SetCheckThreads(0);
    SetComparePause(100);
    os::SetTraceSink(previous);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * fx.fileBytes));
}

void BM_Compare(benchmark::State& state) {
    RunCompare(state, Small());
}
BENCHMARK(BM_Compare)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashFilesAlone(benchmark::State& state) {
    Fixture& fx = Small();
    for (auto _ : state) {
        for (const std::string& path : fx.localPaths) {
            std::string digest = GetFileMD5(path);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_HashFilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckInstallation(benchmark::State& state) {
    RunCompare(state, Large());
    state.counters["cached"] = CachedShare(Large());
}
BENCHMARK(BM_CheckInstallation)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_Md5sumInstallation(benchmark::State& state) {
    Fixture& fx = Large();
    const std::string command = "xargs -0 md5sum < " + fx.fileList + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * fx.fileBytes));
    state.counters["cached"] = CachedShare(fx);
}
BENCHMARK(BM_Md5sumInstallation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
