/*
 * Draws one status line with share done, rate and time left, and rewrites it in place. Update
 * limits how often it draws, FormatLine composes the text from its arguments alone, and Draw
 * writes it to the descriptor in one call. The drawn flag links them: it lets the first Update
 * through at once and tells Finish whether there is a line to erase.
 */
#include "tools/pack/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace pack {
namespace {

constexpr uint64_t kRedrawMs = 100;
constexpr unsigned kDefaultWidth = 80;

std::string FormatRate(double bytesPerSecond) {
    static const char* const kUnits[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    size_t unit = 0;
    // Stops at the last unit, so huge rates stay in GiB/s; 1536 gives "1.5 KiB/s".
    while (bytesPerSecond >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        bytesPerSecond /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, kUnits[unit]);
    return text;
}

// 125 seconds give "2:05" and 3725 give "1:02:05"; the hours appear only from 3600 on.
std::string FormatDuration(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

unsigned TerminalWidth(int fd) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return kDefaultWidth;
}

}  // namespace

CProgressBar::CProgressBar(std::string label, int fd, bool force)
    : m_strLabel(std::move(label)),
      m_fd(fd),
      m_bEnabled(force || isatty(fd) == 1),
      m_nStartMs(NowMs()) {}

CProgressBar::~CProgressBar() {
    Finish();
}

std::string CProgressBar::FormatLine(const std::string& label, uint64_t done, uint64_t total,
                                     uint64_t elapsedMs, unsigned width) {
    // Keeps the percentage at 100 or less and the unsigned total - done from wrapping, also while
    // no total has been set.
    if (done > total) total = done;
    unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 100;
    double rate =
        elapsedMs ? static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs) : 0.0;
    std::string left = "--:--";
    // With 50 of 200 bytes done in 1000 ms the rate is 50 B/s, and 150 / 50 + 0.5 cuts down to 3,
    // shown as "0:03". At rate 0 the dashes stay.
    if (done >= total)
        left = FormatDuration(0);
    else if (rate > 0)
        left =
            FormatDuration(static_cast<uint64_t>(static_cast<double>(total - done) / rate + 0.5));

    char tail[96];
    std::snprintf(tail, sizeof tail, " %3u%% %s %s left", percent, FormatRate(rate).c_str(),
                  left.c_str());
    std::string line = label + " ";
    // The bar takes what the label and the figures leave, but never less than 10.
    size_t fixed = line.size() + 2 + std::string(tail).size();
    // Compared before subtracting, as the difference is unsigned. Width 71 and 31 fixed columns
    // leave a bar of 40, of which 50 of 200 bytes fill 10.
    size_t barWidth = width > fixed + 10 ? width - fixed : 10;
    size_t filled = total ? static_cast<size_t>(done * barWidth / total) : barWidth;
    line += '[';
    line.append(filled, '#');
    line.append(barWidth - filled, '-');
    line += ']';
    line += tail;
    // The minimum bar of 10 can make the line too long for a narrow terminal.
    if (line.size() > width) line.resize(width);
    return line;
}

void CProgressBar::Update(uint64_t done) {
    if (!m_bEnabled) return;
    uint64_t now = NowMs();
    if (m_bDrawn && now - m_nLastDrawMs < kRedrawMs) return;
    m_nLastDrawMs = now;
    // One column less than the terminal, so that the cursor never wraps.
    unsigned width = TerminalWidth(m_fd);
    Draw(FormatLine(m_strLabel, done, m_nTotal, now - m_nStartMs, width > 1 ? width - 1 : 1));
}

void CProgressBar::Finish() {
    if (!m_bEnabled || !m_bDrawn) return;
    Draw("");
    // Must follow Draw, which sets the flag even for an empty line; a second Finish, such as the
    // destructor's, then does nothing.
    m_bDrawn = false;
}

void CProgressBar::Draw(const std::string& line) {
    // "\r", the line, then erase what an earlier, longer line left behind.
    std::string out = "\r" + line + "\033[K";
    if (line.empty()) out = "\r\033[K";
    ssize_t ignored = ::write(m_fd, out.data(), out.size());
    (void)ignored;
    m_bDrawn = true;
}

}  // namespace pack
