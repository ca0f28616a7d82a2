#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/TempDir.h"
#include "tools/pack/PackageWriter.h"

namespace pack {
namespace {

using Part = CPackageWriter::CPart;
using testing_support::CTempDir;

bool Add(CPackageWriter& writer, const std::string& chunk) {
    auto data = reinterpret_cast<const uint8_t*>(chunk.data());
    return writer.AddChunk(data, chunk.size(),
                           static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(chunk.size()))));
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PackageWriter, FilesContinueInTheNextPackageAndEmptyFilesGetAnEmptyRun) {
    CTempDir dir;
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c'), d(70, 'd');
    std::vector<Part> first, empty, last;
    {
        CPackageWriter writer(dir.Path(), 100);
        writer.BeginFile();
        writer.EndFile(empty);  // before any package: the first one is opened for it
        writer.BeginFile();
        ASSERT_TRUE(Add(writer, a) && Add(writer, b) && Add(writer, c));
        ASSERT_TRUE(writer.EndFile(first));
        writer.BeginFile();
        ASSERT_TRUE(Add(writer, d));  // 40 + 70 > 100: a new package
        ASSERT_TRUE(writer.EndFile(last));
        ASSERT_TRUE(writer.Finish());
        writer.Keep();

        EXPECT_EQ(empty, (std::vector<Part>{{0, 0, 0}}));
        EXPECT_EQ(first, (std::vector<Part>{{0, 0, 80}, {1, 0, 40}}));
        EXPECT_EQ(last, (std::vector<Part>{{2, 0, 70}}));

        const std::string contents[] = {a + b, c, d};
        ASSERT_EQ(writer.Packages().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const auto& package = writer.Packages()[i];
            char name[32];
            std::snprintf(name, sizeof name, "pack%04zu_%08lx.fix", i + 1,
                          crc32(0, reinterpret_cast<const Bytef*>(contents[i].data()),
                                static_cast<uInt>(contents[i].size())));
            EXPECT_EQ(package.m_strName, name);
            EXPECT_EQ(package.m_nSize, contents[i].size());
            EXPECT_EQ(testing_support::ReadText(dir / package.m_strName), contents[i]);
        }
    }
    EXPECT_EQ(Files(dir.Path()).size(), 3u);  // kept: no temporary file either
}

// A package takes chunks while they fit, up to its last byte; only a chunk that would
// pass the size opens the next one.
TEST(PackageWriter, AChunkThatFillsAPackageExactlyStaysInIt) {
    struct Row {
        const char* name;
        std::vector<size_t> chunks;
        std::vector<uint32_t> packages;  // their sizes
    };
    const Row rows[] = {
        {"two chunks fill it", {60, 40}, {100}},
        {"one chunk of the package size", {100}, {100}},
        {"one byte more opens the next", {60, 40, 1}, {100, 1}},
        {"one byte too many for the first", {60, 41}, {60, 41}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        CPackageWriter writer(dir.Path(), 100);
        writer.BeginFile();
        for (size_t size : row.chunks) ASSERT_TRUE(Add(writer, std::string(size, 'p')));
        std::vector<Part> parts;
        ASSERT_TRUE(writer.EndFile(parts));
        ASSERT_TRUE(writer.Finish()) << writer.Error();
        std::vector<uint32_t> sizes;
        for (const auto& package : writer.Packages()) sizes.push_back(package.m_nSize);
        EXPECT_EQ(sizes, row.packages);
        EXPECT_EQ(parts.size(), row.packages.size());
    }
}

TEST(PackageWriter, AnUnfinishedReleaseLeavesNoPackage) {
    CTempDir dir;
    {
        CPackageWriter writer(dir.Path(), 100);
        writer.BeginFile();
        ASSERT_TRUE(Add(writer, std::string(60, 'x')));
        ASSERT_TRUE(Add(writer, std::string(60, 'y')));    // closes the first package
        EXPECT_FALSE(Add(writer, std::string(101, 'z')));  // fits in no package
        EXPECT_NE(writer.Error().find("does not fit"), std::string::npos);
        EXPECT_EQ(Files(dir.Path()).size(), 2u);  // one complete, one being written
    }
    EXPECT_TRUE(Files(dir.Path()).empty());
}

// The first package is flushed and renamed while the second is written; a rename that
// fails there still fails the release, and nothing of it stays behind.
TEST(PackageWriter, AClosedPackageThatCannotBeRenamedFailsTheRelease) {
    CTempDir dir;
    const std::string first(60, 'x');
    char name[48];
    std::snprintf(name, sizeof name, "pack0001_%08x.fix",
                  static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(first.data()),
                                              static_cast<uInt>(first.size()))));
    // A folder that is not empty takes the first package's name.
    std::filesystem::create_directories(dir / (std::string(name) + "/in the way"));
    {
        CPackageWriter writer(dir.Path(), 100);
        writer.BeginFile();
        ASSERT_TRUE(Add(writer, first));
        Add(writer, std::string(60, 'y'));  // closes the first package
        Add(writer, std::string(60, 'z'));
        EXPECT_FALSE(writer.Finish());
        EXPECT_NE(writer.Error().find(std::string(name) + ": "), std::string::npos)
            << writer.Error();
        // Packages after the failed one are still closed, but keep their temporary
        // names: nothing of the failed release stays under a name a catalogue gives.
        for (const std::string& file : Files(dir.Path())) {
            if (file == name) continue;
            EXPECT_TRUE(file.front() == '.' && file.ends_with(".partial")) << file;
        }
    }
    EXPECT_EQ(Files(dir.Path()), std::vector<std::string>{name});
}

}  // namespace
}  // namespace pack
