#include "platform/gui/PaintDC.h"

namespace gui {

CPaintDC::CPaintDC(CWnd* wnd) : m_wnd(wnd) {
    if (cairo_t* cr = m_wnd ? m_wnd->BeginPaint(m_ps) : nullptr) Attach(cr);
}

CPaintDC::~CPaintDC() {
    // The context is the kernel's: let go of it before EndPaint destroys it.
    Detach();
    if (m_wnd && m_ps.cr) m_wnd->EndPaint(m_ps);
}

}  // namespace gui
