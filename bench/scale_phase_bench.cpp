// The engine's phases alone, in this process, on the trees of the scale benchmark
// (bench/scale_bench.sh): the same catalogue, digest list, installation and packages
// that orvix-job's update went through, so that each phase of the whole job stands
// beside the same work done by the engine alone, byte for byte:
// - the catalogue load of the release's catalogue;
// - the check of the older installation against it (attributes left alone, as the
//   installation must stay as it is between runs);
// - the extraction of what that check found needed, from the release's packages,
//   into a copy of those files of the older installation. Before each run the copy is
//   put back to the older files and synced, as the job finds them on disk.
// Beside them, the bare work of the check and of the extraction on the same files,
// with nothing of the engine's: every installed file opened, hashed and closed on as
// many threads as the check uses; every needed chunk read, decoded with libdeflate and
// written to a new file (no sync, no rename, no times). What these bare loops cost per
// byte on 100,000 small files, against what the same loops cost on the single-phase
// benchmarks' large files, is the part of the cost that comes with the files' number.
// ORVIX_SCALE_TREE names the trees' folder (the "scale" folder of a kept run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/ClassRegistry.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/Trace.h"

namespace {

namespace fs = std::filesystem;

struct CTrees {
    std::string root;  // ends with "/"
    std::string catalogue, digestList, old, packages, game;
    uint64_t installedBytes = 0;
    std::vector<std::string> installedFiles;
    CFileManager server;
    CFileManager needed;
    uint64_t neededBytes = 0;
    bool ok = false;
};

// A catalogue path ("data\\x.cfg") as a path below a folder.
std::string Local(const std::string& folder, const std::string& path) {
    std::string out = folder + path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

CTrees& Trees() {
    static CTrees* trees = [] {
        auto* t = new CTrees;
        const char* root = std::getenv("ORVIX_SCALE_TREE");
        if (!root) return t;
        CClassRegistry::AfxClassInit();
        t->root = std::string(root) + "/";
        t->catalogue = t->root + "web/sv/Compress.fix";
        t->digestList = t->root + "web/sv/VersionCheck.vck";
        t->old = t->root + "old/";
        t->packages = t->root + "ftp/patch/pkg/";
        t->game = t->root + "phase-bench-game/";
        for (const auto& file : fs::recursive_directory_iterator(t->old)) {
            if (!file.is_regular_file()) continue;
            t->installedBytes += file.file_size();
            t->installedFiles.push_back(file.path().string());
        }
        if (!t->server.Load(t->catalogue)) return t;
        os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
        SetComparePause(0);
        gui::CNullProgressWindow window;
        const bool compared =
            t->needed.Compare(t->old, &t->server, &window, t->digestList, true) != 0;
        SetComparePause(100);
        os::SetTraceSink(previous);
        if (!compared) return t;
        for (const auto& item : t->needed.Items())
            if (!item->m_bDirectory && item->m_wPartIndex == 0)
                t->neededBytes += item->m_dwFileSize;
        std::atexit([] {
            fs::remove_all(Trees().game);
            fs::remove_all(Trees().root + "phase-bench-bare/");
        });
        t->ok = true;
        return t;
    }();
    return *trees;
}

// The needed files as the older installation has them (absent where it lacks them),
// then synced: the job's extraction finds them on disk, not waiting in the cache.
bool RestoreOldFiles(CTrees& t) {
    std::error_code error;
    for (const auto& item : t.needed.Items()) {
        if (item->m_bDirectory) continue;
        const std::string from = Local(t.old, item->GetPath());
        const std::string to = Local(t.game, item->GetPath());
        fs::remove(to, error);
        if (!fs::exists(from)) continue;
        fs::create_directories(fs::path(to).parent_path(), error);
        if (!fs::copy_file(from, to, error)) return false;
    }
    int dir = ::open(t.game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = ::syncfs(dir) == 0;
    ::close(dir);
    return synced;
}

void BM_ScaleCatalogueLoad(benchmark::State& state) {
    CTrees& t = Trees();
    if (!t.ok) return state.SkipWithError("ORVIX_SCALE_TREE names no kept scale tree");
    for (auto _ : state) {
        auto catalogue = std::make_unique<CFileManager>();
        if (!catalogue->Load(t.catalogue)) state.SkipWithError("load failed");
        // The job keeps its catalogue to the end: freeing it is no part of the load, as
        // in the single-phase benchmark (catalogue_bench.cpp).
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(t.catalogue)));
}
BENCHMARK(BM_ScaleCatalogueLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// state.range(0): the comparison's thread setting (0 chooses by itself, as the job does).
void BM_ScaleCheck(benchmark::State& state) {
    CTrees& t = Trees();
    if (!t.ok) return state.SkipWithError("ORVIX_SCALE_TREE names no kept scale tree");
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    SetComparePause(0);
    SetCheckThreads(static_cast<unsigned>(state.range(0)));
    state.counters["threads"] = CheckThreadCount();
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        CFileManager needed;
        if (!needed.Compare(t.old, &t.server, &window, t.digestList, true) ||
            needed.GetCount() != t.needed.GetCount())
            state.SkipWithError("comparison failed");
    }
    SetCheckThreads(0);
    SetComparePause(100);
    os::SetTraceSink(previous);
    state.counters["entries"] = static_cast<double>(t.server.GetCount());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.installedBytes));
}
BENCHMARK(BM_ScaleCheck)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_ScaleExtract(benchmark::State& state) {
    CTrees& t = Trees();
    if (!t.ok) return state.SkipWithError("ORVIX_SCALE_TREE names no kept scale tree");
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        if (!RestoreOldFiles(t)) state.SkipWithError("could not restore the older files");
        CFileManager done;
        state.ResumeTiming();
        if (!t.needed.Extract(t.packages, t.game, &done, &window))
            state.SkipWithError("extraction failed");
    }
    os::SetTraceSink(previous);
    state.counters["files"] = static_cast<double>(t.needed.CountFilesToExtract());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.neededBytes));
}
BENCHMARK(BM_ScaleExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every installed file opened, hashed and closed, on as many threads as the check uses
// by itself; nothing else.
void BM_ScaleBareHash(benchmark::State& state) {
    CTrees& t = Trees();
    if (!t.ok) return state.SkipWithError("ORVIX_SCALE_TREE names no kept scale tree");
    const unsigned threads = CheckThreadCount();
    state.counters["threads"] = threads;
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                for (size_t k; (k = next++) < t.installedFiles.size();) {
                    const os::CScopedFd fd(OpenForDigest(t.installedFiles[k]));
                    if (!fd.IsOpen() || GetDescriptorMD5(fd.Get(), [] { return false; }).empty())
                        failed = true;
                }
            });
        }
        for (auto& thread : pool) thread.join();
        if (failed) state.SkipWithError("a file could not be hashed");
    }
    state.counters["files"] = static_cast<double>(t.installedFiles.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.installedBytes));
}
BENCHMARK(BM_ScaleBareHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every needed part's chunks read from its package, decoded and written to a new file
// in a folder of its own, in catalogue order; a file's later parts are appended.
void BM_ScaleBareExtract(benchmark::State& state) {
    CTrees& t = Trees();
    if (!t.ok) return state.SkipWithError("ORVIX_SCALE_TREE names no kept scale tree");
    const std::string bare = t.root + "phase-bench-bare/";
    for (const auto& item : t.needed.Items())
        fs::create_directories(
            Local(bare, item->m_bDirectory ? item->GetPath() : item->m_strFolder.c_str()));
    libdeflate_decompressor* decoder = libdeflate_alloc_decompressor();
    std::vector<uint8_t> source, target;
    for (auto _ : state) {
        std::map<std::string, os::CScopedFd> packages;  // opened as they come
        bool ok = true;
        for (const auto& item : t.needed.Items()) {
            if (item->m_bDirectory) continue;
            os::CScopedFd& package = packages[item->m_strPackage.c_str()];
            if (!package.IsOpen())
                package.Reset(::open((t.packages + item->m_strPackage.c_str()).c_str(),
                                     O_RDONLY | O_CLOEXEC));
            const int flags =
                O_WRONLY | O_CREAT | O_CLOEXEC | (item->m_wPartIndex == 0 ? O_TRUNC : O_APPEND);
            const os::CScopedFd out(::open(Local(bare, item->GetPath()).c_str(), flags, 0644));
            if (!package.IsOpen() || !out.IsOpen()) ok = false;
            for (uint64_t at = item->m_dwPartOffset, end = at + item->m_dwPartLength;
                 ok && at + 8 <= end;) {
                uint32_t header[2] = {};
                ok = ::pread(package.Get(), header, 8, static_cast<off_t>(at)) == 8;
                source.resize(header[0]);
                target.resize(header[1]);
                size_t got = 0;
                ok = ok &&
                     ::pread(package.Get(), source.data(), header[0], static_cast<off_t>(at + 8)) ==
                         static_cast<ssize_t>(header[0]) &&
                     libdeflate_zlib_decompress(decoder, source.data(), header[0], target.data(),
                                                header[1], &got) == LIBDEFLATE_SUCCESS &&
                     ::write(out.Get(), target.data(), got) == static_cast<ssize_t>(got);
                at += 8 + header[0];
            }
        }
        if (!ok) state.SkipWithError("a part could not be unpacked");
    }
    libdeflate_free_decompressor(decoder);
    state.counters["files"] = static_cast<double>(t.needed.CountFilesToExtract());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.neededBytes));
}
BENCHMARK(BM_ScaleBareExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
