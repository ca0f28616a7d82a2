// MD5 throughput: CMD5 fed in 1024-byte updates against OpenSSL's EVP MD5 fed the same
// way, and GetFileMD5 of a warm file against OpenSSL over the same file and md5sum.
// The file (1 GiB unless ORVIX_MD5_BENCH_MB says otherwise) is written once and read
// once before the runs, so that it is in the page cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/MD5.h"

namespace {

// Divides kMemoryBytes exactly (64 MiB / 1024 = 65536 updates), so the update loops can pass a
// full kUpdate each time without handling a shorter tail.
constexpr size_t kUpdate = 1024;
constexpr size_t kMemoryBytes = 64u << 20;

// Built on the first call and shared from then on. The benchmarks call it before their timed
// loops, so generating the data is not measured.
const std::vector<unsigned char>& MemoryBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(kMemoryBytes);
        uint32_t x = 12345;
        // A linear congruential step that relies on unsigned wrap-around at 32 bits. The top byte
        // is kept because the low bits of such a generator repeat after short periods. The fixed
        // seed gives the same bytes in every run.
        for (auto& c : b) c = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
        return b;
    }();
    return bytes;
}

size_t FileBytes() {
    const char* mb = std::getenv("ORVIX_MD5_BENCH_MB");
    // The shift turns MiB into bytes: the default 1024 becomes 1073741824.
    return (mb ? std::strtoul(mb, nullptr, 10) : 1024) << 20;
}

// The warm file, made once per run.
const std::string& WarmFile() {
    static const std::string path = [] {
        std::string p = "/tmp/orvix-md5-bench.bin";
        const auto& block = MemoryBytes();
        FILE* f = std::fopen(p.c_str(), "wb");
        // Repeats the 64 MiB block until the size is reached; the default 1 GiB takes 16 writes.
        for (size_t done = 0; done < FileBytes(); done += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        // atexit takes a plain function pointer, so the lambda cannot capture p and spells the
        // path out again.
        std::atexit([] { std::remove("/tmp/orvix-md5-bench.bin"); });
        GetFileMD5(p);  // into the page cache
        return p;
    }();
    return path;
}

void BM_CMD5_1024ByteUpdates(benchmark::State& state) {
    const auto& bytes = MemoryBytes();
    for (auto _ : state) {
        // A new object for each pass, so every digest starts from the initial state.
        CMD5 md5;
        for (size_t i = 0; i < bytes.size(); i += kUpdate) md5.Update(bytes.data() + i, kUpdate);
        benchmark::DoNotOptimize(md5.Final());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CMD5_1024ByteUpdates)->Unit(benchmark::kMillisecond);

void BM_OpenSSL_EVP_MD5_1024ByteUpdates(benchmark::State& state) {
    const auto& bytes = MemoryBytes();
    // One context serves all passes; EVP_DigestInit_ex resets it at the start of each, which keeps
    // the allocation out of the timing.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        for (size_t i = 0; i < bytes.size(); i += kUpdate)
            EVP_DigestUpdate(ctx, bytes.data() + i, kUpdate);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OpenSSL_EVP_MD5_1024ByteUpdates)->Unit(benchmark::kMillisecond);

void BM_GetFileMD5(benchmark::State& state) {
    const std::string& path = WarmFile();
    for (auto _ : state) {
        std::string digest = GetFileMD5(path);
        // An MD5 digest is 16 bytes, or 32 hex digits; a result of another length counts as a
        // failure.
        if (digest.size() != 32) state.SkipWithError("no digest");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}
BENCHMARK(BM_GetFileMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same bytes read with large reads straight into OpenSSL.
void BM_OpenSSLFileMD5(benchmark::State& state) {
    const std::string& path = WarmFile();
    std::vector<unsigned char> buffer(256 * 1024);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        // Only the n bytes that a read returned are hashed, so a short last read adds nothing
        // stale from the buffer.
        for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
            EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(n));
        close(fd);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}
BENCHMARK(BM_OpenSSLFileMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Md5sumCommand(benchmark::State& state) {
    const std::string command = "md5sum " + WarmFile() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}
// The hashing happens in a child process, whose CPU time is not counted in this one's, so wall
// time is the meaningful measure. It includes starting the shell and md5sum.
BENCHMARK(BM_Md5sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
