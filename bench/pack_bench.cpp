// orvix-pack's throughput beside its references, measured in one run on the same data:
//  - build of a game-like tree (text, binary and incompressible files) at the default
//    level against pigz -6 over the same bytes, both as one stream and as the same
//    chunks (pigz -i -b 100: every file cut into independent blocks of 102400 bytes);
//    the sizes come along as counters (packed_mb, out_mb);
//  - unpack of that release by the tool against the engine's Extract in-process.
// At the end the ratios are printed. ORVIX_PACK_BENCH_MB sets the data size (default
// 256); ORVIX_PACK_BENCH_LEVELS=1 also builds at every level from 1 to 12.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/ClassRegistry.h"
#include "formats/FileManager.h"
#include "platform/os/Trace.h"
#include "tools/pack/ReleaseBuilder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, removed at exit: benchmarks of other builds may run
// beside it.
const std::string& Root() {
    // Never destroyed: the exit handler still needs it.
    static const std::string* root = [] {
        char folder[] = "/tmp/orvix-pack-bench-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        std::atexit([] { fs::remove_all(Root()); });
        return new std::string(std::string(folder) + "/");
    }();
    return *root;
}

struct CFixture {
    std::string game = Root() + "game/";
    std::string joined = Root() + "joined.bin";  // the same bytes as one file, for pigz
    std::vector<std::string> files;              // every file, in the release's order
    std::string release = Root() + "release/";
    uint64_t bytes = 0;
};

// Game-like contents: a third text, a third binary with structure, a third
// incompressible (already compressed art and sound).
std::string Contents(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"sword ", "shield ", "dragon ", "quest ", "level ",
                                         "=", "10\n", "texture ", "model ", "0.25\n"};
    std::string out;
    out.reserve(size);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    switch (seed % 3) {
        case 0:
            while (out.size() < size) out += kWords[next() % 10];
            out.resize(size);
            break;
        case 1:
            while (out.size() < size) {
                uint32_t v = next();
                out.push_back(static_cast<char>(v & 0x0F));
                out.push_back(static_cast<char>((v >> 8) & 0x3F));
                out.append(4, static_cast<char>(v >> 24));
            }
            out.resize(size);
            break;
        default:
            while (out.size() < size) {
                uint32_t v = next();
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
            out.resize(size);
            break;
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes, bool append = false) {
    FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

int Spawn(const std::vector<std::string>& args, const std::string& stdoutPath) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The packages' bytes; 0 when the build failed.
uint64_t BuildRelease(const CFixture& fx, const std::string& out,
                      int level = pack::CChunkPipeline::kDefaultLevel) {
    pack::CBuildOptions options;
    options.m_strGameDir = fx.game;
    options.m_strOutDir = out;
    options.m_nTime = 1187654400;
    options.m_nLevel = level;
    pack::CReleaseBuilder builder(options);
    return builder.Build(nullptr) ? builder.Summary().m_nPackedBytes : 0;
}

double Megabytes(uint64_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

CFixture& Setup() {
    static CFixture* fixture = [] {
        auto* fx = new CFixture;
        CClassRegistry::AfxClassInit();
        const char* mb = std::getenv("ORVIX_PACK_BENCH_MB");
        uint64_t total = uint64_t{mb ? std::strtoul(mb, nullptr, 10) : 256} << 20;
        // Many small files, some large ones, in a few folders.
        const size_t sizes[] = {4096, 65536, 1u << 20, 8u << 20, 32u << 20};
        for (uint32_t i = 0; fx->bytes < total; ++i) {
            size_t size = std::min<uint64_t>(sizes[i % 5], total - fx->bytes);
            std::string folder = fx->game + "data" + std::to_string(i % 7) + "/";
            fs::create_directories(folder);
            std::string bytes = Contents(size, i);
            fx->files.push_back(folder + "file" + std::to_string(i) + ".dat");
            WriteFile(fx->files.back(), bytes);
            WriteFile(fx->joined, bytes, true);
            fx->bytes += size;
        }
        if (BuildRelease(*fx, fx->release) == 0) std::abort();
        return fx;
    }();
    return *fixture;
}

// state.range(0): the level.
void BM_PackBuild(benchmark::State& state) {
    CFixture& fx = Setup();
    std::string out = Root() + "build-out/";
    uint64_t packed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        packed = BuildRelease(fx, out, static_cast<int>(state.range(0)));
        if (packed == 0) state.SkipWithError("build failed");
    }
    state.counters["packed_mb"] = Megabytes(packed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.bytes));
}
BENCHMARK(BM_PackBuild)
    ->Arg(pack::CChunkPipeline::kDefaultLevel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

void RunPigz(benchmark::State& state, const std::vector<std::string>& args) {
    CFixture& fx = Setup();
    const std::string out = Root() + "pigz.gz";
    for (auto _ : state) {
        if (Spawn(args, out) != 0) state.SkipWithError("pigz failed (is it installed?)");
    }
    state.counters["out_mb"] = Megabytes(fs::file_size(out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.bytes));
}

void BM_Pigz6(benchmark::State& state) {
    RunPigz(state, {"pigz", "-6", "-c", Setup().joined});
}
BENCHMARK(BM_Pigz6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same chunks as the packages: each file in independent blocks of 100 KiB.
void BM_Pigz6SameChunks(benchmark::State& state) {
    std::vector<std::string> args = {"pigz", "-6", "-i", "-b", "100", "-c"};
    for (const std::string& file : Setup().files) args.push_back(file);
    RunPigz(state, args);
}
BENCHMARK(BM_Pigz6SameChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_PackUnpack(benchmark::State& state) {
    CFixture& fx = Setup();
    std::string game = Root() + "unpacked/";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(game);
        state.ResumeTiming();
        if (Spawn({ORVIX_PACK_BINARY, "unpack", fx.release + "Compress.fix",
                   fx.release + "pack", game},
                  "/dev/null") != 0)
            state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.bytes));
}
BENCHMARK(BM_PackUnpack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The engine's extraction of the same release, as its own benchmark runs it.
void BM_ExtractSameRelease(benchmark::State& state) {
    CFixture& fx = Setup();
    CFileManager catalogue;
    if (!catalogue.Load(fx.release + "Compress.fix")) state.SkipWithError("load failed");
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    gui::CNullProgressWindow window;
    std::string game = Root() + "extracted/";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(game);
        fs::create_directories(game);
        state.ResumeTiming();
        if (!catalogue.Extract(fx.release + "pack/", game, nullptr, &window))
            state.SkipWithError("extraction failed");
    }
    os::SetTraceSink(previous);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.bytes));
}
BENCHMARK(BM_ExtractSameRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The console output, and the ratios of each measurement to its reference.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            for (const char* counter : {"bytes_per_second", "packed_mb", "out_mb"}) {
                auto it = run.counters.find(counter);
                if (it != run.counters.end())
                    m_values[run.benchmark_name() + " " + counter] = it->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string build = "BM_PackBuild/" +
                                  std::to_string(pack::CChunkPipeline::kDefaultLevel) +
                                  "/min_time:2.000/real_time";
        const std::string pigz = "BM_Pigz6/min_time:2.000/real_time";
        const std::string chunks = "BM_Pigz6SameChunks/min_time:2.000/real_time";
        const char* rate = "bytes_per_second";
        Ratio("build / pigz -6", "throughput", build, pigz, rate, rate);
        Ratio("build / pigz -6 -i -b 100", "throughput", build, chunks, rate, rate);
        Ratio("packages / pigz -6", "size", build, pigz, "packed_mb", "out_mb");
        Ratio("packages / pigz -6 -i -b 100", "size", build, chunks, "packed_mb", "out_mb");
        Ratio("unpack / Extract", "throughput", "BM_PackUnpack/min_time:2.000/real_time",
              "BM_ExtractSameRelease/min_time:2.000/real_time", rate, rate);
    }

private:
    // With repetitions, the median.
    double Value(const std::string& name, const char* counter) {
        auto it = m_values.find(name + "_median " + counter);
        if (it == m_values.end()) it = m_values.find(name + " " + counter);
        return it == m_values.end() ? 0 : it->second;
    }
    void Ratio(const char* what, const char* of, const std::string& a, const std::string& b,
               const char* aCounter, const char* bCounter) {
        const double x = Value(a, aCounter), y = Value(b, bCounter);
        if (x == 0 || y == 0) return;
        std::printf("%-28s %s ratio %.3f\n", what, of, x / y);
    }
    std::map<std::string, double> m_values;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* levels = std::getenv("ORVIX_PACK_BENCH_LEVELS");
    if (levels && std::string(levels) == "1") {
        for (int level = 1; level <= 12; ++level) {
            if (level == pack::CChunkPipeline::kDefaultLevel) continue;
            benchmark::RegisterBenchmark("BM_PackBuild", BM_PackBuild)
                ->Arg(level)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(2);
        }
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
