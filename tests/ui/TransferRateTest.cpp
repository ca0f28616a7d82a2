// The speed and time left of the progress dialog's figures, on a clock the test moves,
// and the words and numbers of the line itself.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ui/ProgressText.h"
#include "ui/TransferRate.h"

namespace {

struct Sample {
    uint64_t at;  // ms
    uint64_t done;
};

TEST(TransferRate, SpeedAndTimeLeftFromTheWindow) {
    constexpr uint64_t kTotal = 100'000'000;
    struct Row {
        const char* name;
        std::vector<Sample> samples;
        std::optional<double> rate;  // bytes a second after the last sample
        enum { None, Some, Exactly } leftShown;
        double left = 0;  // seconds, when Exactly
    };
    const Row rows[] = {
        {"no figure before a second of data",
         {{0, 0}, {500, 5'000'000}, {999, 9'990'000}},
         {},
         Row::None},
        {"a steady 10 MB/s after a second",
         {{0, 0}, {500, 5'000'000}, {1000, 10'000'000}},
         10'000'000,
         Row::Exactly,
         9},
        // Over the window only: the slow start left it four seconds ago.
        {"the window forgets what is older",
         {{0, 0},
          {1000, 1'000'000},
          {2000, 2'000'000},
          {3000, 12'000'000},
          {4000, 22'000'000},
          {5000, 32'000'000},
          {6000, 42'000'000}},
         10'000'000,
         Row::Some},
        {"a stall over the whole window tells no time",
         {{0, 50'000'000}, {2000, 50'000'000}, {5000, 50'000'000}},
         0,
         Row::None},
        // ... and keeps the time left it had, rather than none.
        {"a transfer begun again starts the window afresh",
         {{0, 0}, {2000, 20'000'000}, {2500, 1'000'000}, {3000, 6'000'000}},
         {},
         Row::Some},
        {"done at the end: nothing left",
         {{0, 0}, {1000, 50'000'000}, {2000, kTotal}},
         50'000'000,
         Row::Exactly,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint64_t now = 0;
        CTransferRate rate([&] { return now; });
        for (const Sample& s : row.samples) {
            now = s.at;
            rate.Note(s.done, kTotal);
        }
        ASSERT_EQ(rate.BytesPerSecond().has_value(), row.rate.has_value());
        if (row.rate) EXPECT_NEAR(*rate.BytesPerSecond(), *row.rate, 1);
        ASSERT_EQ(rate.SecondsLeft().has_value(), row.leftShown != Row::None);
        if (row.leftShown == Row::Exactly) EXPECT_NEAR(*rate.SecondsLeft(), row.left, 0.01);
    }
}

// A burst that doubles the measured speed for a moment moves the time left only part of
// the way, and it keeps counting down between the samples.
TEST(TransferRate, TimeLeftIsSmoothed) {
    uint64_t now = 0;
    CTransferRate rate([&] { return now; });
    uint64_t done = 0;
    for (now = 0; now <= 4000; now += 250, done += 2'500'000) rate.Note(done, 200'000'000);
    const double steady = *rate.SecondsLeft();  // 10 MB/s with 160 MB to go: 16 s
    EXPECT_NEAR(steady, 16, 0.5);
    now += 250;
    done += 20'000'000;  // a burst: the window's speed jumps by half
    rate.Note(done, 200'000'000);
    const double measured = (200'000'000.0 - done) / *rate.BytesPerSecond();
    EXPECT_GT(*rate.SecondsLeft(), measured + 1) << "not all the way to the burst's estimate";
    EXPECT_LT(*rate.SecondsLeft(), steady) << "but towards it";

    rate.Reset();
    EXPECT_FALSE(rate.BytesPerSecond().has_value());
    EXPECT_FALSE(rate.SecondsLeft().has_value());
}

TEST(ProgressText, FiguresReadAsWords) {
    struct Row {
        std::string got, expected;
    };
    const Row rows[] = {
        {FormatBytes(0), "0 B"},
        {FormatBytes(1023), "1023 B"},
        {FormatBytes(1024), "1.0 KB"},
        {FormatBytes(35'756'850), "34.1 MB"},
        {FormatBytes(1024ull * 1024 * 1024 - 1), "1.0 GB"},
        {FormatCount(0), "0"},
        {FormatCount(999), "999"},
        {FormatCount(1204), "1,204"},
        {FormatCount(1'234'567), "1,234,567"},
        {FormatTimeLeft(0.2), "about 1 s left"},
        {FormatTimeLeft(8.4), "about 8 s left"},
        {FormatTimeLeft(89), "about 89 s left"},
        {FormatTimeLeft(150), "about 3 min left"},
        {FormatTimeLeft(3600), "about 1 h left"},
        {FormatTimeLeft(3900), "about 1 h 5 min left"},
        {BytesLine(35'756'850, 126'353'408, 11'744'051, 8.2),
         "34.1 MB of 120.5 MB \xc2\xb7 11.2 MB/s \xc2\xb7 about 8 s left"},
        {BytesLine(1024, 2048, std::nullopt, std::nullopt), "1.0 KB of 2.0 KB"},
        {BytesLine(2048, 2048, 1024, 0), "2.0 KB of 2.0 KB \xc2\xb7 1.0 KB/s"},
        {FilesLine(1204, 5952), "1,204 of 5,952 files"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected);
}

}  // namespace
