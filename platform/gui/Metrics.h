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

// GetSystemMetrics indices the dialogs read.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;

// The fixed metrics above, and the primary screen's size from the running kernel's
// backend (0 without a kernel); 0 for an index not listed.
int GetSystemMetrics(int index);

}  // namespace gui
