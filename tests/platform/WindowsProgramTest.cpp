#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/os/WindowsProgram.h"
#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::WriteText;

namespace {

// An MZ header whose e_lfanew is `offset`, padded with zeros to `size` bytes, with
// `signature` written at `at` when it fits.
std::string Image(uint32_t offset, size_t size, const std::string& signature, size_t at) {
    std::string bytes(size, '\0');
    if (size >= 2) bytes[0] = 'M', bytes[1] = 'Z';
    for (int i = 0; i < 4 && 0x3C + i < size; ++i) bytes[0x3C + i] = char(offset >> (8 * i));
    if (at + signature.size() <= size) bytes.replace(at, signature.size(), signature);
    return bytes;
}

TEST(WindowsProgramTest, TellsWindowsProgramsByTheirHeaders) {
    const std::string pe("PE\0\0", 4);
    const struct {
        const char* what;
        std::string bytes;
        bool windows;
    } rows[] = {
        {"PE signature where e_lfanew points", Image(0x80, 0x200, pe, 0x80), true},
        {"signature at the very end of the file", Image(0x80, 0x84, pe, 0x80), true},
        {"e_lfanew far beyond the first block", Image(0x10000, 0x10004, pe, 0x10000), true},
        {"signature elsewhere than e_lfanew says", Image(0x80, 0x200, pe, 0x100), false},
        {"e_lfanew past the end of the file", Image(0x1000, 0x200, pe, 0x80), false},
        {"signature cut by the end of the file", Image(0x80, 0x82, pe, 0x80), false},
        {"e_lfanew near 2^32 (no wrap)", Image(0xFFFFFFFE, 0x200, pe, 0x80), false},
        {"an old DOS program: MZ without PE", Image(0x40, 0x200, "NE", 0x40), false},
        {"PE with another first word", "ZM" + Image(0x80, 0x200, pe, 0x80).substr(2), false},
        {"header shorter than e_lfanew's field", std::string("MZ\x90\0", 4), false},
        {"ELF program",
         "\x7f"
         "ELF\x02\x01\x01" +
             std::string(200, '\0'),
         false},
        {"script", "#!/bin/sh\necho client\n", false},
        {"empty file", "", false},
    };
    CTempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WriteText(dir / "Skyvault.exe", row.bytes);
        EXPECT_EQ(os::IsWindowsProgram(dir / "Skyvault.exe"), row.windows);
    }
    EXPECT_FALSE(os::IsWindowsProgram(dir / "missing.exe"));
    std::filesystem::create_directory(dir / "folder.exe");
    EXPECT_FALSE(os::IsWindowsProgram(dir / "folder.exe"));
}

// Only executable regular files are found, in the PATH's order; an empty entry is the
// working folder.
TEST(WindowsProgramTest, FindsOnlyExecutableFilesOnThePath) {
    CTempDir dir;
    for (const char* folder : {"a", "b", "c", "d"}) std::filesystem::create_directory(dir / folder);
    WriteText(dir / "a/wine", "not executable");
    std::filesystem::create_directory(dir / "b/wine");  // a folder, though searchable
    WriteText(dir / "c/wine", "#!/bin/sh\n");
    ASSERT_EQ(chmod((dir / "c/wine").c_str(), 0755), 0);
    WriteText(dir / "d/wine", "#!/bin/sh\n");
    ASSERT_EQ(chmod((dir / "d/wine").c_str(), 0755), 0);
    const std::string path = dir / "a" + ":" + (dir / "b") + ":" + (dir / "c") + ":" + (dir / "d");
    EXPECT_EQ(os::FindOnPath("wine", path), dir / "c/wine");
    EXPECT_EQ(os::FindOnPath("wine", dir / "a" + ":" + (dir / "b")), "");
    EXPECT_EQ(os::FindOnPath("c/wine", dir.Path()), "") << "a name, not a path";
    EXPECT_EQ(os::FindOnPath("wine", ""), "") << "the working folder has none";
}

}  // namespace
