// The kernel's queue, cross-thread calls, loops, message boxes and timers.
#include "platform/gui/Kernel.h"
#include "platform/gui/Metrics.h"

#include <atomic>

#include "platform/os/Trace.h"

namespace gui {
namespace {

// Runs the UI thread's event loop and lets other threads reach it. Posted messages, timer ticks
// and calls from other threads share m_queue; PumpOnce moves them to m_ready under the lock, and
// Deliver then dispatches the message, runs the call's work or opens its box. A CCall blocks its
// thread until Deliver, BoxClosed or MainLoopEnded completes it. A box on the UI thread runs a
// nested RunLoop instead, so handlers, pumps and loops stack up, and the shared queue, timers and
// boxes must be consistent whenever a handler is entered.
std::atomic<CKernel*> g_kernel{nullptr};

}  // namespace

// A call waiting for the UI thread: a cross-thread send or a worker's box.
struct CKernel::CCall {
    std::function<LRESULT()> work;  // null for a box
    std::string boxText, boxCaption;
    UINT boxType = 0;
    std::mutex mutex;
    std::condition_variable doneCv;
    bool done = false;
    LRESULT result = 0;

    // The first answer wins: if MainLoopEnded answers 0 while the work is still running, the
    // work's own result is dropped here.
    void Complete(LRESULT value) {
        std::lock_guard lock(mutex);
        if (done) return;
        result = value;
        done = true;
        doneCv.notify_all();
    }
    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};

CKernel::CKernel(IWindowBackend& backend)
    : m_backend(backend), m_uiThread(std::this_thread::get_id()) {
    g_kernel = this;
    m_previousBackend = SetMessageBackend(this);
}

// The loop relies on Destroy taking the window out of m_zOrder. The graveyard is cleared by hand,
// as no Reap follows.
CKernel::~CKernel() {
    // Windows still alive end here, owners before what they own is irrelevant now.
    while (!m_zOrder.empty()) Destroy(m_zOrder.back());
    MainLoopEnded();  // no worker may go on waiting for this kernel
    SetMessageBackend(m_previousBackend);
    g_kernel = nullptr;
    m_graveyard.clear();
}

CKernel* CKernel::Get() { return g_kernel.load(); }

void CKernel::Enqueue(CQueued item) {
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(item));
    }
    m_backend.Wake();
}

// Only a null handle is refused. Whether the window exists is found out at delivery, since the
// window table belongs to the UI thread.
bool CKernel::Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!wnd) return false;
    CQueued item;
    item.wnd = wnd;
    item.msg = msg;
    item.wParam = wParam;
    item.lParam = lParam;
    Enqueue(std::move(item));
    return true;
}

LRESULT CKernel::Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsUiThread()) return SendNow(wnd, msg, wParam, lParam);
    return CallOnUiThread([this, wnd, msg, wParam, lParam] { return SendNow(wnd, msg, wParam, lParam); });
}

LRESULT CKernel::CallOnUiThread(std::function<LRESULT()> work) {
    if (IsUiThread()) return work();
    auto call = std::make_shared<CCall>();
    call->work = std::move(work);
    {
        // The test of m_ended and the push share one lock with MainLoopEnded, so a call is either
        // refused here or seen and answered there. Split them and a thread could wait for ever.
        std::lock_guard lock(m_queueMutex);
        if (m_ended) {
            os::OutputDebugString("Send after the end of the main loop answered 0\n");
            return 0;
        }
        CQueued item;
        item.call = call;
        m_queue.push_back(std::move(item));
    }
    m_backend.Wake();
    return WaitForCall(call);
}

LRESULT CKernel::WaitForCall(const std::shared_ptr<CCall>& call) {
    std::unique_lock lock(call->mutex);
    call->doneCv.wait(lock, [&] { return call->done; });
    return call->result;
}

LRESULT CKernel::SendNow(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWindowRecord* rec = Find(wnd);
    if (!rec) return 0;
    // Taken out first because the handler may destroy its own window, which leaves rec dangling.
    // m_depth keeps Reap from freeing dead windows' objects while a dispatch is still on the
    // stack.
    CWnd* handler = rec->handler;
    ++m_depth;
    const LRESULT result = handler->Dispatch(msg, wParam, lParam);
    --m_depth;
    return result;
}

void CKernel::Deliver(CQueued& item) {
    if (item.call) {
        if (item.call->IsDone()) return;  // answered at the end of the main loop
        if (item.call->work) {
            item.call->Complete(item.call->work());
            return;
        }
        // A worker's box: shown without a loop; its answer completes the call.
        const uint64_t box = ++m_nextBox;
        m_boxes[box].call = item.call;
        m_backend.OpenBox(box, item.call->boxText, item.call->boxCaption, item.call->boxType, false);
        return;
    }
    // A WM_TIMER that was simply posted has timerGen 0 and skips this check; real generations
    // start at 1.
    if (item.msg == WM_TIMER && item.timerGen) {
        auto it = m_timers.find({item.wnd, static_cast<UINT_PTR>(item.wParam)});
        // Killed or restarted since this tick was queued: too late.
        if (it == m_timers.end() || it->second.gen != item.timerGen) return;
        // Reset before the handler runs, so the timer can tick again in a nested loop. With a
        // period of 100, a tick queued at 1000 and delivered at 1030 comes next at 1130, not 1100.
        it->second.queued = false;
        it->second.due = m_backend.Now() + it->second.period;
    }
    SendNow(item.wnd, item.msg, item.wParam, item.lParam);  // a dead window drops it
}

void CKernel::PumpOnce() {
    if (!IsUiThread()) return;
    m_backend.Pump();
    FireDueTimers();
    {
        std::lock_guard lock(m_queueMutex);
        while (!m_queue.empty()) {
            // m_ready is a member, so a pump nested inside a handler first delivers what the outer
            // round had left, and the order holds.
            m_ready.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
    }
    while (!m_ready.empty()) {
        if (!m_loops.empty() && *m_loops.back()) break;  // the innermost loop is ending
        // Taken out before delivery, because a nested pump may empty m_ready under this loop.
        CQueued item = std::move(m_ready.front());
        m_ready.pop_front();
        Deliver(item);
    }
    if (m_ready.empty()) PaintPending();
    Reap();
}

void CKernel::RunLoop(const bool& ended) {
    // The address is kept so that EndInnermostLoop can set the caller's flag; the flag must be a
    // non-const object that outlives this call.
    m_loops.push_back(const_cast<bool*>(&ended));
    while (!ended) {
        PumpOnce();
        if (ended) break;
        bool idle;
        {
            std::lock_guard lock(m_queueMutex);
            idle = m_queue.empty() && m_ready.empty();
        }
        if (idle) m_backend.Wait(NextTimerDue());
    }
    m_loops.pop_back();
}

void CKernel::EndInnermostLoop() {
    if (!m_loops.empty()) *m_loops.back() = true;
}

std::function<void()> CKernel::WaitPump() {
    return [this] { PumpOnce(); };
}

void CKernel::MainLoopEnded() {
    std::deque<CQueued> pending;
    {
        std::lock_guard lock(m_queueMutex);
        m_ended = true;
        // A copy: the items stay queued, and Deliver later skips the calls already answered here.
        pending = m_queue;
    }
    auto answer = [](const std::shared_ptr<CCall>& call) {
        if (!call || call->IsDone()) return;
        os::OutputDebugString(call->work ? "Send pending at the end of the main loop answered 0\n"
                                         : "Box pending at the end of the main loop answered OK: " +
                                               call->boxText + "\n");
        call->Complete(call->work ? 0 : IDOK);
    };
    for (auto& item : pending) answer(item.call);
    // m_ready and m_boxes have no lock, so only the UI thread may touch them. Setting the flag of
    // a UI-thread box lets its RunLoop return.
    if (IsUiThread()) {
        for (auto& item : m_ready) answer(item.call);
        for (auto& [id, box] : m_boxes) {
            answer(box.call);
            if (box.closed) {
                *box.result = IDOK;
                *box.closed = true;
            }
        }
    }
}

bool CKernel::HasMainLoopEnded() const {
    std::lock_guard lock(const_cast<std::mutex&>(m_queueMutex));
    return m_ended;
}

int CKernel::MessageBox(const std::string& text, const std::string& caption, UINT type) {
    if (HasMainLoopEnded()) {
        os::OutputDebugString("Box after the end of the main loop answered OK: " + text + "\n");
        return IDOK;
    }
    if (!IsUiThread()) {
        auto call = std::make_shared<CCall>();
        call->boxText = text;
        call->boxCaption = caption;
        call->boxType = type;
        {
            std::lock_guard lock(m_queueMutex);
            // Asked again under the lock, as the main loop may have ended since the first test.
            if (m_ended) {
                os::OutputDebugString("Box after the end of the main loop answered OK: " + text + "\n");
                return IDOK;
            }
            CQueued item;
            item.call = call;
            m_queue.push_back(std::move(item));
        }
        m_backend.Wake();
        return static_cast<int>(WaitForCall(call));
    }
    // A pointer held by a window would otherwise keep pointing at it under the box.
    ReleaseCapture();
    bool closed = false;
    int result = IDOK;
    const uint64_t box = ++m_nextBox;
    // The entry points at locals, so it must be erased before this method returns. It is
    // registered before OpenBox so that an answer arriving at once finds it.
    m_boxes[box] = COpenBox{&closed, &result, nullptr};
    m_backend.OpenBox(box, text, caption, type, true);
    RunLoop(closed);
    m_boxes.erase(box);
    return result;
}

void CKernel::BoxClosed(uint64_t box, int result) {
    auto it = m_boxes.find(box);
    if (it == m_boxes.end()) return;
    if (it->second.call) {
        it->second.call->Complete(result);
        m_boxes.erase(it);
        return;
    }
    *it->second.result = result;
    *it->second.closed = true;  // the box's own loop erases the entry
}

bool CKernel::SetTimer(HWND wnd, UINT_PTR id, uint32_t elapseMs) {
    if (!Find(wnd)) return false;
    // Setting an existing timer restarts it. If generation 5 has a tick queued, the timer moves on
    // to 6, say, and Deliver drops the tick marked 5.
    CTimer& t = m_timers[{wnd, id}];
    t.period = elapseMs;
    t.due = m_backend.Now() + elapseMs;
    t.gen = ++m_nextTimerGen;  // a tick still queued from before is ignored
    t.queued = false;
    m_backend.Wake();
    return true;
}

bool CKernel::KillTimer(HWND wnd, UINT_PTR id) { return m_timers.erase({wnd, id}) > 0; }

uint64_t CKernel::FireDueTimers() {
    const uint64_t now = m_backend.Now();
    uint64_t next = kNoDeadline;
    for (auto& [key, t] : m_timers) {
        // A timer has at most one live tick in the queue, so a slow handler does not make them
        // pile up.
        if (!t.queued && t.due <= now) {
            CQueued item;
            item.wnd = key.first;
            item.msg = WM_TIMER;
            item.wParam = key.second;
            item.timerGen = t.gen;
            {
                std::lock_guard lock(m_queueMutex);
                m_queue.push_back(item);
            }
            t.queued = true;
            // From now, not from the missed due time: a late timer does not burst.
            t.due = now + t.period;
        }
        if (!t.queued && t.due < next) next = t.due;
    }
    return next;
}

uint64_t CKernel::NextTimerDue() const {
    uint64_t due = kNoDeadline;
    for (const auto& [key, t] : m_timers)
        if (!t.queued && t.due < due) due = t.due;
    return due;
}

bool CKernel::HasPendingWork() {
    std::lock_guard lock(m_queueMutex);
    return !m_queue.empty() || !m_ready.empty();
}

cairo_surface_t* CKernel::Surface(HWND top) {
    CWindowRecord* rec = Find(top);
    return rec ? rec->surface.get() : nullptr;
}

void CKernel::Reap() {
    // A nested pump gets here with m_depth above 0 and frees nothing; the objects wait for a round
    // outside every dispatch.
    if (m_depth == 0) m_graveyard.clear();
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        CKernel* k = CKernel::Get();
        if (!k) return 0;
        const SIZE screen = k->Backend().ScreenSize();
        return index == SM_CXSCREEN ? screen.cx : screen.cy;
    }
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    default: return 0;
    }
}

}  // namespace gui
