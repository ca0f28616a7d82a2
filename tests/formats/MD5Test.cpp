#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>

#include "formats/MD5.h"
#include "platform/os/ScopedFd.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CTempDir;
using testing_support::WriteText;

struct Vector {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5Test, Rfc1321SuiteInOneUpdateAndInPieces) {
    for (const Vector& v : kRfc1321) {
        SCOPED_TRACE(v.input);
        std::string input = v.input;
        CMD5 whole;
        whole.Update(input.data(), input.size());
        EXPECT_EQ(whole.Final(), v.digest);

        // Pieces of every size up to 65 cross the 64-byte block edge at every offset.
        for (size_t piece = 1; piece <= 65; ++piece) {
            CMD5 pieces;
            for (size_t i = 0; i < input.size(); i += piece)
                pieces.Update(input.data() + i, std::min(piece, input.size() - i));
            ASSERT_EQ(pieces.Final(), v.digest) << "piece " << piece;
        }
    }
}

// What md5sum, an independent implementation, says of the file.
std::string Md5sum(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char line[128] = {};
    std::string out = fgets(line, sizeof line, pipe) ? std::string(line, 32) : "no output";
    pclose(pipe);
    return out;
}

TEST(MD5Test, FileDigestMatchesMd5sumAtBlockEdges) {
    CTempDir dir;
    std::mt19937 random(1321);
    // Empty, one read block exactly, one byte over, a few MiB with a ragged end, and the
    // padding's edges: 55 bytes leave room for the length in the last block, 56 modulo
    // 64 (also past a read block) just not, so the padding fills a block of its own.
    for (size_t size : {size_t(0), size_t(1024), size_t(1025), size_t(55), size_t(56),
                        size_t(57), size_t(64), size_t(120), size_t(1024 + 56),
                        size_t(3 * 1024 * 1024 + 7)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::string path = dir / ("f" + std::to_string(size));
        WriteText(path, bytes);
        std::string digest = GetFileMD5(path);
        EXPECT_EQ(digest, Md5sum(path));
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(MD5Test, UnreadablePathsGiveTheEmptyText) {
    CTempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(GetFileMD5(dir / "folder"), "");
    EXPECT_EQ(GetFileMD5(dir / "missing.bin"), "");
    // Opens, but every read fails (EIO at offset 0): a read error, not an empty file.
    EXPECT_EQ(GetFileMD5("/proc/self/mem"), "");
}

// A digest that may be stopped asks before the first read and after every 64 KiB:
// stopped, it reads no further and gives the empty text; never stopped, it is the
// plain digest.
TEST(MD5Test, StoppedDigestEndsBetweenReads) {
    CTempDir dir;
    const std::string bytes(300 * 1024, 'x');
    WriteText(dir / "f.bin", bytes);
    const std::string whole = GetFileMD5(dir / "f.bin");
    struct Row {
        int stopAtAsk;  // 0: never
        std::string digest;
        int asks;
    };
    // Four whole blocks of 64 KiB, then a short one that ends the file: asked before
    // each of the five.
    const Row rows[] = {{1, "", 1}, {3, "", 3}, {0, whole, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stopAtAsk);
        int asks = 0;
        const os::CScopedFd file(OpenForDigest(dir / "f.bin"));
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(GetDescriptorMD5(file.Get(), [&] { return ++asks == row.stopAtAsk; }),
                  row.digest);
        EXPECT_EQ(asks, row.asks);
    }
}

TEST(MD5Test, ServerStylePathIsResolvedLikeAnyOther) {
    CTempDir dir;
    mkdir((dir / "Data").c_str(), 0755);
    WriteText(dir / "Data/Map01.dat", "abc");
    EXPECT_EQ(GetFileMD5(dir.Path() + "data\\MAP01.DAT"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
