/*
 * Writes a fixed set of files and folders whose bytes and times depend on nothing but the table in
 * the code. The table is created forwards or backwards, then the files get their times, and the
 * folders come last because creating anything in a folder changes its time. A time that cannot be
 * set throws, since a tree with chance times would make later comparisons meaningless.
 */
#include "tests/tools/ReleaseTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/support/TempDir.h"

namespace tools_test {
namespace {

struct CFileSpec {
    std::string m_strPath;  // below the root; a trailing "/" makes an empty folder
    std::string m_strBytes;
    bool m_bReadOnly = false;
};

// The position in this list decides a file's time, so inserting or moving a row shifts the times
// of the rows after it. Each generated file has its own seed, which keeps two files from sharing
// contents.
std::vector<CFileSpec> Specs() {
    return {
        {kBigFile, GeneratedBytes(300000, 1, false)},
        {"readme.txt", "Skyvault release notes\n"},
        {kGbkName, GeneratedBytes(3000, 2, true)},
        {"data/empty.dat", ""},
        {"data/exact.bin", GeneratedBytes(102400, 3, true)},
        {"data/over.bin", GeneratedBytes(102401, 4, true)},
        {"data/readonly.cfg", "locked=1\n", true},
        {"data/maps/deep/level1.map", GeneratedBytes(50000, 5, true)},
        {"sub folder/caf\xC3\xA9 notes.txt", "caf\xC3\xA9\n"},
        {"empty folder/", ""},
    };
}

}  // namespace

// A 32-bit xorshift generator. It would stay at zero forever once there, and the + 1 gives seed 0
// the state 1 instead.
std::string GeneratedBytes(size_t size, uint32_t seed, bool compressible) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Six letters carry under three bits per byte, so zlib shrinks them well; the top byte of
        // the state leaves it nothing to gain.
        out[i] = compressible ? static_cast<char>('a' + (x >> 8) % 6) : static_cast<char>(x >> 24);
    }
    return out;
}

void MakeReleaseTree(const std::string& root, bool reverse) {
    namespace fs = std::filesystem;
    std::vector<CFileSpec> specs = Specs();
    if (reverse) std::reverse(specs.begin(), specs.end());
    fs::create_directories(root);
    for (size_t i = 0; i < specs.size(); ++i) {
        const CFileSpec& spec = specs[i];
        std::string path = root + spec.m_strPath;
        if (path.back() == '/') {
            fs::create_directories(path);
            continue;
        }
        // Makes each file independent of the order, as its folder may not have been created yet.
        fs::create_directories(fs::path(path).parent_path());
        testing_support::WriteText(path, spec.m_strBytes);
        // Only after writing, because mode 0444 would stop an ordinary user from opening the file
        // for output.
        if (spec.m_bReadOnly) chmod(path.c_str(), 0444);
    }
    // Times last: creating a file changes its folder, never the files themselves.
    std::vector<CFileSpec> ordered = Specs();
    // Indexes the unreversed list, so a file gets the same time in both creation orders:
    // readme.txt at index 1 is accessed at 1100001000 and modified at 1100001007.
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (ordered[i].m_strPath.back() == '/') continue;
        timespec times[2] = {{static_cast<time_t>(1100000000 + 1000 * i), 0},
                             {static_cast<time_t>(1100000000 + 1000 * i + 7), 0}};
        if (utimensat(AT_FDCWD, (root + ordered[i].m_strPath).c_str(), times, 0) != 0)
            throw std::runtime_error("cannot set the time of " + ordered[i].m_strPath);
    }
    // The folders too, once nothing more is made in them: their times are part of the
    // catalogue, and two trees made a second apart must not differ by them.
    const timespec folderTimes[2] = {{1100000000, 0}, {1100000000, 0}};
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory() && utimensat(AT_FDCWD, e.path().c_str(), folderTimes, 0) != 0)
            throw std::runtime_error("cannot set the time of " + e.path().string());
    // The iterator above visits what lies below the root but not the root itself.
    if (utimensat(AT_FDCWD, root.c_str(), folderTimes, 0) != 0)
        throw std::runtime_error("cannot set the time of " + root);
}

}  // namespace tools_test
