/*
 * Checks the progress line as pure text and then the bar's drawing on a file descriptor. The first
 * test feeds byte counts and elapsed times to the static formatter, so no clock or terminal is
 * involved. The second sends two bars into one pipe and reads back what arrived.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tools/pack/ProgressBar.h"

namespace pack {
namespace {

TEST(ProgressBar, LineShowsShareRateAndTimeLeft) {
    // The rate is done over elapsed time, and the time left is the remainder over that rate: 1 MiB
    // left at 3.0 MiB/s is a third of a second and shows as 0:00. With no time elapsed there is no
    // rate to divide by, hence "--:--".
    struct Row {
        uint64_t done, total, elapsedMs;
        const char* tail;
    };
    const Row rows[] = {
        {0, 1000, 0, "   0% 0.0 B/s --:-- left"},
        {512 * 1024, 1024 * 1024, 1000, "  50% 512.0 KiB/s 0:01 left"},
        {3u << 20, 4u << 20, 1000, "  75% 3.0 MiB/s 0:00 left"},
        {1u << 20, uint64_t{7201} << 20, 1000, "   0% 1.0 MiB/s 2:00:00 left"},
        {10, 10, 2000, " 100% 5.0 B/s 0:00 left"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tail);
        std::string line =
            CProgressBar::FormatLine("build", row.done, row.total, row.elapsedMs, 79);
        EXPECT_EQ(line.size(), 79u);
        EXPECT_EQ(line.rfind("build [", 0), 0u);
        EXPECT_EQ(line.substr(line.size() - std::string(row.tail).size()), row.tail);
    }
    std::string half = CProgressBar::FormatLine("x", 1, 2, 1, 60);
    size_t open = half.find('['), close = half.find(']');
    std::string bar = half.substr(open + 1, close - open - 1);
    EXPECT_EQ(bar.find('-'), bar.size() / 2);
}

TEST(ProgressBar, DrawsOnlyOnATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        CProgressBar quiet("build", fds[1]);  // a pipe is no terminal
        EXPECT_FALSE(quiet.Enabled());
        quiet.SetTotal(10);
        quiet.Update(5);
        quiet.Finish();
        CProgressBar forced("build", fds[1], true);
        forced.SetTotal(10);
        forced.Update(5);
        forced.Finish();
    }
    // With the write end closed, a pipe that received nothing reads as 0 bytes and fails the
    // assertion below instead of blocking.
    close(fds[1]);
    char buffer[4096];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    ASSERT_GT(n, 0);
    std::string drawn(buffer, static_cast<size_t>(n));
    // Only the forced bar drew: its line, then the line erased again.
    EXPECT_EQ(drawn.rfind("\rbuild [", 0), 0u);
    EXPECT_NE(drawn.find(" 50% "), std::string::npos);
    EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");
}

}  // namespace
}  // namespace pack
