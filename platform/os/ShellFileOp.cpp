/*
 * Runs copy, move, rename and delete over lists in the Windows form: each path ends with a zero,
 * and one more zero ends the list. CShellFileOp builds its two lists in buffers it owns and runs
 * the operation inside its constructor. SHFileOperation splits the lists, pairs each source with a
 * target and counts the pairs for which RunOne reports failure.
 */
#include "platform/os/ShellFileOp.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/os/FileSystem.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitList(const char* list) {
    std::vector<std::string> paths;
    if (!list) return paths;
    // An empty string ends the list: "a\0b\0\0" gives "a" and "b".
    while (*list) {
        paths.emplace_back(list);
        list += paths.back().size() + 1;
    }
    return paths;
}

bool RunOne(uint32_t func, const fs::path& from, const fs::path& to) {
    std::error_code ec;
    switch (func) {
        case FO_DELETE:
            // A path that does not exist is no error for remove_all, so deleting it counts as
            // success.
            fs::remove_all(from, ec);
            return !ec;
        case FO_COPY: {
            // An existing folder receives the source under its own name: "/a/x.txt" to "/b"
            // becomes "/b/x.txt". Otherwise `to` is the new name itself.
            fs::path target = fs::is_directory(to, ec) ? to / from.filename() : to;
            fs::copy(from, target,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            return !ec;
        }
        case FO_MOVE: {
            fs::path target = fs::is_directory(to, ec) ? to / from.filename() : to;
            fs::rename(from, target, ec);
            if (!ec) return true;
            // Across file systems: copy, then remove the source.
            ec.clear();
            fs::copy(from, target,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            if (ec) return false;
            // Reached only after the whole copy has succeeded, so a failed copy leaves the source
            // in place.
            fs::remove_all(from, ec);
            return !ec;
        }
        case FO_RENAME:
            // The target is taken as the full new name, with no look for a folder and no copy
            // across file systems.
            fs::rename(from, to, ec);
            return !ec;
        default:
            return false;
    }
}

}  // namespace

int SHFileOperation(SHFILEOPSTRUCT& op) {
    if (op.wFunc < FO_MOVE || op.wFunc > FO_RENAME) return 1;
    std::vector<std::string> sources = SplitList(op.pFrom);
    std::vector<std::string> targets = SplitList(op.pTo);
    int failures = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string to;
        if (op.wFunc != FO_DELETE) {
            // Sources beyond the end of the target list go to the first target, as all do without
            // the flag.
            if ((op.fFlags & FOF_MULTIDESTFILES) && i < targets.size())
                to = targets[i];
            else if (!targets.empty())
                to = targets[0];
            else {
                ++failures;
                continue;
            }
        }
        if (!RunOne(op.wFunc, fs::path(os::FsPath(sources[i])), to.empty() ? fs::path() : fs::path(os::FsPath(to))))
            ++failures;
    }
    return failures;
}

CShellFileOp::CShellFileOp(gui::CWndHandle* owner, uint32_t operation, const std::string& source,
                           const std::string& destination, uint16_t flags,
                           const std::string& title) {
    m_op.hwnd = owner;
    Append(m_pSourceBuffer, m_nSourceCapacity, m_nSourceLength, m_pSourceWrite, source);
    // Set after Append, since growing the buffer may move it.
    m_op.pFrom = m_pSourceBuffer;
    Append(m_pDestBuffer, m_nDestCapacity, m_nDestLength, m_pDestWrite, destination);
    m_op.pTo = m_pDestBuffer;
    m_op.fFlags = flags;
    std::free(m_pTitle);
    m_pTitle = nullptr;
    if (!title.empty()) {
        m_pTitle = static_cast<char*>(std::malloc(title.size() + 1));
        if (m_pTitle) {
            std::memcpy(m_pTitle, title.c_str(), title.size() + 1);
            m_op.lpszProgressTitle = m_pTitle;
        }
    }
    if (operation >= FO_MOVE && operation <= FO_RENAME) {
        m_op.fAnyOperationsAborted = false;
        m_op.wFunc = operation;
        SHFileOperation(m_op);
    }
}

CShellFileOp::~CShellFileOp() {
    std::free(m_pDestBuffer);
    std::free(m_pSourceBuffer);
    std::free(m_pTitle);
}

void CShellFileOp::Append(char*& buffer, uint32_t& capacity, uint32_t& length, char*& write,
                          const std::string& path) {
    const uint32_t n = static_cast<uint32_t>(path.size());
    // The 2 covers the path's own zero and the one that ends the list: "/a" in an empty list needs
    // 4 bytes.
    if (length + n + 2 > capacity) {
        char* grown = static_cast<char*>(std::realloc(buffer, length + n + 2));
        if (!grown) return;  // the list stays as it was
        buffer = grown;
        capacity = length + n + 2;
        write = buffer + length;
    }
    std::memcpy(write, path.c_str(), n + 1);
    write += n + 1;
    // The length leaves out the list's final zero, so the next path overwrites that zero.
    length += n + 1;
    *write = '\0';
}

std::string_view CShellFileOp::SourceList() const {
    // The + 1 takes in the final zero: after "/a" the length is 3 and the view holds 4 bytes.
    return m_pSourceBuffer ? std::string_view(m_pSourceBuffer, m_nSourceLength + 1)
                           : std::string_view();
}

std::string_view CShellFileOp::DestinationList() const {
    return m_pDestBuffer ? std::string_view(m_pDestBuffer, m_nDestLength + 1) : std::string_view();
}
