/*
 * Turns byte counts, file counts and seconds into short English figures, which BytesLine and
 * FilesLine join into one line, keeping no state between calls.
 */
#include "ui/ProgressText.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr const char* kDot = " \xc2\xb7 ";  // U+00B7 between the figures

}  // namespace

std::string FormatBytes(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // 1023.95 MB would print as 1024.0 MB: the next unit reads better.
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FormatCount(uint64_t count) {
    std::string digits = std::to_string(count);
    // Works from the right, so an inserted comma never shifts the positions still to come: 1234567
    // gets one at 4, then at 1.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string FormatTimeLeft(double seconds) {
    // Anything under a second, negative values included, reads as 1 s.
    const uint64_t s = seconds < 1 ? 1 : static_cast<uint64_t>(std::llround(seconds));
    if (s < 90) return "about " + std::to_string(s) + " s left";
    // Rounds to the nearest minute: 90 s gives 120 / 60 = 2 min.
    const uint64_t minutes = (s + 30) / 60;
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    const uint64_t rest = minutes % 60;
    return "about " + std::to_string(minutes / 60) + " h" +
           (rest ? " " + std::to_string(rest) + " min" : "") + " left";
}

std::string BytesLine(uint64_t done, uint64_t total, std::optional<double> bytesPerSecond,
                      std::optional<double> secondsLeft) {
    std::string line = FormatBytes(done) + " of " + FormatBytes(total);
    // Without a positive speed the time left is dropped too, even if given.
    if (bytesPerSecond && *bytesPerSecond > 0) {
        line += kDot + FormatBytes(static_cast<uint64_t>(*bytesPerSecond)) + "/s";
        if (secondsLeft && done < total) line += kDot + FormatTimeLeft(*secondsLeft);
    }
    return line;
}

std::string FilesLine(uint64_t done, uint64_t total) {
    return FormatCount(done) + " of " + FormatCount(total) + " files";
}
