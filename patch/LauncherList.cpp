/*
 * Reads the launcher list into name and digest pairs and looks digests up by name. Load replaces
 * the entries and passes each listed name through CanonicalName; Find compares the name as given,
 * so callers pass it in canonical spelling.
 */
#include "patch/LauncherList.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/os/FileSystem.h"
#include "platform/os/NoCase.h"

namespace {

constexpr size_t kLineLimit = 1023;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// One line of at most kLineLimit characters; false at the end of the file.
bool ReadLine(FILE* f, std::string& line) {
    line.clear();
    int c;
    // Tells an empty line from the end of the file: a lone newline gives true with an empty line,
    // no byte at all gives false.
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kLineLimit) line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace

std::string CLauncherList::CanonicalName(const std::string& listed) {
    std::string name;
    size_t begin = 0;
    while (begin <= listed.size()) {
        size_t end = listed.find_first_of("\\/", begin);
        if (end == std::string::npos) end = listed.size();
        const std::string_view part(listed.data() + begin, end - begin);
        if (!part.empty() && part != ".") {
            // A part was kept before, so begin is at least 1 here: ".\bin//a.dll" becomes
            // "bin/a.dll".
            if (!name.empty()) name += listed[begin - 1];  // the separator as listed
            name.append(part);
        }
        begin = end + 1;
    }
    return name;
}

bool CLauncherList::Load(const std::string& path) {
    m_entries.clear();
    if (!os::CanOpenForReading(path)) return false;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(os::FsPath(path).c_str(), "rb"));
    if (!f) return false;
    std::string nameLine, digestLine;
    while (ReadLine(f.get(), nameLine)) {
        if (nameLine.empty()) break;
        // At the end of the file the digest is left empty, which the install of pending files
        // takes as not verified.
        ReadLine(f.get(), digestLine);
        m_entries.push_back({CanonicalName(nameLine.substr(1)), digestLine});
    }
    return true;
}

bool CLauncherList::Find(const std::string& name, std::string& digest) const {
    for (const Entry& e : m_entries) {
        if (os::EqualNoCase(e.name, name)) {
            digest = e.digest;
            return true;
        }
    }
    return false;
}
