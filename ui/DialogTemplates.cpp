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

// The main window: its pictures are placed by the window itself at start-up; the spare
// statics keep their template places; the notice page's native child starts hidden.
CDialogTemplate MainWindow() {
    CDialogTemplate t;
    t.cx = 150;
    t.cy = 229;
    t.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
    for (UINT id : {1083u, 1091u, 1100u, 1087u, 1088u, 1089u, 1093u, 1094u, 1092u, 1095u, 1096u, 1097u, 1098u})
        t.controls.push_back(CDialogControl{id, ControlKind::Static, 0, 0, 1, 1, SS_BITMAP | SS_NOTIFY, true, ""});
    const LONG spare[3][2] = {{27, 29}, {22, 54}, {34, 76}};
    for (UINT i = 0; i < 3; ++i)
        t.controls.push_back(
            CDialogControl{1084 + i, ControlKind::Static, spare[i][0], spare[i][1], 1, 1, SS_BITMAP | SS_NOTIFY, true, ""});
    t.controls.push_back(CDialogControl{1026, ControlKind::NativeChild, 171, 57, 150, 75, 0, false, ""});
    t.controls.push_back(CDialogControl{IDOK, ControlKind::Button, 0, 0, 1, 1, 0, false, "OK"});
    return t;
}

}  // namespace

const CDialogTemplate& DialogTemplateById(int32_t id) {
    static const CDialogTemplate generic = GenericSkinDialog();
    static const CDialogTemplate progress = ProgressDialog();
    static const CDialogTemplate main = MainWindow();
    if (id == kProgressTemplate) return progress;
    if (id == kMainTemplate) return main;
    return generic;
}
