#pragma once
// The skinned dialog frame under both launcher windows: the skin paints the frame and
// a 28-pixel caption band, the dialog paints up to four caption buttons (close,
// maximise/restore, minimise, size toggle) from a strip of 20 x 20 cells, with hot,
// pressed and disabled looks and the action on release. The sizing borders become
// client area (left, right, bottom) or caption (top), so the window moves by its top
// edge and never resizes by its borders. It also switches between a large (795 x 530)
// and a small (345 x 490) size, and counts the skinned dialogs on screen so that the
// main window stays disabled while another one is shown.

#include <array>
#include <cstdint>
#include <string>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Dc.h"
#include "platform/gui/Dialog.h"

class CSkinDialog : public gui::CDialog {
public:
    enum Button { kClose = 0, kMaximize = 1, kMinimize = 2, kSizeToggle = 3 };
    enum State { kNormal = 0, kPressed = 1, kHot = 2, kDisabled = 3 };
    enum class ButtonEvent { Repaint, Press, Hover, Release, CapturedMove };

    // With the template that g_nSkinDialogTemplate names.
    explicit CSkinDialog(gui::CWnd* parent = nullptr);
    CSkinDialog(const gui::CDialogTemplate& dialogTemplate, gui::CWnd* parent);

    // The window text (the skin paints it as the title) and the caption buttons present
    // (bit i for button i); a mask of 0 paints no frame at all.
    void SetCaption(const std::string& text, uint32_t mask);
    // The lowest present button whose rectangle holds `windowPoint`, else -1.
    int HitTestCaptionButton(gui::POINT windowPoint) const;
    void DrawCaptionButtons(ButtonEvent event, int index);
    // Fewer than two skinned dialogs are counted as shown.
    static gui::BOOL IsSkinDialogAlone();

    virtual void OnSizeModeChanged(gui::BOOL large);
    virtual void OnCaptionButton(int index);
    // Between the large and the small size, by the placement rules of the size toggle.
    void ToggleSize();

    int ButtonState(int i) const { return m_nButtonState[static_cast<size_t>(i)]; }
    const gui::RECT& ButtonRect(int i) const { return m_rcButton[static_cast<size_t>(i)]; }
    bool IsCounted() const { return m_bShown != 0; }
    // The strip cell button `i` shows now (state + 4 x group).
    int ButtonCell(int i) const;

protected:
    gui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnNcPaint() override;
    gui::BOOL OnNcActivate(gui::BOOL active) override;
    void OnNcCalcSize(gui::BOOL calcValidRects, gui::RECT* rect) override;
    gui::LRESULT OnNcHitTest(gui::POINT screen) override;
    void OnNcLButtonDown(gui::UINT hit, gui::POINT screen) override;
    void OnNcMouseMove(gui::UINT hit, gui::POINT screen) override;
    void OnMouseMove(gui::UINT flags, gui::POINT client) override;
    void OnLButtonUp(gui::UINT flags, gui::POINT client) override;
    void OnSysCommand(gui::UINT cmd, gui::LPARAM lParam) override;
    void OnShowWindow(gui::BOOL show, gui::UINT status) override;
    gui::BOOL OnEraseBkgnd(cairo_t* cr) override;

    // A default hit-test code as the skinned frame answers it: side and bottom-corner
    // borders become client area, the bottom border too when `bottomIsClient`, the top
    // edge and its corners caption.
    static gui::LRESULT SkinBorderHit(gui::LRESULT hit, bool bottomIsClient);

    // Client and screen points to window coordinates, as the caption buttons use them.
    gui::POINT ClientToWindowPoint(gui::POINT client) const;
    gui::POINT ScreenToWindowPoint(gui::POINT screen) const;

    gui::RECT m_rcLarge;
    gui::RECT m_rcSmall;
    std::array<int32_t, 4> m_nButtonState{};
    gui::CBitmap m_bmpButtons;
    gui::CBitmap m_bmpTitle;
    int32_t m_bBitmapsReady = 0;
    std::array<gui::RECT, 4> m_rcButton{};
    uint32_t m_nButtonMask = 1;
    int32_t m_bNoFrame = 0;
    int32_t m_nCaptionTrim = 0;
    int32_t m_bShown = 0;
    gui::CDC m_dcButtons;
    int32_t m_nScreenHeight = 0;
    int32_t m_nScreenWidth = 0;
    gui::RECT m_rcWindow;
    int32_t m_nFrameHeight = 0;
    int32_t m_nCaptionHeight = 0;

private:
    void RepaintButton(int index);
    void Reset();
    void Uncount();
};
