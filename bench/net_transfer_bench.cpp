// HTTP and FTP downloads of a 256 MiB file over loopback, the downloaders against the
// curl command line fetching the same file to the same place.
// BM_FtpDownloadHashed is BM_FtpDownload hashing the bytes with SHA-256 as they arrive,
// as a launcher that takes only signed releases fetches each package; the two side by
// side, in one run and interleaved, give the cost of that hash:
//   net_transfer_bench --benchmark_filter='BM_FtpDownload(Capped)?(Hashed)?/'
//       --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// Over loopback the download is bound by the client's processor, so the hash adds its
// own time in full; the Capped pair fetches from a server that keeps to kCappedRate
// (about 100 MB/s; the server's throttle is coarse), as a patch server behind a real
// link, where the hash runs while the link is busy.
//
// Every download runs in a child process (this program, re-started in fetch mode, or
// curl), so that the wall time includes the same start-up for both and the peak
// resident memory of each is that child's own (counter peak_rss_MiB).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/BackgroundSha256.h"
#include "net/FtpDownloader.h"
#include "net/HttpDownloader.h"
#include "tests/net/TestServers.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-pw";
constexpr size_t kBigSize = 256u << 20;
constexpr int kCappedRate = 100'000'000;
// Progress goes to a window handle through the default message backend, as a
// launcher without its window kernel would post it.
gui::HWND const kProgressWindow = reinterpret_cast<gui::HWND>(uintptr_t{1});

void WriteFileOfSize(const std::string& path, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
    for (size_t done = 0; done < size; done += block.size()) {
        block[0] = static_cast<char>(done >> 20);
        std::fwrite(block.data(), 1, std::min(block.size(), size - done), f);
    }
    std::fclose(f);
}

struct Peers {
    testing_support::CTempDir root;
    testing_support::CTempDir dest;
    testing_support::CTempDir secrets;
    std::unique_ptr<testing_support::CHttpServer> http;
    std::unique_ptr<testing_support::CFtpServer> ftp;
    std::unique_ptr<testing_support::CFtpServer> cappedFtp;

    Peers() {
        WriteFileOfSize(root / "big.bin", kBigSize);
        testing_support::WriteText(secrets / "password", kPassword);
        http = std::make_unique<testing_support::CHttpServer>(root.Path());
        ftp = std::make_unique<testing_support::CFtpServer>(root.Path(), kUser, kPassword);
        cappedFtp = std::make_unique<testing_support::CFtpServer>(root.Path(), kUser, kPassword, 0,
                                                                  kCappedRate);
    }
    static Peers& Get() {
        static Peers peers;
        return peers;
    }
};

// Runs argv to its end; the child's peak resident memory in KiB, or -1 on failure.
long RunChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void RunDownloads(benchmark::State& state, const std::vector<std::string>& argv, size_t size) {
    long peak = 0;
    for (auto _ : state) {
        const long rss = RunChild(argv);
        if (rss < 0) {
            state.SkipWithError("the download failed");
            return;
        }
        peak = std::max(peak, rss);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}

std::string Self() {
    return "/proc/self/exe";
}

void BM_FtpDownload(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(
        state,
        {Self(), "--fetch-ftp", std::to_string(p.ftp->Port()), "big.bin", p.dest / "ftp.bin"},
        kBigSize);
}

void BM_FtpDownloadHashed(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(state,
                 {Self(), "--fetch-ftp", std::to_string(p.ftp->Port()), "big.bin",
                  p.dest / "ftp-hashed.bin", "--sha256"},
                 kBigSize);
}

void BM_FtpDownloadCapped(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(state,
                 {Self(), "--fetch-ftp", std::to_string(p.cappedFtp->Port()), "big.bin",
                  p.dest / "ftp-capped.bin"},
                 kBigSize);
}

void BM_FtpDownloadCappedHashed(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(state,
                 {Self(), "--fetch-ftp", std::to_string(p.cappedFtp->Port()), "big.bin",
                  p.dest / "ftp-capped-hashed.bin", "--sha256"},
                 kBigSize);
}

void BM_CurlFtp(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(
        state,
        {"/usr/bin/curl", "-s", "-S", "--user", std::string(kUser) + ":" + kPassword, "-o",
         p.dest / "curl-ftp.bin", "ftp://127.0.0.1:" + std::to_string(p.ftp->Port()) + "/big.bin"},
        kBigSize);
}

void BM_HttpDownload(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(state, {Self(), "--fetch-http", p.http->Url("/big.bin"), p.dest / "http.bin"},
                 kBigSize);
}

void BM_CurlHttp(benchmark::State& state) {
    Peers& p = Peers::Get();
    RunDownloads(
        state,
        {"/usr/bin/curl", "-s", "-S", "-o", p.dest / "curl-http.bin", p.http->Url("/big.bin")},
        kBigSize);
}

BENCHMARK(BM_FtpDownload)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpDownloadHashed)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpDownloadCapped)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpDownloadCappedHashed)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlFtp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpDownload)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlHttp)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Fetch mode: one download, then exit 0 on success. With --sha256 the bytes are hashed
// as they arrive, and the download counts only when the hash took all of them.
int Fetch(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "--fetch-ftp" &&
        (argc == 5 || (argc == 6 && std::strcmp(argv[5], "--sha256") == 0))) {
        CFtpDownloader ftp;
        CBackgroundSha256 digest;
        CBackgroundSha256* const received = argc == 6 ? &digest : nullptr;
        const std::string local = argv[4];
        const size_t slash = local.rfind('/');
        const bool ok = ftp.Connect("127.0.0.1", std::stoi(argv[2]), kUser, kPassword) &&
                        ftp.Download("", argv[3], local.substr(0, slash + 1),
                                     local.substr(slash + 1), kProgressWindow, received);
        if (ok && received &&
            (received->Bytes() != std::filesystem::file_size(local) ||
             received->FinalHex().empty()))
            return 1;
        return ok ? 0 : 1;
    }
    if (mode == "--fetch-http" && argc == 4) {
        CHttpOptions options;
        options.m_nRetryPauseMs = 0;
        CHttpDownloader http(options);
        const bool ok = http.OpenUrl(argv[2], CHttpDownloader::INTERNET_FLAG_RELOAD |
                                                  CHttpDownloader::INTERNET_FLAG_TRANSFER_BINARY) &&
                        http.SaveToFile(argv[3], nullptr);
        return ok ? 0 : 1;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--fetch-", 8) == 0) return Fetch(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
