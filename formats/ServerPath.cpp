/*
 * Judges a server path by its text alone, without asking the file system, and builds the message
 * for a refused one.
 */
#include "formats/ServerPath.h"

#include <cstdio>

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsSafeServerPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    if (!path.empty() && IsSeparator(path[0])) return false;
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        // Whole components are compared: "a\..\b" splits into "a", ".." and "b" and is refused,
        // while "a..b" passes.
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string RefusedPathMessage(std::string_view path) {
    std::string shown;
    for (char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would wrongly count as below
        // 0x20.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
            shown += esc;
        } else {
            shown += c;
        }
    }
    return "Refused File Path\n" + shown;
}
