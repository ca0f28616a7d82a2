#pragma once
// Drawing outside WM_PAINT on a window's backing surface, shown when the context is
// released. CWindowDC has its origin at the window's top-left corner and covers the
// non-client area too; CClientDC has it at the client area's and is clipped to it.

#include "platform/gui/Dc.h"
#include "platform/gui/Wnd.h"

namespace gui {

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd) : CWindowDC(wnd, true) {}
    ~CWindowDC() override;

    bool IsValid() const { return GetCairo() != nullptr; }

protected:
    CWindowDC(CWnd* wnd, bool nonClient);

private:
    CWnd* m_wnd;
};

class CClientDC final : public CWindowDC {
public:
    explicit CClientDC(CWnd* wnd) : CWindowDC(wnd, false) {}
};

}  // namespace gui
