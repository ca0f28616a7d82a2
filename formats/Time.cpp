/*
 * Narrows 64-bit seconds to the stored 32 bits and renders them as UTC text.
 */
#include "formats/Time.h"

#include <ctime>

std::string CTime::FormatGmt(const char* format) const {
    time_t t = static_cast<time_t>(m_time);
    struct tm parts;
    if (!gmtime_r(&t, &parts)) return {};
    char text[128];
    size_t n = strftime(text, sizeof text, format, &parts);
    // Text over 127 characters makes n 0, so the result is empty.
    return std::string(text, n);
}

CTime CTime::FromSeconds(int64_t seconds) {
    if (seconds <= 0) return CTime();
    // Without this, 4294967296 would wrap to 0, "no time".
    if (seconds > int64_t{UINT32_MAX}) return CTime(UINT32_MAX);
    return CTime(static_cast<uint32_t>(seconds));
}
