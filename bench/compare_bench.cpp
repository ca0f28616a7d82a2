// The comparison of 10,000 installed files against a digest list of 10,000 pairs,
// beside hashing the same files alone. Every file is current, as after an update.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/Pauses.h"
#include "platform/os/Trace.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr size_t kFileBytes = 8192;

struct Fixture {
    std::string game, list;
    CFileManager server;
    std::vector<std::string> localPaths;
};

Fixture& Setup() {
    static Fixture* f = [] {
        auto* fx = new Fixture;
        fx->game = "/tmp/orvix-compare-bench/game/";
        std::filesystem::remove_all("/tmp/orvix-compare-bench/");
        std::filesystem::create_directories(fx->game + "fix");
        std::atexit([] { std::filesystem::remove_all("/tmp/orvix-compare-bench/"); });
        std::string listText;
        std::string bytes(kFileBytes, '\0');
        for (int d = 0; d < kFolders; ++d) {
            std::string folder = "data\\d" + std::to_string(d) + "\\";
            std::filesystem::create_directories(fx->game + "data/d" + std::to_string(d));
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::string name = "file" + std::to_string(i) + ".dat";
                std::string local = fx->game + "data/d" + std::to_string(d) + "/" + name;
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
                fx->server.AddTail(item);
                fx->localPaths.push_back(local);
                listText += "\\" + folder + name + "\n" + GetFileMD5(local) + "\n";
            }
        }
        fx->list = fx->game + "fix/VersionCheck.vck";
        FILE* out = std::fopen(fx->list.c_str(), "wb");
        std::fwrite(listText.data(), 1, listText.size(), out);
        std::fclose(out);
        return fx;
    }();
    return *f;
}

void BM_Compare(benchmark::State& state) {
    Fixture& fx = Setup();
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    SetComparePause(0);
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        CFileManager needed;
        if (!needed.Compare(fx.game, &fx.server, &window, fx.list) || !needed.IsEmpty())
            state.SkipWithError("comparison failed");
    }
    SetComparePause(100);
    os::SetTraceSink(previous);
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashFilesAlone(benchmark::State& state) {
    Fixture& fx = Setup();
    for (auto _ : state) {
        for (const std::string& path : fx.localPaths) {
            std::string digest = GetFileMD5(path);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_HashFilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
