#pragma once
// A time stamp as the publisher's files store it: 32 bits of seconds since
// 1970-01-01 00:00:00 UTC, 0 meaning "no time".

#include <cstdint>
#include <string>

class CTime {
public:
    CTime() = default;
    explicit CTime(uint32_t seconds) : m_time(seconds) {}

    uint32_t GetTime() const { return m_time; }
    bool IsSet() const { return m_time != 0; }

    // strftime of the time in UTC ("%Y%m%d%H%M" gives the catalogue's time text).
    std::string FormatGmt(const char* format) const;

    // Seconds of a wider clock, clamped into the stored range (before 1970 gives 0).
    static CTime FromSeconds(int64_t seconds);

    friend bool operator==(CTime a, CTime b) { return a.m_time == b.m_time; }

private:
    uint32_t m_time = 0;
};
