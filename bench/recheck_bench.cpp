// One check of an installation against its catalogue and digest list, timed, as one
// process, so that bench/recheck_bench.sh can drop the page cache before it and read the
// process's peak memory after it:
//   check  the comparison as it reads every file (no digest cache);
//   cache  the comparison with the digest cache in GAME/fix/Digest.cache (read, then
//          written anew);
//   stat   a bare walk that only stats every catalogue path, on as many threads as the
//          comparison hashes on: the least a check that reads no file can cost.
// Prints one line: the mode, the seconds, the files, how many digests the cache gave,
// and the bytes the cache held in memory.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/CheckThreads.h"
#include "formats/DigestCache.h"
#include "formats/FileManager.h"
#include "formats/Pauses.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Trace.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: recheck_bench GAME/ CATALOGUE DIGEST_LIST check|cache|stat\n");
        return 2;
    }
    const std::string game = argv[1], catalogue = argv[2], list = argv[3], mode = argv[4];
    os::SetTraceSink([](const std::string&) {});
    SetComparePause(0);
    CFileManager server;
    if (!server.Load(catalogue)) {
        std::fprintf(stderr, "recheck_bench: cannot load %s\n", catalogue.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    size_t answered = 0, cacheBytes = 0, files = server.GetCount();
    bool ok = true;
    if (mode == "stat") {
        const auto& items = server.Items();
        const unsigned threads = CheckThreadCount();
        std::atomic<size_t> next{0}, missing{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                struct stat st;
                for (size_t i; (i = next.fetch_add(1)) < items.size();)
                    if (::stat(os::FsPath(game + items[i]->GetPath()).c_str(), &st) != 0) ++missing;
            });
        for (auto& t : pool) t.join();
        ok = missing == 0;
    } else {
        CDigestCache cache(game + "fix/Digest.cache", game);
        CFileManager needed;
        ok = needed.Compare(game, &server, nullptr, list, true, nullptr,
                            mode == "cache" ? &cache : nullptr) == 1 &&
             needed.IsEmpty();
        answered = cache.Answered();
        cacheBytes = cache.MemoryBytes();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s seconds=%.4f files=%zu answered=%zu cache_bytes=%zu threads=%u%s\n",
                mode.c_str(), seconds, files, answered, cacheBytes, CheckThreadCount(),
                ok ? "" : " FAILED");
    return ok ? 0 : 1;
}
