#pragma once
// This platform's fixed window metrics, the same in every backend: the non-client
// area, hit testing and dialog layout are computed from them, never asked of the
// desktop.

#include "platform/gui/Geometry.h"

namespace gui {

inline constexpr LONG kCaptionHeight = 24;  // caption band
inline constexpr LONG kSizingFrame = 4;     // sizing border (caption + frame = 28)
inline constexpr LONG kDialogFrame = 3;     // modal-dialog frame without sizing
inline constexpr LONG kThinBorder = 1;      // plain border
// How far along an edge from a corner a sizing-frame point counts as the corner.
inline constexpr LONG kCornerGrip = kCaptionHeight;
inline constexpr LONG kDialogBaseX = 9;  // pixels per 4 horizontal dialog units
inline constexpr LONG kDialogBaseY = 16; // pixels per 8 vertical dialog units

// Double clicks: the second press within this time and this distance of the first.
inline constexpr uint32_t kDoubleClickMs = 500;
inline constexpr LONG kDoubleClickDistance = 2;  // either axis, inclusive

// The colour of non-client area that no handler paints, 0xRRGGBB.
inline constexpr uint32_t kUnpaintedFrameColour = 0x404040;

// Dialog units to pixels, rounded as dialog layout does.
inline constexpr LONG DialogUnitsToPixelsX(LONG du) { return (du * kDialogBaseX + 2) / 4; }
inline constexpr LONG DialogUnitsToPixelsY(LONG du) { return (du * kDialogBaseY + 4) / 8; }

}  // namespace gui
