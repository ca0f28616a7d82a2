/*
 * Switches one static control among five loaded bitmaps by sending it STM_SETIMAGE, so the picture
 * follows the pointer and the enabled state. LoadBitmaps fills the looks and ends in the enabled
 * state; the mouse handlers then pick a look and hand on to CStatic, which sends the click. Each
 * switch goes through Show, which does nothing without a window, so looks loaded before the window
 * exists appear only at the next switch.
 */
#include "ui/ImageButton.h"

using namespace gui;

CImageButton::~CImageButton() {
    // The looks go with their CBitmap members; a deleted handle shows no picture, but the
    // control is told at once so that it never holds one.
    if (IsWindow()) Show(CBitmap());
}

BOOL CImageButton::LoadBitmaps(int32_t normal, int32_t hot, int32_t pressed, int32_t disabled,
                               int32_t highlight) {
    bool ok = normal >= 0 && m_bmpNormal.LoadBitmap(static_cast<unsigned>(normal));
    if (normal < 0) m_bmpNormal.DeleteObject();
    const auto load = [&](CBitmap& look, int32_t id) {
        // Emptied first, so a failed load leaves this look without a picture instead of keeping
        // the old one.
        look.DeleteObject();
        if (id >= 0) {
            if (!look.LoadBitmap(static_cast<unsigned>(id))) ok = false;
        } else if (normal >= 0) {
            look.LoadBitmap(static_cast<unsigned>(normal));  // does not count
        }
    };
    load(m_bmpHot, hot);
    load(m_bmpPressed, pressed);
    load(m_bmpDisabled, disabled);
    load(m_bmpHighlight, highlight);
    SetEnabled(TRUE);
    return ok ? TRUE : FALSE;
}

void CImageButton::SetEnabled(BOOL enabled) {
    m_bEnabled = enabled ? 1 : 0;
    Show(m_bEnabled ? m_bmpNormal : m_bmpDisabled);
}

void CImageButton::ShowNormal() {
    if (m_bEnabled) Show(m_bmpNormal);
}

void CImageButton::ShowHighlight() {
    if (m_bEnabled) Show(m_bmpHighlight);
}

void CImageButton::Show(const CBitmap& look) {
    if (IsWindow()) SendMessage(STM_SETIMAGE, IMAGE_BITMAP, look.GetSafeHandle());
}

void CImageButton::OnLButtonDown(UINT flags, POINT point) {
    if (m_bEnabled) Show(m_bmpPressed);
    CStatic::OnLButtonDown(flags, point);  // the click command, before this returns
}

void CImageButton::OnLButtonUp(UINT flags, POINT point) {
    if (m_bEnabled) Show(m_bmpHot);
    CStatic::OnLButtonUp(flags, point);
}

void CImageButton::OnMouseMove(UINT flags, POINT point) {
    // The parent's handler runs to its end inside this call and may destroy the window, hence the
    // IsWindow checks after it.
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_TIMER, kPointerOnButtonTimer, 0);
    if (m_bEnabled && IsWindow()) Show(m_bmpHot);
    if (IsWindow()) CStatic::OnMouseMove(flags, point);
}
