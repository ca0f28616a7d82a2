#pragma once
// A kernel on the headless backend for one test, and a window that records every
// message reaching its default processing (all of them, as it overrides no handler),
// with an optional hook that can answer a message instead.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/gui/Kernel.h"
#include "platform/gui/headless/HeadlessBackend.h"

namespace kernel_test {

struct Msg {
    gui::UINT msg;
    gui::WPARAM wParam;
    gui::LPARAM lParam;
};

class CProbe : public gui::CWnd {
public:
    std::vector<Msg> log;
    std::function<std::optional<gui::LRESULT>(gui::UINT, gui::WPARAM, gui::LPARAM)> hook;

    std::vector<Msg> Of(gui::UINT msg) const {
        std::vector<Msg> out;
        for (const Msg& m : log)
            if (m.msg == msg) out.push_back(m);
        return out;
    }
    size_t Count(gui::UINT msg) const { return Of(msg).size(); }
    // The kernel's default processing, for hooks that adjust its answer.
    gui::LRESULT Base(gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) {
        return CWnd::DefWindowProc(msg, wParam, lParam);
    }

    bool CreateTop(const gui::RECT& rect, gui::DWORD style = gui::WS_POPUP | gui::WS_CAPTION | gui::WS_THICKFRAME,
                   gui::HWND owner = nullptr) {
        return CreateEx(0, "probe", style, rect, owner);
    }

protected:
    gui::LRESULT DefWindowProc(gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) override {
        log.push_back({msg, wParam, lParam});
        if (hook)
            if (auto r = hook(msg, wParam, lParam)) return *r;
        return CWnd::DefWindowProc(msg, wParam, lParam);
    }
};

class KernelTest : public testing::Test {
protected:
    gui::CHeadlessBackend m_backend{{1024, 768}};
    gui::CKernel m_kernel{m_backend};
};

}  // namespace kernel_test
