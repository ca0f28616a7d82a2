#include "platform/os/PermissionBits.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace os {
namespace {

constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kNewFile = 0666;
constexpr mode_t kNewProgram = 0777;

// The bits of `target` when it is a file that a rename would replace.
bool ExistingBits(const std::string& target, mode_t& bits) {
    struct stat st;
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    bits = st.st_mode & kPermissionBits;
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<FILE, FileCloser>;

// The first bytes of a file, fewer when it is shorter.
bool ReadHead(const std::string& path, std::string& head) {
    StdioFile file(std::fopen(path.c_str(), "rbe"));
    if (!file) return false;
    char buffer[kProgramMagicSize];
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    if (std::ferror(file.get())) return false;
    head.assign(buffer, n);
    return true;
}

}  // namespace

bool StartsAsProgram(std::string_view head) {
    static constexpr std::string_view kElf("\x7f\x45\x4c\x46", 4);  // 0x7f "ELF"
    return head.substr(0, kElf.size()) == kElf || head.substr(0, 2) == "#!";
}

mode_t CurrentUmask() {
    // The kernel shows the umask in the process status; umask() itself can only be
    // read by setting it, which another thread creating a file at that moment would see.
    if (StdioFile status{std::fopen("/proc/self/status", "re")}) {
        char line[256];
        while (std::fgets(line, sizeof line, status.get())) {
            if (std::strncmp(line, "Umask:", 6) == 0)
                return static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & kPermissionBits;
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void RestrictUmask() { ::umask(CurrentUmask() | S_IWGRP | S_IWOTH); }

mode_t NewFileMode(std::string_view head, mode_t programBits) {
    return programBits & kPermissionBits & (StartsAsProgram(head) ? kNewProgram : kNewFile);
}

mode_t ReplacementMode(const std::string& target, std::string_view head, mode_t programBits) {
    mode_t bits;
    if (ExistingBits(target, bits)) return bits;
    return NewFileMode(head, programBits);
}

mode_t ReplacementMode(const std::string& target, std::string_view head) {
    mode_t bits;
    if (ExistingBits(target, bits)) return bits;
    return ReplacementMode(target, head, kNewProgram & ~CurrentUmask());
}

mode_t ProgramReplacementMode(const std::string& target) {
    const mode_t program = kNewProgram & ~CurrentUmask();
    mode_t bits;
    if (!ExistingBits(target, bits)) return program;
    return (bits & S_IXUSR) ? bits : bits | (program & 0111);
}

bool SetReplacementMode(const std::string& fresh, const std::string& target) {
    std::string head;
    if (!ReadHead(fresh, head)) return false;
    return ::chmod(fresh.c_str(), ReplacementMode(target, head)) == 0;
}

}  // namespace os
