// Timers on the virtual clock: due times, restarts, kills, and ticks that come too late.
#include "tests/platform/KernelFixture.h"

using namespace gui;
using namespace kernel_test;

namespace {

class TimerTest : public KernelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_wnd.CreateTop(MakeRect(0, 0, 100, 100)));
        m_wnd.hook = [this](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_TIMER) {
                m_ticks.push_back({static_cast<int>(wp), m_backend.Now()});
                if (m_onTick) m_onTick(static_cast<UINT_PTR>(wp));
            }
            return std::nullopt;
        };
    }
    struct Tick {
        int id;
        uint64_t at;
        bool operator==(const Tick&) const = default;
        friend void PrintTo(const Tick& t, std::ostream* os) { *os << t.id << "@" << t.at; }
    };
    CProbe m_wnd;
    std::vector<Tick> m_ticks;
    std::function<void(UINT_PTR)> m_onTick;
};

TEST_F(TimerTest, FiresAtItsPeriodAndRestartsWhenSetAgain) {
    m_wnd.SetTimer(1, 200);
    m_wnd.SetTimer(2, 300);
    m_backend.Advance(250);
    m_wnd.SetTimer(2, 300);  // running: starts over from now (250)
    m_backend.Advance(400);  // to 650
    EXPECT_EQ(m_ticks, (std::vector<Tick>{{1, 200}, {1, 400}, {2, 550}, {1, 600}}));
}

// Timer 11 of the launcher's flashing cycle: it kills itself and starts a second
// timer, which restarts the first after its own tick; the cycle keeps its period.
TEST_F(TimerTest, OneShotTimerKillsAndRestartsItself) {
    m_onTick = [this](UINT_PTR id) {
        if (id == 11) {
            m_wnd.KillTimer(11);
            m_wnd.SetTimer(12, 200);
        } else if (id == 12) {
            m_wnd.KillTimer(12);
            m_wnd.SetTimer(11, 1000);
        }
    };
    m_wnd.SetTimer(11, 1000);
    m_backend.Advance(2500);
    EXPECT_EQ(m_ticks, (std::vector<Tick>{{11, 1000}, {12, 1200}, {11, 2200}, {12, 2400}}));
}

TEST_F(TimerTest, KilledTimerNeverFires) {
    m_wnd.SetTimer(3, 100);
    EXPECT_TRUE(m_wnd.KillTimer(3));
    EXPECT_FALSE(m_wnd.KillTimer(3));   // unknown now: nothing happens
    EXPECT_FALSE(m_wnd.KillTimer(99));  // never set
    m_backend.Advance(1000);
    EXPECT_TRUE(m_ticks.empty());
}

// A tick already queued when its timer is killed (here by a handler just before it)
// is not delivered; neither is one queued before a restart.
TEST_F(TimerTest, TickQueuedBeforeAKillIsIgnored) {
    m_onTick = [this](UINT_PTR id) {
        if (id == 1) m_wnd.KillTimer(2);
        if (id == 3) m_wnd.SetTimer(4, 100);
    };
    m_wnd.SetTimer(1, 100);
    m_wnd.SetTimer(2, 100);  // due in the same round, queued behind timer 1's tick
    m_wnd.SetTimer(3, 100);
    m_wnd.SetTimer(4, 100);  // restarted by timer 3's tick after its own was queued
    m_backend.Advance(150);
    EXPECT_EQ(m_ticks, (std::vector<Tick>{{1, 100}, {3, 100}}));
}

// A timer that could not run for a long while fires once, then keeps its period
// from then on: no burst of missed ticks.
TEST_F(TimerTest, LateTimerDoesNotBurst) {
    m_wnd.SetTimer(5, 100);
    m_backend.SkipClock(1000);  // time passes while the loop does not run
    m_backend.Advance(250);
    EXPECT_EQ(m_ticks, (std::vector<Tick>{{5, 1000}, {5, 1100}, {5, 1200}}));
}

TEST_F(TimerTest, TimersDieWithTheirWindow) {
    m_wnd.SetTimer(1, 100);
    m_wnd.DestroyWindow();
    m_backend.Advance(500);
    EXPECT_TRUE(m_ticks.empty());
    EXPECT_EQ(m_kernel.NextTimerDue(), kNoDeadline);
}

}  // namespace
