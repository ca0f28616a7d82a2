#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "formats/MD5.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/tools/ReleaseTree.h"
#include "tools/pack/ChunkPipeline.h"

namespace pack {
namespace {

using namespace std::chrono_literals;
using testing_support::CTempDir;
using testing_support::WaitUntil;
using testing_support::WriteText;

// Runs the pipeline on a thread of its own under a deadline, so that a deadlock fails
// the test by name within seconds instead of waiting for ctest's timeout. Past the
// deadline the run is cancelled, which every wait in the pipeline gives way to.
bool RunWithDeadline(CChunkPipeline& pipeline, const std::vector<CChunkSource>& sources,
                     const CChunkPipeline::Sink& sink) {
    std::atomic<bool> cancel{false}, done{false};
    bool ok = false;
    std::thread run([&] {
        ok = pipeline.Run(sources, sink, &cancel);
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, 10s, "the pipeline to hand back every chunk")) {
        cancel = true;
        if (!WaitUntil([&] { return done.load(); }, 5s, "the pipeline to stop when cancelled")) {
            // Its thread cannot be joined: end the test program here, failed.
            std::fflush(stdout);
            std::_Exit(1);
        }
    }
    run.join();
    return ok;
}

TEST(ChunkPipeline, HandsChunksBackInFileOrderWithEachFilesDigest) {
    CTempDir dir;
    const size_t sizes[] = {0, 1, 1000, 1001, 25000, 0, 7};
    std::vector<CChunkSource> sources;
    std::vector<std::string> contents;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        contents.push_back(tools_test::GeneratedBytes(sizes[i], static_cast<uint32_t>(i), i % 2));
        WriteText(dir / std::to_string(i), contents.back());
        sources.push_back({dir / std::to_string(i), sizes[i]});
    }
    CChunkPipeline pipeline(3, 1000);
    std::vector<std::string> rebuilt(sources.size());
    uint32_t lastFile = 0;
    const auto sink = [&](const CChunkPipeline::CChunk& chunk) {
        EXPECT_GE(chunk.m_nFile, lastFile);
        lastFile = chunk.m_nFile;
        EXPECT_LE(chunk.m_nRawSize, 1000u);
        EXPECT_EQ(chunk.m_nCrc, crc32(0, chunk.m_pData, static_cast<uInt>(chunk.m_nSize)));
        std::string out(chunk.m_nRawSize, '\0');
        uLongf size = chunk.m_nRawSize;
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, chunk.m_pData + 8,
                             chunk.m_nSize - 8),
                  Z_OK);
        rebuilt[chunk.m_nFile] += out;
        return true;
    };
    ASSERT_TRUE(RunWithDeadline(pipeline, sources, sink)) << pipeline.Error();
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rebuilt[i], contents[i]);
        EXPECT_EQ(pipeline.Digests()[i], GetFileMD5(sources[i].m_strPath));
    }
}

// Every level gives chunks that zlib's uncompress reads back, and the same chunks for
// one worker as for several.
TEST(ChunkPipeline, EveryLevelGivesZlibStreamsThatDoNotDependOnTheWorkers) {
    CTempDir dir;
    const std::string text = tools_test::GeneratedBytes(250000, 3, true);
    const std::string binary = tools_test::GeneratedBytes(90000, 4, false);
    WriteText(dir / "text", text);
    WriteText(dir / "binary", binary);
    const std::vector<CChunkSource> sources = {{dir / "text", text.size()},
                                               {dir / "binary", binary.size()}};
    for (int level : {0, 1, 6, 9, 12}) {
        SCOPED_TRACE(level);
        std::vector<std::string> runs;
        for (unsigned workers : {1u, 4u}) {
            std::string chunks;
            std::vector<std::string> rebuilt(sources.size());
            CChunkPipeline pipeline(workers, CChunkPipeline::kChunkSize, level);
            const auto sink = [&](const CChunkPipeline::CChunk& chunk) {
                chunks.append(reinterpret_cast<const char*>(chunk.m_pData), chunk.m_nSize);
                std::string out(chunk.m_nRawSize, '\0');
                uLongf size = chunk.m_nRawSize;
                EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, chunk.m_pData + 8,
                                     chunk.m_nSize - 8),
                          Z_OK);
                EXPECT_EQ(size, chunk.m_nRawSize);
                rebuilt[chunk.m_nFile] += out;
                return true;
            };
            ASSERT_TRUE(RunWithDeadline(pipeline, sources, sink)) << pipeline.Error();
            EXPECT_EQ(rebuilt[0], text);
            EXPECT_EQ(rebuilt[1], binary);
            runs.push_back(chunks);
        }
        EXPECT_EQ(runs[0], runs[1]);
    }
}

TEST(ChunkPipeline, AFileShorterThanListedOrAStoppingSinkFailsTheRun) {
    CTempDir dir;
    WriteText(dir / "a.bin", std::string(5000, 'a'));
    CChunkPipeline pipeline(2, 1000);
    EXPECT_FALSE(
        RunWithDeadline(pipeline, {{dir / "a.bin", 6000}}, [](const auto&) { return true; }));
    EXPECT_NE(pipeline.Error().find("became shorter"), std::string::npos) << pipeline.Error();

    int chunks = 0;
    EXPECT_FALSE(RunWithDeadline(pipeline, {{dir / "a.bin", 5000}},
                                 [&](const auto&) { return ++chunks < 2; }));
    EXPECT_EQ(chunks, 2);
}

// A source that reads differently every time, as a file being rewritten while it is
// packed: the chunks compressed are not the bytes the digest was taken of, and a
// release with that digest would fail every launcher's check of the file.
TEST(ChunkPipeline, AFileThatChangesBetweenItsReadsFailsTheRun) {
    CChunkPipeline pipeline(2, 1000);
    EXPECT_FALSE(
        RunWithDeadline(pipeline, {{"/dev/urandom", 5000}}, [](const auto&) { return true; }));
    EXPECT_NE(pipeline.Error().find("/dev/urandom: the file changed while it was being packed"),
              std::string::npos)
        << pipeline.Error();
}

}  // namespace
}  // namespace pack
