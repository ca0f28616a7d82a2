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

}  // namespace skin::layout
