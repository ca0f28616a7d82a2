#pragma once
// A picture button of the main window: a notifying static picture control with five
// looks from the skin's bitmaps, switched as the pointer moves over, presses and
// releases it. Its click is the static control's own: a command to the parent on the
// press. Every pointer move over it also tells the parent, synchronously, with the
// timer message of id 14 (no timer makes it), that the pointer rests on a button.

#include <cstdint>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Static.h"

inline constexpr gui::UINT_PTR kPointerOnButtonTimer = 14;

class CImageButton : public gui::CStatic {
public:
    CImageButton() = default;
    ~CImageButton() override;

    // The looks by bitmap id; a negative id (other than the normal one's) takes the normal
    // look's bitmap. Then the enabled state. TRUE when the normal look and every look
    // with an id of its own loaded.
    gui::BOOL LoadBitmaps(int32_t normal, int32_t hot, int32_t pressed, int32_t disabled, int32_t highlight);
    // The state and its look (normal or disabled). The control itself stays enabled, so
    // a disabled button still sends its click.
    void SetEnabled(gui::BOOL enabled);
    void ShowNormal();     // enabled state only
    void ShowHighlight();  // enabled state only

    bool IsEnabledState() const { return m_bEnabled != 0; }
    // The handles of the looks, for whoever checks which one is shown.
    gui::LPARAM NormalLook() const { return m_bmpNormal.GetSafeHandle(); }
    gui::LPARAM HotLook() const { return m_bmpHot.GetSafeHandle(); }
    gui::LPARAM PressedLook() const { return m_bmpPressed.GetSafeHandle(); }
    gui::LPARAM DisabledLook() const { return m_bmpDisabled.GetSafeHandle(); }
    gui::LPARAM HighlightLook() const { return m_bmpHighlight.GetSafeHandle(); }

protected:
    void OnLButtonDown(gui::UINT flags, gui::POINT point) override;
    void OnLButtonUp(gui::UINT flags, gui::POINT point) override;
    void OnMouseMove(gui::UINT flags, gui::POINT point) override;

private:
    void Show(const gui::CBitmap& look);

    gui::CBitmap m_bmpNormal;
    gui::CBitmap m_bmpHot;
    gui::CBitmap m_bmpPressed;
    gui::CBitmap m_bmpDisabled;
    gui::CBitmap m_bmpHighlight;
    uint8_t m_bEnabled = 0;
};
