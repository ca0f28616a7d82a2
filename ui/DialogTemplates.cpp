#include "ui/DialogTemplates.h"

using namespace gui;

namespace {

CDialogTemplate GenericSkinDialog() {
    CDialogTemplate t;
    t.cx = 160;
    t.cy = 100;
    t.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
    return t;
}

// The progress dialog: a pop-up with a modal-dialog frame and no caption, whose whole
// face the skin draws; its OK and Cancel buttons are only there for Enter and Escape.
CDialogTemplate ProgressDialog() {
    CDialogTemplate t;
    t.cx = 160;
    t.cy = 100;
    t.style = WS_POPUP | DS_MODALFRAME;
    t.controls.push_back(CDialogControl{IDOK, ControlKind::Button, 0, 0, 1, 1, 0, false, "OK"});
    t.controls.push_back(CDialogControl{IDCANCEL, ControlKind::Button, 0, 0, 1, 1, 0, false, "Cancel"});
    return t;
}

}  // namespace

const CDialogTemplate& DialogTemplateById(int32_t id) {
    static const CDialogTemplate generic = GenericSkinDialog();
    static const CDialogTemplate progress = ProgressDialog();
    return id == kProgressTemplate ? progress : generic;
}
