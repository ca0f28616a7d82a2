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
// ORVIX_SCALE_TREE names the trees' folder (the "scale" folder of a kept run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/CheckThreads.h"
#include "formats/ClassRegistry.h"
#include "formats/FileManager.h"
#include "formats/Pauses.h"
#include "platform/os/Trace.h"

namespace {

namespace fs = std::filesystem;

struct CTrees {
    std::string root;  // ends with "/"
    std::string catalogue, digestList, old, packages, game;
    uint64_t installedBytes = 0;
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
        for (const auto& file : fs::recursive_directory_iterator(t->old))
            if (file.is_regular_file()) t->installedBytes += file.file_size();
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
            if (!item->m_bDirectory && item->m_wPartIndex == 0) t->neededBytes += item->m_dwFileSize;
        std::atexit([] { fs::remove_all(Trees().game); });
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
    SetExtractPause(0);
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        if (!RestoreOldFiles(t)) state.SkipWithError("could not restore the older files");
        CFileManager done;
        state.ResumeTiming();
        if (!t.needed.Extract(t.packages, t.game, &done, &window))
            state.SkipWithError("extraction failed");
    }
    SetExtractPause(1);
    os::SetTraceSink(previous);
    state.counters["files"] = static_cast<double>(t.needed.CountFilesToExtract());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.neededBytes));
}
BENCHMARK(BM_ScaleExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
