#pragma once
// Paces the progress messages of a transfer or an extraction. The progress window
// redraws only when the whole percentage changes, so about one message a display frame
// is all it can show; a message per block, and the pause that kept the window in step
// with them, cost more than the block itself at a fast link's rate.
//
// Due says whether a value is to be posted now: the first one always, later ones when
// they differ from the value posted last and kIntervalMs have passed since that post.
// A value held back is kept; Flush gives it at the end, so that the last message a
// window gets is the last value. The clock is injectable so that the pacing can be
// checked without waiting.

#include <cstdint>
#include <functional>

namespace os {

class CProgressThrottle {
public:
    static constexpr uint64_t kIntervalMs = 16;
    // Monotonic milliseconds; an empty one is CLOCK_MONOTONIC.
    using Clock = std::function<uint64_t()>;

    explicit CProgressThrottle(Clock clock = {});

    bool Due(uint64_t value);
    // The value held back since the last post, if any, counted as posted.
    bool Flush(uint64_t& value);

private:
    uint64_t Now() const;

    Clock m_clock;
    bool m_bPosted = false;
    bool m_bHeld = false;
    uint64_t m_nLastValue = 0;
    uint64_t m_nHeldValue = 0;
    uint64_t m_nLastMs = 0;
};

}  // namespace os
