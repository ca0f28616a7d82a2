#pragma once
// A dialog built from a template: modal (DoModal runs a nested loop of the same queue
// until EndDialog, then destroys the window once the loop has unwound) or modeless
// (Create; EndDialog then only hides it). Enter and Escape become the OK and Cancel
// commands, and the default WM_CLOSE issues Cancel.

#include "platform/gui/DataExchange.h"
#include "platform/gui/DialogTemplate.h"
#include "platform/gui/Wnd.h"

namespace gui {

class CDialog : public CWnd {
public:
    explicit CDialog(const CDialogTemplate& dialogTemplate, CWnd* parent = nullptr);

    // The EndDialog result; -1 when the window could not be made.
    int DoModal();
    bool Create();
    // Modeless, owned by `parent` (which replaces the one given at construction).
    bool Create(CWnd* parent);
    void EndDialog(int result);
    bool UpdateData(bool save = true);
    bool IsModal() const { return m_bInModalLoop; }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build();

    CDialogTemplate m_template;
    CWnd* m_pParent;
    bool m_bInModalLoop = false;
    bool m_bEnded = false;
    int m_nResult = 0;
};

}  // namespace gui
