// Loading a catalogue of 100,000 entries beside the bare cost of reading its file once:
// the load should stay within a small factor of the read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileManager.h"

namespace {

constexpr int kEntries = 100000;

char g_szBenchDir[] = "/tmp/orvix-bench-XXXXXX";

void RemoveBenchFiles() {
    std::remove((std::string(g_szBenchDir) + "/Compress.fix").c_str());
    std::remove(g_szBenchDir);
}

// A release-like catalogue: 40 packages, files spread over 200 folders.
const std::string& CataloguePath() {
    static const std::string path = [] {
        if (!mkdtemp(g_szBenchDir)) std::abort();
        std::atexit(RemoveBenchFiles);
        std::string file = std::string(g_szBenchDir) + "/Compress.fix";
        CFileManager catalogue;
        catalogue.m_time = CTime(1187654400);
        for (int p = 0; p < 40; ++p) {
            auto pack = std::make_shared<CCompressItem>();
            pack->m_strFolder = "patch\\2007\\";
            pack->m_strName = "pack" + std::to_string(p) + ".fix";
            pack->m_status.m_size = 50000000;
            catalogue.m_compressList.AddTail(pack);
        }
        for (int i = 0; i < kEntries; ++i) {
            auto item = std::make_shared<CFileItem>();
            item->m_bDirectory = 0;
            item->m_dwFileSize = 1000 + i;
            item->m_dwPartLength = 700 + i;
            item->m_dwPartOffset = 37 * i;
            item->m_strPackage = "pack" + std::to_string(i % 40) + ".fix";
            item->m_strFolder = "data\\maps\\area" + std::to_string(i % 200) + "\\";
            item->m_strName = "tile_" + std::to_string(i) + ".dat";
            item->m_status.m_mtime = CTime(1187654400 + i);
            item->m_status.m_attribute = 0x20;
            catalogue.AddTail(item);
        }
        if (!catalogue.Save(file)) std::abort();
        return file;
    }();
    return path;
}

off_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

void BM_CatalogueLoad(benchmark::State& state) {
    const std::string& path = CataloguePath();
    for (auto _ : state) {
        auto catalogue = std::make_unique<CFileManager>();
        if (!catalogue->Load(path) || catalogue->GetCount() != kEntries) std::abort();
        benchmark::DoNotOptimize(catalogue->Items().data());
        // The launcher keeps its catalogue until it exits: freeing it is not part of a load.
        state.PauseTiming();
        catalogue.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
}

// The reference: open, one read of the whole file into fresh memory, close.
void BM_ReadFileOnce(benchmark::State& state) {
    const std::string& path = CataloguePath();
    const size_t size = static_cast<size_t>(FileSize(path));
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer(new char[size]);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, buffer.get(), size) != static_cast<ssize_t>(size)) std::abort();
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

}  // namespace

BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
