#pragma once
// A one-line progress bar on stderr for long work: the share done, bytes per second
// and the time left. It draws only when stderr is a terminal, so that logs and pipes
// get nothing extra, and redraws at most ten times a second. Used from one thread.

#include <cstdint>
#include <string>

namespace pack {

class CProgressBar {
public:
    // Draws on `fd` when it is a terminal (or when `force` is set, for tests).
    explicit CProgressBar(std::string label, int fd = 2, bool force = false);
    ~CProgressBar();
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    bool Enabled() const { return m_bEnabled; }
    void SetTotal(uint64_t total) { m_nTotal = total; }
    // The amount done so far (bytes); redraws when enough time has passed.
    void Update(uint64_t done);
    // Removes the bar from the terminal.
    void Finish();

    // One line of at most `width` columns, without "\r".
    static std::string FormatLine(const std::string& label, uint64_t done, uint64_t total,
                                  uint64_t elapsedMs, unsigned width);

private:
    void Draw(const std::string& line);

    std::string m_strLabel;
    int m_fd;
    bool m_bEnabled;
    bool m_bDrawn = false;
    uint64_t m_nTotal = 0;
    uint64_t m_nStartMs;
    uint64_t m_nLastDrawMs = 0;
};

}  // namespace pack
