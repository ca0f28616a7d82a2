/*
 * Stands in for a display: windows, boxes, cursors and drags are plain records in memory, and the
 * kernel's calls change those records or add lines to a log. Input goes the other way, as the
 * pointer, key and close methods hand it straight to the kernel. Time is a counter, m_now, which
 * Advance moves from timer to timer, while Wait and PumpUntil sleep in real time on a wake flag
 * shared with Wake. While a drag is recorded, pointer moves and the release go to it instead of
 * reaching the kernel as pointer input.
 */
#include "platform/gui/headless/HeadlessBackend.h"

#include <algorithm>
#include <cstdio>

#include "platform/gui/Kernel.h"
#include "platform/os/Trace.h"

namespace gui {
namespace {

std::string Hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace

// One pass can leave new work behind, so passes repeat until the kernel reports none pending.
void CHeadlessBackend::PumpAll() {
    CKernel* k = CKernel::Get();
    if (!k) return;
    // Bounded: a handler that posts to itself forever shows as a failed test, not a hang.
    for (int round = 0; round < 10000; ++round) {
        k->PumpOnce();
        if (!k->HasPendingWork()) return;
    }
    os::OutputDebugString("headless: the queue never emptied\n");
}

// Steps the clock through each due time instead of jumping, so a timer's handler sees its own time
// and may set another within the span. From 100, Advance(50) with timers due at 120 and 160 pumps
// at 120, stops at 160 > 150 and ends at 150.
void CHeadlessBackend::Advance(uint64_t ms) {
    CKernel* k = CKernel::Get();
    const uint64_t target = m_now + ms;
    // Work already queued may set timers, so it runs before the first due time is read.
    PumpAll();
    while (k) {
        const uint64_t due = k->NextTimerDue();
        if (due > target) break;
        // A timer already overdue runs at the present time; the clock never steps back here.
        if (due > m_now) m_now = due;
        PumpAll();
    }
    m_now = target;
    PumpAll();
}

// The timeout is real time and m_now stays put, so this suits work finished by other threads, not
// timers.
bool CHeadlessBackend::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        PumpAll();
        if (done()) return true;
        // Looks once more at the deadline, since the condition may have come true after the check
        // above.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Woken by a post, or a short slice later to look at `done` again.
        std::unique_lock lock(m_wakeMutex);
        m_wakeCv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
                            [&] { return m_woken; });
        // Cleared under the lock. A wake that came during PumpAll left the flag set, so the wait
        // above returned at once instead of losing it.
        m_woken = false;
    }
}

// The kernel's deadline is ignored. Each call runs at most one queued idle step; with none left it
// sleeps until Wake, or until the watchdog ends the innermost loop.
void CHeadlessBackend::Wait(uint64_t) {
    if (!m_idle.empty()) {
        auto step = std::move(m_idle.front());
        // Taken off the queue before it runs, so a step may queue others or enter a nested loop
        // that waits without running itself again.
        m_idle.pop_front();
        step();
        return;
    }
    std::unique_lock lock(m_wakeMutex);
    if (!m_wakeCv.wait_for(lock, m_watchdog, [&] { return m_woken; })) {
        m_stalled = true;
        // Wake locks the same mutex, so it is let go before calling out.
        lock.unlock();
        os::OutputDebugString("headless: a loop waited with nothing to do; ending it\n");
        if (CKernel* k = CKernel::Get()) k->EndInnermostLoop();
        return;
    }
    m_woken = false;
}

void CHeadlessBackend::Wake() {
    std::lock_guard lock(m_wakeMutex);
    m_woken = true;
    m_wakeCv.notify_all();
}

void CHeadlessBackend::OnIdle(std::function<void()> step) { m_idle.push_back(std::move(step)); }

// Returns whether a drag is active, even with no kernel, so the caller knows the move is used up.
// Offsets count from the drag's start, not the last move: start (100,100), window at (10,20),
// pointer at (130,90) gives (40,10).
bool CHeadlessBackend::DragTo(POINT p) {
    if (!m_drag.wnd) return false;
    CKernel* k = CKernel::Get();
    const LONG dx = p.x - m_drag.start.x, dy = p.y - m_drag.start.y;
    if (!k) return true;
    if (m_drag.edge == 0) {
        k->NativeMoved(m_drag.wnd, {m_drag.startRect.left + dx, m_drag.startRect.top + dy});
        return true;
    }
    // Only the dragged edges move; HTTOPLEFT changes left and top and leaves right and bottom
    // fixed.
    RECT r = m_drag.startRect;
    const int e = m_drag.edge;
    if (e == HTLEFT || e == HTTOPLEFT || e == HTBOTTOMLEFT) r.left += dx;
    if (e == HTRIGHT || e == HTTOPRIGHT || e == HTBOTTOMRIGHT) r.right += dx;
    if (e == HTTOP || e == HTTOPLEFT || e == HTTOPRIGHT) r.top += dy;
    if (e == HTBOTTOM || e == HTBOTTOMLEFT || e == HTBOTTOMRIGHT) r.bottom += dy;
    k->NativeResizeRequest(m_drag.wnd, r, e);
    return true;
}

void CHeadlessBackend::MoveTo(POINT p) {
    if (DragTo(p)) return;
    if (CKernel* k = CKernel::Get()) k->InputPointer(CKernel::Pointer::Move, p, static_cast<uint32_t>(m_now));
}

void CHeadlessBackend::Press(POINT p) {
    if (CKernel* k = CKernel::Get()) k->InputPointer(CKernel::Pointer::Down, p, static_cast<uint32_t>(m_now));
}

void CHeadlessBackend::Release(POINT p) {
    if (m_drag.wnd) {
        // The window manager ends its drag on the release and keeps it.
        DragTo(p);
        const HWND wnd = m_drag.wnd;
        // Cleared before the kernel is told, so input sent from its handler is no longer taken for
        // the drag.
        m_drag = Drag{};
        m_log.push_back("drag end " + Hex(wnd));
        if (CKernel* k = CKernel::Get()) k->NativeDragEnded(wnd);
        return;
    }
    if (CKernel* k = CKernel::Get()) k->InputPointer(CKernel::Pointer::Up, p, static_cast<uint32_t>(m_now));
}

void CHeadlessBackend::Click(POINT p) {
    Press(p);
    Release(p);
    PumpAll();
}

void CHeadlessBackend::Key(HWND top, UINT vk, bool shift) {
    if (CKernel* k = CKernel::Get()) k->InputKey(top, vk, shift);
}

void CHeadlessBackend::CloseRequest(HWND top) {
    if (CKernel* k = CKernel::Get()) k->InputCloseRequest(top);
}

// Answers the oldest open box; false when none is open. Answered boxes stay in the list as a
// record.
bool CHeadlessBackend::AnswerBox(int result) {
    for (Box& b : m_boxes) {
        if (!b.open) continue;
        // Marked closed first, so a nested call goes on to the next box. The handler may also open
        // a box and reallocate m_boxes, so `b` must not be used after BoxClosed.
        b.open = false;
        if (CKernel* k = CKernel::Get()) k->BoxClosed(b.id, result);
        return true;
    }
    return false;
}

std::vector<CHeadlessBackend::Box> CHeadlessBackend::Boxes() const { return m_boxes; }

size_t CHeadlessBackend::OpenBoxes() const {
    size_t n = 0;
    for (const Box& b : m_boxes) n += b.open;
    return n;
}

RECT CHeadlessBackend::NativeRect(HWND wnd) const {
    auto it = m_natives.find(wnd);
    return it == m_natives.end() ? RECT{} : it->second.rect;
}

NativeShow CHeadlessBackend::NativeState(HWND wnd) const {
    auto it = m_natives.find(wnd);
    return it == m_natives.end() ? NativeShow::Hidden : it->second.show;
}

LPARAM CHeadlessBackend::Cursor(HWND wnd) const {
    auto it = m_cursors.find(wnd);
    return it == m_cursors.end() ? 0 : it->second;
}

std::vector<std::string> CHeadlessBackend::Log() const { return m_log; }

void CHeadlessBackend::CreateNative(HWND wnd, const RECT& rect, HWND owner) {
    m_natives[wnd] = Native{rect, NativeShow::Hidden, owner, {}, {}};
}

void CHeadlessBackend::DestroyNative(HWND wnd) { m_natives.erase(wnd); }

// Indexing creates a record for an unknown window, while the getters look up with find and return
// an empty default.
void CHeadlessBackend::PlaceNative(HWND wnd, const RECT& rect) { m_natives[wnd].rect = rect; }

void CHeadlessBackend::ShowNative(HWND wnd, NativeShow show) { m_natives[wnd].show = show; }

void CHeadlessBackend::BeginMoveDrag(HWND wnd, int, POINT screen, uint32_t) {
    // Edge 0 marks a move in DragTo. The rectangle is copied now, as later offsets are added to
    // this starting one.
    m_drag = Drag{wnd, 0, screen, NativeRect(wnd)};
    m_log.push_back("move drag " + Hex(wnd));
}

void CHeadlessBackend::BeginResizeDrag(HWND wnd, int edge, int, POINT screen, uint32_t) {
    m_drag = Drag{wnd, edge, screen, NativeRect(wnd)};
    m_log.push_back("resize drag " + std::to_string(edge) + " " + Hex(wnd));
}

void CHeadlessBackend::SetCursor(HWND wnd, LPARAM cursor) { m_cursors[wnd] = cursor; }

void CHeadlessBackend::OpenBox(uint64_t box, const std::string& text, const std::string& caption, UINT,
                               bool modal) {
    m_boxes.push_back(Box{box, text, caption, modal, true});
    // Unless boxes are held, the answer reaches the kernel before this call returns.
    if (!m_holdBoxes) AnswerBox(IDOK);
}

void CHeadlessBackend::PlaceNativeChild(HWND child, HWND top, const RECT& rect, bool visible) {
    m_log.push_back("native child " + Hex(child) + " in " + Hex(top) + " at " + Rect(rect) +
                    (visible ? " shown" : " hidden"));
}

// Replaces the former shape. A null region leaves the list empty and logs 0, as a region without
// rectangles does.
void CHeadlessBackend::SetShape(HWND wnd, const cairo_region_t* region) {
    std::vector<RECT>& shape = m_natives[wnd].shape;
    shape.clear();
    if (region) {
        for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            shape.push_back(MakeRect(r.x, r.y, r.width, r.height));
        }
    }
    m_log.push_back("shape " + Hex(wnd) + " " + std::to_string(shape.size()));
}

std::string CHeadlessBackend::Title(HWND wnd) const {
    auto it = m_natives.find(wnd);
    return it == m_natives.end() ? std::string() : it->second.title;
}

std::vector<RECT> CHeadlessBackend::Shape(HWND wnd) const {
    auto it = m_natives.find(wnd);
    return it == m_natives.end() ? std::vector<RECT>{} : it->second.shape;
}

void CHeadlessBackend::EnableNative(HWND wnd, bool enabled) {
    m_log.push_back(std::string(enabled ? "enable " : "disable ") + Hex(wnd));
}

void CHeadlessBackend::DestroyNativeChild(HWND child) { m_log.push_back("native child " + Hex(child) + " destroyed"); }

}  // namespace gui
