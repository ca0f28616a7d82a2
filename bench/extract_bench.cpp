// Extraction throughput: Extract over a package of 64 files of 2 MiB in 100 KiB chunks,
// beside a bare loop that reads, decompresses and writes the same chunks (no temporary
// file, no rename, no checks), and beside the one-shot decompression of the same chunks
// in memory alone; the bare loops run with libdeflate and with zlib. Extract uses the
// decoder of its build (its label says which): this program is built twice, as
// extract_bench with the build's decoder and as extract_bench_zlib with zlib's, and
// bench/extract_bench.sh runs both and prints the ratios. peak_growth_kb is how far one
// extraction raises the peak resident memory: it follows the largest chunk, not the
// file (2 MiB) nor the package.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "formats/FileManager.h"
#include "platform/os/Trace.h"

namespace {

constexpr size_t kFiles = 64;
constexpr size_t kFileBytes = 2u << 20;
// A file of 2097152 bytes does not divide evenly into chunks of 102400: it gives 20 full chunks
// and a last one of 49152 bytes, so 21 per file and 1344 in the package.
constexpr size_t kChunk = 102400;

#ifdef ORVIX_DECODER_ZLIB
// Only names the decoder for the label of BM_Extract; it selects nothing here, and the bare loops
// run with both decoders in either build.
constexpr const char* kBuildDecoder = "zlib";
#else
constexpr const char* kBuildDecoder = "libdeflate";
#endif

// The bare loops' decoders: one-shot, the chunk's stated length as the output size.
enum class Decoder { Zlib, Libdeflate };

// Owns one libdeflate decompressor for its whole life, so a benchmark that builds it before its
// timed loop does not time the allocation. Copying is deleted because two owners would free the
// same decompressor twice.
class CBareDecoder {
public:
    explicit CBareDecoder(Decoder kind)
        : m_kind(kind), m_libdeflate(libdeflate_alloc_decompressor()) {}
    ~CBareDecoder() { libdeflate_free_decompressor(m_libdeflate); }
    CBareDecoder(const CBareDecoder&) = delete;
    CBareDecoder& operator=(const CBareDecoder&) = delete;

    // True only when the stream decodes to exactly `length` bytes. With a null pointer for the
    // actual size, libdeflate itself reports a shorter output as an error; zlib answers Z_OK for
    // one, so that branch compares the lengths as well.
    bool Decode(const unsigned char* stream, size_t size, unsigned char* out, size_t length) {
        if (m_kind == Decoder::Libdeflate)
            return libdeflate_zlib_decompress(m_libdeflate, stream, size, out, length, nullptr) ==
                   LIBDEFLATE_SUCCESS;
        // Goes in as the room in `out` and comes back as the number of bytes written.
        uLongf decoded = length;
        return uncompress(out, &decoded, stream, size) == Z_OK && decoded == length;
    }

private:
    Decoder m_kind;
    libdeflate_decompressor* m_libdeflate;
};

// Where one chunk lies in the package: an 8-byte header at `offset`, then `stored` compressed
// bytes from offset + 8, which decode to `original` bytes.
struct ChunkPlace {
    uint64_t offset;  // of the chunk header
    uint32_t stored, original;
};

struct Fixture {
    std::string root, game, temp, package;
    CFileManager catalogue;
    std::vector<std::vector<ChunkPlace>> chunks;  // per file
    // The largest sum of a chunk's compressed and decompressed sizes, in bytes, not the larger of
    // the two.
    uint64_t largestChunk = 0;
};

// The bytes depend on `index` alone, so each run packs the same data. A draw divisible by 3 gives
// a number, any other a word: 9 gives a number and, being odd, a newline; 10 gives kWords[10],
// "dragon", and a space.
std::string FileData(size_t index) {
    // Text-like bytes that compress about three to one: words and numbers.
    static const char* const kWords[] = {
        "the",      "quick",  "brown",  "fox",    "jumps", "over",    "lazy",   "dogs",
        "sword",    "shield", "dragon", "quest",  "level", "texture", "model",  "sound",
        "mesh",     "light",  "shadow", "player", "enemy", "castle",  "forest", "river",
        "mountain", "gold",   "silver", "potion", "spell", "armor"};
    std::string out;
    // The last piece can overshoot by at most 8 bytes ("mountain" and its space added at one byte
    // short), so the 16 spare bytes avoid a reallocation; the resize at the end cuts the overshoot
    // off.
    out.reserve(kFileBytes + 16);
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 7;
    auto next = [&] {
        x = x * 1103515245u + 12345u;
        // The high half is used because the low bits of a generator modulo 2^32 repeat after short
        // periods.
        return x >> 16;
    };
    while (out.size() < kFileBytes) {
        uint32_t r = next();
        if (r % 3 == 0) {
            out += std::to_string(next() % 10000);
            out += r % 2 ? '\n' : ' ';
        } else {
            out += kWords[r % std::size(kWords)];
            out += ' ';
        }
    }
    out.resize(kFileBytes);
    return out;
}

// Builds the package and its catalogue on the first call and hands the same fixture to every
// benchmark. Callers fetch it before their timed loop, so the building is not measured.
Fixture& Setup() {
    static Fixture* f = [] {
        auto* fx = new Fixture;
        // A folder of this process's own: benchmarks of other builds may run beside it.
        char folder[] = "/tmp/orvix-extract-bench-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        fx->root = std::string(folder) + "/";
        fx->game = fx->root + "game/";
        fx->temp = fx->game + "_Temp/";
        fx->package = fx->temp + "bench.fix";
        std::filesystem::create_directories(fx->temp);
        std::filesystem::create_directories(fx->root + "bare/");
        // atexit takes a plain function, so the lambda cannot capture the path and reads this
        // static instead. It is constructed before the handler is registered, and therefore
        // destroyed only after the handler has run.
        static const std::string root = fx->root;
        std::atexit([] { std::filesystem::remove_all(root); });
        FILE* out = std::fopen(fx->package.c_str(), "wb");
        uint64_t offset = 0;
        // compressBound gives the worst case for a full chunk, so incompressible data would fit
        // too.
        std::vector<unsigned char> stream(compressBound(kChunk));
        for (size_t i = 0; i < kFiles; ++i) {
            std::string data = FileData(i);
            auto item = std::make_shared<CFileItem>();
            item->m_bDirectory = 0;
            item->m_strFolder = "data\\";
            item->m_strName = "file" + std::to_string(i) + ".dat";
            item->m_strPackage = "bench.fix";
            item->m_dwPartOffset = static_cast<uint32_t>(offset);
            item->m_dwFileSize = static_cast<uint32_t>(data.size());
            fx->chunks.emplace_back();
            for (size_t at = 0; at < data.size(); at += kChunk) {
                size_t n = std::min(kChunk, data.size() - at);
                // Set anew for each chunk, since compress2 replaces the capacity with the
                // compressed size.
                uLongf size = stream.size();
                compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(data.data() + at), n,
                          6);
                uint32_t header[2] = {static_cast<uint32_t>(size), static_cast<uint32_t>(n)};
                std::fwrite(header, 1, 8, out);
                std::fwrite(stream.data(), 1, size, out);
                // Recorded before `offset` moves on, so it points at the header and not at the
                // stream.
                fx->chunks.back().push_back({offset, header[0], header[1]});
                fx->largestChunk = std::max<uint64_t>(fx->largestChunk, size + n);
                offset += 8 + size;
            }
            // The part's length counts the 8-byte headers along with the streams.
            item->m_dwPartLength = static_cast<uint32_t>(offset - item->m_dwPartOffset);
            fx->catalogue.AddTail(item);
        }
        std::fclose(out);
        std::filesystem::create_directories(fx->game + "data");
        return fx;
    }();
    return *f;
}

// Reads one number from the process's status; `field` includes its colon. For "VmHWM:", a line
// "VmHWM:  1234 kB" gives 1234, as strtol skips the blanks and stops at the unit. The answer is -1
// when the file cannot be opened or has no such line.
long StatusKb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kb = std::strtol(line + n, nullptr, 10);
    if (f) std::fclose(f);
    return kb;
}

// How far one extraction raises the peak resident memory, measured in a child
// process whose peak starts at its resident size, with the heap trimmed first.
long PeakGrowthKb(Fixture& fx) {
    // The child has its own copy of the memory, so its figure comes back through a pipe.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        // Gives free heap pages back first; otherwise the extraction could reuse pages already
        // resident and its growth would look smaller.
        malloc_trim(0);
        int clear = open("/proc/self/clear_refs", O_WRONLY);  // "5" resets the peak
        if (clear >= 0) {
            if (write(clear, "5", 1) != 1) _exit(1);
            close(clear);
        }
        long start = StatusKb("VmHWM:");
        gui::CNullProgressWindow window;
        fx.catalogue.Extract(fx.temp, fx.game, nullptr, &window);
        long growth = StatusKb("VmHWM:") - start;
        // _exit skips the atexit handlers inherited from the parent, one of which would delete the
        // benchmark folder while the parent still needs it.
        _exit(write(fds[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    // While the parent held this end open, the read below would never see the end of the pipe if
    // the child ended without writing. With it closed, that case gives a short read and the answer
    // -1.
    close(fds[1]);
    long growth = -1;
    if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return growth;
}

void BM_Extract(benchmark::State& state) {
    Fixture& fx = Setup();
    // An empty sink keeps trace output out of the timing; the previous one is put back only after
    // the peak measurement, whose child inherits the empty one.
    os::TraceSink previous = os::SetTraceSink([](const std::string&) {});
    gui::CNullProgressWindow window;
    for (auto _ : state) {
        if (!fx.catalogue.Extract(fx.temp, fx.game, nullptr, &window))
            state.SkipWithError("extraction failed");
    }
    state.counters["peak_growth_kb"] = static_cast<double>(PeakGrowthKb(fx));
    state.SetLabel(kBuildDecoder);
    state.counters["largest_chunk_kb"] = static_cast<double>(fx.largestChunk) / 1024;
    // Counts decompressed bytes, 128 MiB per iteration, as the bare loops do, so the throughputs
    // compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
    os::SetTraceSink(previous);
}
BENCHMARK(BM_Extract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareReadDecompressWrite(benchmark::State& state, Decoder kind) {
    Fixture& fx = Setup();
    CBareDecoder decoder(kind);
    // Kept outside the loops so that their memory is reused from chunk to chunk.
    std::vector<unsigned char> source, target;
    for (auto _ : state) {
        int package = open(fx.package.c_str(), O_RDONLY);
        for (size_t i = 0; i < kFiles; ++i) {
            std::string path = fx.root + "bare/file" + std::to_string(i) + ".dat";
            int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (const ChunkPlace& c : fx.chunks[i]) {
                source.resize(c.stored);
                target.resize(c.original);
                uint32_t header[2];
                // The header is read as part of the work, but the sizes come from the ChunkPlace.
                // pread takes its own offset, so the file position plays no part. An error marks
                // the run as failed without leaving these inner loops.
                if (pread(package, header, 8, static_cast<off_t>(c.offset)) != 8 ||
                    pread(package, source.data(), c.stored, static_cast<off_t>(c.offset + 8)) !=
                        static_cast<ssize_t>(c.stored))
                    state.SkipWithError("read failed");
                if (!decoder.Decode(source.data(), c.stored, target.data(), c.original))
                    state.SkipWithError("decoding failed");
                if (write(out, target.data(), c.original) != static_cast<ssize_t>(c.original))
                    state.SkipWithError("write failed");
            }
            close(out);
        }
        close(package);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK_CAPTURE(BM_BareReadDecompressWrite, libdeflate, Decoder::Libdeflate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BareReadDecompressWrite, zlib, Decoder::Zlib)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BareUncompressInMemory(benchmark::State& state, Decoder kind) {
    Fixture& fx = Setup();
    CBareDecoder decoder(kind);
    std::string bytes;
    // The whole package is loaded before the timed loop, which leaves only the decoding to be
    // measured.
    FILE* in = std::fopen(fx.package.c_str(), "rb");
    bytes.resize(std::filesystem::file_size(fx.package));
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
        state.SkipWithError("read failed");
    std::fclose(in);
    // One full chunk is enough room for each, as no chunk's original length exceeds kChunk.
    std::vector<unsigned char> target(kChunk);
    for (auto _ : state) {
        for (const auto& file : fx.chunks) {
            for (const ChunkPlace& c : file) {
                if (!decoder.Decode(
                        reinterpret_cast<const unsigned char*>(bytes.data()) + c.offset + 8,
                        c.stored, target.data(), c.original))
                    state.SkipWithError("decoding failed");
                // Keeps the compiler from treating the decoded bytes as unused.
                benchmark::DoNotOptimize(target.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK_CAPTURE(BM_BareUncompressInMemory, libdeflate, Decoder::Libdeflate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BareUncompressInMemory, zlib, Decoder::Zlib)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
