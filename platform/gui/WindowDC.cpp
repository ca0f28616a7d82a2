/*
 * Borrows a window's cairo context for the object's lifetime; without one, nothing is released.
 */
#include "platform/gui/WindowDC.h"

namespace gui {

CWindowDC::CWindowDC(CWnd* wnd, bool nonClient) : m_wnd(wnd) {
    if (cairo_t* cr = m_wnd ? m_wnd->GetDrawContext(nonClient) : nullptr) Attach(cr);
}

CWindowDC::~CWindowDC() {
    if (cairo_t* cr = Detach()) m_wnd->ReleaseDrawContext(cr);
}

}  // namespace gui
