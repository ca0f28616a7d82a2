#pragma once
// The static control as an object: a light child window whose behaviour (picture
// sizing, SS_NOTIFY click and double-click notifications) is the kernel's default
// processing, so that it stays with the control whichever object is bound to it.

#include "platform/gui/Wnd.h"

namespace gui {

class CStatic : public CWnd {
public:
    bool Create(const std::string& text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateEx(0, text, style | WS_CHILD, rect, parent ? parent->m_hWnd : nullptr, id,
                        WindowKind::Static);
    }
    // Shows `bitmap` (sized to it with SS_BITMAP); returns the previous one.
    LPARAM SetBitmap(LPARAM bitmap) { return SendMessage(STM_SETIMAGE, IMAGE_BITMAP, bitmap); }
    LPARAM GetBitmap() { return SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0); }
};

}  // namespace gui
