#pragma once
// orvix-job's output: lines handed over by any thread are written, in the order they
// were handed over, by a thread of its own, at most kGather after they came. A burst
// of events (one or two per installed file while they are checked, one per block of a
// download) then costs one write to the reader instead of one each, and the job's
// threads do not wait for that reader unless it lags far behind: beyond kMaxPending
// bytes a writer waits, as at a full pipe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace job {

class CEventWriter {
public:
    static constexpr size_t kMaxPending = 64 * 1024;
    // How long the lines of a burst may wait to go out together.
    static constexpr std::chrono::milliseconds kGather{2};

    // `fd` is not owned; it stays open while the writer lives.
    explicit CEventWriter(int fd);
    // Writes what was handed over, then ends its thread.
    ~CEventWriter();
    CEventWriter(const CEventWriter&) = delete;
    CEventWriter& operator=(const CEventWriter&) = delete;

    // One line, without its line break.
    void WriteLine(std::string_view line);

private:
    void Run();

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_work;  // the thread waits for lines
    std::condition_variable m_room;  // writers wait for the thread to take the lines
    std::string m_pending;
    bool m_bStop = false;
    std::thread m_thread;  // last: it starts once the rest is ready
};

}  // namespace job
