#pragma once
// Where the main picture puts its parts, in the main window's client coordinates. The
// launcher places its controls at fixed points (the region rows at 575..725 x 167..225,
// their mark buttons at x 555, the scroll buttons at x 746 from y 143 to 235, Start at
// 572, 289, the notice page at 20, 24 sized 500 x 440); the picture frames them.

#include "config/ServerInfo.h"

namespace skin::layout {

inline constexpr RECT kNotice{14, 18, 526, 470};      // the notice board behind the web page
inline constexpr RECT kPanel{543, 124, 783, 354};     // the vault panel holding list and Start
inline constexpr RECT kPanelHeader{562, 130, 740, 150};
inline constexpr RECT kListWell{551, 164, 731, 229};  // behind the rows and their mark buttons
inline constexpr RECT kTrack{746, 160, 766, 218};     // between the scroll buttons
inline constexpr RECT kLogo{536, 22, 790, 110};
// The four crystal lamps at the panel's corners: main-button areas 2 to 5.
inline constexpr RECT kLamps[4] = {
    {548, 129, 558, 139}, {768, 129, 778, 139}, {548, 339, 558, 349}, {768, 339, 778, 349}};
// The window's compact width: what lies right of it is not shown then.
inline constexpr int kCompactWidth = 345;

// The progress dialog's face of `width` x `height` with the caller's bar `bar`: on a
// face with room the bar is centred under the title, the status text and the line of
// figures; else it stays where the caller put it, with the text under it.
struct ProgressFace {
    bool roomy = false;
    RECT bar{};
    RECT status{};
    RECT detail{};  // empty on a face without room for it
};

inline ProgressFace ProgressFaceLayout(int width, int height, RECT bar) {
    ProgressFace face;
    const int barW = bar.right - bar.left < width - 12 ? bar.right - bar.left : width - 12;
    const int barH = bar.bottom - bar.top > 10 ? bar.bottom - bar.top : 10;
    face.roomy = height >= barH + 90;
    if (face.roomy) {
        const int bx = (width - (barW > 0 ? barW : 0)) / 2, by = height - barH - 40;
        face.bar = RECT{bx, by, bx + (barW > 0 ? barW : 0), by + barH};
        face.detail = RECT{14, by - 22, width - 14, by - 6};
        face.status = RECT{14, 44, width - 14, face.detail.top - 2};
    } else {
        face.bar = RECT{bar.left, bar.top, bar.left + (barW > 0 ? barW : 0), bar.top + barH};
        face.status = RECT{face.bar.left, face.bar.bottom + 4, face.bar.right, height - 2};
    }
    return face;
}

}  // namespace skin::layout
