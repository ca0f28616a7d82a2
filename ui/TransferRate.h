#pragma once
// The speed of a transfer and the time it has left, from what arrived over the last few
// seconds. The clock is given, so that the figures follow from the samples alone.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class CTransferRate {
public:
    // Milliseconds from any fixed point.
    using Clock = std::function<uint64_t()>;

    explicit CTransferRate(Clock now);

    // Forgets every sample: a new transfer begins.
    void Reset();
    // `done` of `total` have arrived by now. Less than before (a transfer begun again)
    // starts the window afresh; the estimate of the time left is kept.
    void Note(uint64_t done, uint64_t total);

    // Bytes a second over the window; none before a second of samples.
    std::optional<double> BytesPerSecond() const { return m_rate; }
    // Seconds the rest takes at that speed, smoothed so that it does not jump; none
    // while there is no speed.
    std::optional<double> SecondsLeft() const { return m_left; }

    static constexpr uint64_t kWindowMs = 4000;
    static constexpr uint64_t kFirstFigureMs = 1000;

private:
    struct Sample {
        uint64_t at;
        uint64_t done;
    };
    Clock m_now;
    std::deque<Sample> m_samples;
    std::optional<double> m_rate;
    std::optional<double> m_left;
    uint64_t m_leftAt = 0;  // when m_left was last worked out
};
