#pragma once
// A generated game folder that exercises a release: nested folders, an empty folder,
// an empty file, files of exactly one chunk and one byte more, a file that spans
// three packages at kPackageSize, a read-only file, names with spaces, with UTF-8 and
// with bytes that are not UTF-8. Every file has its own whole-second modification
// time.

#include <cstdint>
#include <string>

namespace tools_test {

inline constexpr const char* kPackageSize = "120000";
inline constexpr const char* kReleaseTime = "1187654400";
// Incompressible, so that its three chunks need three packages of kPackageSize.
inline constexpr const char* kBigFile = "big file.pak";
// "你好.txt" in the publisher's code page (GBK): not UTF-8.
inline constexpr const char* kGbkName = "\xC4\xE3\xBA\xC3.txt";

// `root` ends with "/" and need not exist. `reverse` creates everything in the
// opposite order, so that the file system lists the folders differently.
void MakeReleaseTree(const std::string& root, bool reverse = false);

// Bytes of a deterministic generator; `compressible` ones look like text.
std::string GeneratedBytes(size_t size, uint32_t seed, bool compressible);

}  // namespace tools_test
