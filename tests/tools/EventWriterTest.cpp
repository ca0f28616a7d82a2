#include "tools/job/EventWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A pipe whose read end is drained into `text` by a thread of its own once Start()ed.
class CPipeReader {
public:
    CPipeReader() {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~CPipeReader() {
        CloseWriteEnd();
        if (m_thread.joinable()) m_thread.join();
        if (m_fds[0] >= 0) ::close(m_fds[0]);
    }
    int WriteEnd() const { return m_fds[1]; }
    void Start() {
        m_thread = std::thread([this] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(m_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
        });
    }
    // All that was written, once the write end is closed.
    const std::string& Finish() {
        CloseWriteEnd();
        if (m_thread.joinable()) m_thread.join();
        return text;
    }
    std::string text;

private:
    void CloseWriteEnd() {
        if (m_fds[1] >= 0) ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    int m_fds[2];
    std::thread m_thread;
};

// Lines from several threads come out whole, each thread's in its own order, none lost,
// and what is still pending when the writer goes is written before it has gone.
TEST(EventWriterTest, LinesFromSeveralThreadsComeOutWholeAndInOrder) {
    constexpr int kThreads = 4, kLines = 5000;
    CPipeReader reader;
    ASSERT_GE(reader.WriteEnd(), 0);
    reader.Start();
    {
        job::CEventWriter writer(reader.WriteEnd());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&writer, t] {
                for (int i = 0; i < kLines; ++i)
                    writer.WriteLine("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& thread : threads) thread.join();
    }
    std::istringstream lines(reader.Finish());
    std::map<int, int> next;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i));
        ASSERT_EQ(i, next[t]++) << "thread " << t;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

// A reader that does not read holds the writers back once the pending lines fill the
// bound: they wait, as at a full pipe, instead of piling up without limit.
TEST(EventWriterTest, AReaderThatLagsHoldsTheWritersBack) {
    CPipeReader reader;
    ASSERT_GE(reader.WriteEnd(), 0);
    ASSERT_GT(::fcntl(reader.WriteEnd(), F_SETPIPE_SZ, 4096), 0);
    const std::string line(100, 'x');
    const int lines = static_cast<int>(4 * job::CEventWriter::kMaxPending / line.size());
    std::atomic<bool> done{false};
    {
        job::CEventWriter writer(reader.WriteEnd());
        std::thread producer([&] {
            for (int i = 0; i < lines; ++i) writer.WriteLine(line);
            done = true;
        });
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(done) << "all lines were taken while nothing was read";
        reader.Start();
        producer.join();
    }
    EXPECT_EQ(reader.Finish().size(), static_cast<size_t>(lines) * (line.size() + 1));
}

}  // namespace
