#include "ui/TransferRate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How fast the estimate of the time left follows the measured one: about two seconds to
// go most of the way, so that a burst or a stall of a moment does not show.
constexpr double kSmoothingMs = 2000;

}  // namespace

CTransferRate::CTransferRate(Clock now) : m_now(std::move(now)) {}

void CTransferRate::Reset() {
    m_samples.clear();
    m_rate.reset();
    m_left.reset();
}

void CTransferRate::Note(uint64_t done, uint64_t total) {
    const uint64_t now = m_now();
    if (!m_samples.empty() && (done < m_samples.back().done || now < m_samples.back().at))
        m_samples.clear();
    m_samples.push_back({now, done});
    // One sample older than the window stays, so that the window always spans it.
    while (m_samples.size() > 2 && now - m_samples[1].at >= kWindowMs) m_samples.pop_front();
    const Sample& first = m_samples.front();
    const uint64_t span = now - first.at;
    if (span < kFirstFigureMs) {
        m_rate.reset();
        return;
    }
    m_rate = static_cast<double>(done - first.done) * 1000.0 / static_cast<double>(span);
    if (*m_rate <= 0) {
        // Nothing arrived over the whole window: no time can be told.
        m_left.reset();
        return;
    }
    const double measured = static_cast<double>(total > done ? total - done : 0) / *m_rate;
    if (!m_left || done >= total) {
        m_left = measured;
    } else {
        // What the old estimate says now, drawn towards the measured one by the time passed.
        const double passed = static_cast<double>(now - m_leftAt);
        const double aged = std::max(0.0, *m_left - passed / 1000.0);
        const double weight = 1 - std::exp(-passed / kSmoothingMs);
        m_left = aged + (measured - aged) * weight;
    }
    m_leftAt = now;
}
