#pragma once
// A dialog's layout as code: the size of its client area and its controls' places in
// dialog units (9 x 16 pixels per 4 x 8 units here), with ids, kinds, styles and
// whether each starts visible.

#include <string>
#include <vector>

#include "platform/gui/MessageIds.h"

namespace gui {

enum class ControlKind { Static, Button, NativeChild, Generic };

struct CDialogControl {
    UINT id = 0;
    ControlKind kind = ControlKind::Static;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // dialog units, in the client area
    DWORD style = 0;                     // without WS_CHILD and WS_VISIBLE
    bool visible = true;
    std::string text;
};

struct CDialogTemplate {
    LONG x = 0, y = 0;    // dialog units on the screen
    LONG cx = 0, cy = 0;  // client area, dialog units
    DWORD style = WS_POPUP | WS_CAPTION;
    std::string caption;
    std::vector<CDialogControl> controls;
};

}  // namespace gui
