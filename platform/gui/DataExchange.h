#pragma once
// Data exchange between a dialog and its control objects: DDX_Control binds an object
// to the control with that id, so that the object handles the control's messages.

#include "platform/gui/Wnd.h"

namespace gui {

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id` once; false when there is no such control.
bool DDX_Control(CDataExchange* dx, UINT id, CWnd& control);

}  // namespace gui
