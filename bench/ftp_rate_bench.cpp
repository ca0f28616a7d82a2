// The package stage's download rate beside curl's: the packages of a release fetched
// from vsftpd with one login, as the job fetches them (CFtpDownloader, one Connect,
// then one Download per package with its progress posted to a window), and the curl
// command line fetching the same files over one connection into files in the same
// folder. Every fetch runs in a child process (this program re-started in fetch mode,
// or curl), so that both pay the same start-up. vsftpd needs root (its local user).
// bench/ftp_rate_bench.sh runs it on loopback and on shaped links and prints the
// ratios of the medians.
//
//   ORVIX_FTP_BENCH_FILES (4) packages of ORVIX_FTP_BENCH_MIB (64) MiB each;
//   ORVIX_FTP_HOST: the address vsftpd listens on (127.0.0.1);
//   ORVIX_FTP_CLIENT_NS: a network namespace (/proc/PID/ns/net) the fetches run in,
//   the far end of a shaped link.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/FtpDownloader.h"
#include "tests/net/TestServers.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr char kUser[] = "orvixbench";
constexpr char kPassword[] = "bench-Pw1";
// Progress goes to a window handle through the default message backend, as a
// launcher without its window kernel would post it.
gui::HWND const kProgressWindow = reinterpret_cast<gui::HWND>(uintptr_t{1});

std::string EnvText(const char* name, const char* fallback) {
    const char* text = std::getenv(name);
    return text && *text ? text : fallback;
}

size_t EnvSize(const char* name, size_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

void WriteFileOfSize(const std::string& path, size_t size, unsigned seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + (i >> 9) + seed * 7);
    for (size_t done = 0; done < size; done += block.size()) {
        block[0] = static_cast<char>(done >> 20);
        std::fwrite(block.data(), 1, std::min(block.size(), size - done), f);
    }
    std::fclose(f);
    ::chmod(path.c_str(), 0644);
}

struct Peers {
    testing_support::CTempDir home;
    testing_support::CTempDir dest;
    std::vector<std::string> names;
    size_t bytes = 0;
    std::unique_ptr<testing_support::CVsftpdServer> ftp;

    Peers() {
        ::chmod(home.Path().c_str(), 0755);
        const size_t files = EnvSize("ORVIX_FTP_BENCH_FILES", 4);
        const size_t size = EnvSize("ORVIX_FTP_BENCH_MIB", 64) << 20;
        for (size_t i = 0; i < files; ++i) {
            names.push_back("pkg" + std::to_string(i) + ".fix");
            WriteFileOfSize(home / names.back(), size, static_cast<unsigned>(i));
            bytes += size;
        }
        ftp = std::make_unique<testing_support::CVsftpdServer>(
            home.Path(), kUser, kPassword, true, EnvText("ORVIX_FTP_HOST", "127.0.0.1"));
        if (!ftp->IsUp()) std::fprintf(stderr, "vsftpd: %s\n", ftp->Error().c_str());
    }
    static Peers& Get() {
        static Peers peers;
        return peers;
    }
};

// This program, by a path that holds also in another namespace's view.
std::string Self() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "/proc/self/exe";
}

bool RunChild(std::vector<std::string> argv) {
    const std::string ns = EnvText("ORVIX_FTP_CLIENT_NS", "");
    if (!ns.empty()) argv.insert(argv.begin(), {"/usr/bin/nsenter", "--net=" + ns});
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunFetches(benchmark::State& state, const std::vector<std::string>& argv) {
    Peers& p = Peers::Get();
    if (!p.ftp->IsUp()) return state.SkipWithError("vsftpd is not up");
    for (auto _ : state) {
        if (!RunChild(argv)) return state.SkipWithError("the downloads failed");
        // The next fetch writes new files, as a job does.
        state.PauseTiming();
        for (const std::string& name : p.names) {
            std::remove((p.dest / ("job-" + name)).c_str());
            std::remove((p.dest / ("curl-" + name)).c_str());
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.bytes));
}

void BM_PackageStage(benchmark::State& state) {
    Peers& p = Peers::Get();
    std::vector<std::string> argv{Self(), "--fetch", EnvText("ORVIX_FTP_HOST", "127.0.0.1"),
                                  std::to_string(p.ftp->Port()), p.dest.Path() + "/"};
    for (const std::string& name : p.names) argv.push_back(name);
    RunFetches(state, argv);
}

void BM_Curl(benchmark::State& state) {
    Peers& p = Peers::Get();
    std::vector<std::string> argv{"/usr/bin/curl", "-s", "-S", "--user",
                                  std::string(kUser) + ":" + kPassword};
    const std::string server = "ftp://" + EnvText("ORVIX_FTP_HOST", "127.0.0.1") + ":" +
                               std::to_string(p.ftp->Port()) + "/";
    for (const std::string& name : p.names) {
        argv.push_back("-o");
        argv.push_back(p.dest / ("curl-" + name));
        argv.push_back(server + name);
    }
    RunFetches(state, argv);
}

BENCHMARK(BM_PackageStage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Fetch mode: HOST PORT DEST_FOLDER NAME...; exit 0 when every package came whole.
int Fetch(int argc, char** argv) {
    CFtpDownloader ftp;
    if (!ftp.Connect(argv[2], std::atoi(argv[3]), kUser, kPassword)) return 1;
    const std::string folder = argv[4];
    for (int i = 5; i < argc; ++i) {
        if (!ftp.Download("", argv[i], folder, std::string("job-") + argv[i], kProgressWindow))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::strcmp(argv[1], "--fetch") == 0) return Fetch(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
