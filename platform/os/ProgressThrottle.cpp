#include "platform/os/ProgressThrottle.h"

#include <time.h>

#include <utility>

namespace os {

CProgressThrottle::CProgressThrottle(Clock clock) : m_clock(std::move(clock)) {}

uint64_t CProgressThrottle::Now() const {
    if (m_clock) return m_clock();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool CProgressThrottle::Due(uint64_t value) {
    if (m_bPosted && value == m_nLastValue) {
        m_bHeld = false;  // back at what the window shows already
        return false;
    }
    const uint64_t now = Now();
    if (m_bPosted && now - m_nLastMs < kIntervalMs) {
        m_bHeld = true;
        m_nHeldValue = value;
        return false;
    }
    m_bPosted = true;
    m_bHeld = false;
    m_nLastValue = value;
    m_nLastMs = now;
    return true;
}

bool CProgressThrottle::Flush(uint64_t& value) {
    if (!m_bHeld) return false;
    m_bHeld = false;
    m_nLastValue = value = m_nHeldValue;
    m_nLastMs = Now();
    return true;
}

}  // namespace os
