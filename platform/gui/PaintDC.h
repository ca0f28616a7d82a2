#pragma once
// The device context of a WM_PAINT handler: BeginPaint on construction (clipped to
// the update region), EndPaint on destruction.

#include "platform/gui/Dc.h"
#include "platform/gui/Wnd.h"

namespace gui {

class CPaintDC final : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    const PAINTSTRUCT& PaintStruct() const { return m_ps; }
    bool IsValid() const { return GetCairo() != nullptr; }

private:
    CWnd* m_wnd;
    PAINTSTRUCT m_ps{};
};

}  // namespace gui
