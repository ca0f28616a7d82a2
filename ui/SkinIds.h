#pragma once
// Every bitmap the interface loads from the skin library, declared once with the size
// its layout needs (pixels), and the look sets of the main window's picture buttons.
// The launcher places its controls by these sizes; the library draws each bitmap at
// exactly its size; the tests check every entry against the built library.

#include <cstddef>
#include <initializer_list>

namespace skin_ids {

struct SkinBitmap {
    unsigned id;
    int width;
    int height;
    const char* name;  // for test messages and snapshot files
};

// Caption-button strip: one row of 24 cells of 20 x 20, cell = state + 4 x group.
inline constexpr unsigned kCaptionButtons = 2086;
inline constexpr int kCaptionCell = 20;
inline constexpr int kCaptionGroups = 6;  // close, maximise, minimise, toggle narrow, restore, toggle wide
inline constexpr int kCaptionStates = 4;  // normal, pressed, hot, disabled
// The caption band of a skinned dialog.
inline constexpr unsigned kTitle = 2008;

inline constexpr unsigned kStartPressed = 2172;
inline constexpr unsigned kStartDisabled = 2173;
inline constexpr unsigned kStartNormal = 2174;
inline constexpr unsigned kStartHot = 2175;
inline constexpr unsigned kStartHighlight = 2176;
inline constexpr unsigned kRowMarked = 2177;
inline constexpr unsigned kRowUnmarked = 2178;
inline constexpr unsigned kDownOn = 2181;
inline constexpr unsigned kDownOff = 2182;
inline constexpr unsigned kUpOn = 2183;
inline constexpr unsigned kUpOff = 2184;
inline constexpr unsigned kScrollUpPressed = 2185;
inline constexpr unsigned kScrollUpHot = 2186;
inline constexpr unsigned kScrollDownPressed = 2187;
inline constexpr unsigned kScrollDownNormal = 2188;
inline constexpr unsigned kScrollDownHot = 2189;
inline constexpr unsigned kScrollUpNormal = 2190;
// The region list's scroll thumb (DrawImage).
inline constexpr unsigned kScrollThumb = 10;
// The windows' icon: the vault emblem, as the desktop icon shows it.
inline constexpr unsigned kAppIcon = 128;
inline constexpr int kAppIconSize = 64;
// The main window's three backgrounds (DrawMainPic variants 0, 1, 2).
inline constexpr unsigned kMainPicture[3] = {2191, 2192, 2193};

inline constexpr int kMainWidth = 795, kMainHeight = 530;

inline constexpr SkinBitmap kBitmaps[] = {
    {kCaptionButtons, kCaptionCell * kCaptionStates * kCaptionGroups, kCaptionCell, "caption-buttons"},
    {kTitle, kMainWidth, 28, "title"},
    {kStartPressed, 150, 46, "start-pressed"},
    {kStartDisabled, 150, 46, "start-disabled"},
    {kStartNormal, 150, 46, "start-normal"},
    {kStartHot, 150, 46, "start-hot"},
    {kStartHighlight, 150, 46, "start-highlight"},
    {kRowMarked, 14, 14, "row-marked"},
    {kRowUnmarked, 14, 14, "row-unmarked"},
    {kDownOn, 6, 6, "down-on"},
    {kDownOff, 6, 6, "down-off"},
    {kUpOn, 6, 6, "up-on"},
    {kUpOff, 6, 6, "up-off"},
    {kScrollUpPressed, 20, 17, "scroll-up-pressed"},
    {kScrollUpHot, 20, 17, "scroll-up-hot"},
    {kScrollDownPressed, 20, 17, "scroll-down-pressed"},
    {kScrollDownNormal, 20, 17, "scroll-down-normal"},
    {kScrollDownHot, 20, 17, "scroll-down-hot"},
    {kScrollUpNormal, 20, 17, "scroll-up-normal"},
    {kScrollThumb, 20, 6, "scroll-thumb"},
    {kAppIcon, kAppIconSize, kAppIconSize, "app-icon"},
    {kMainPicture[0], kMainWidth, kMainHeight, "main-dawn"},
    {kMainPicture[1], kMainWidth, kMainHeight, "main-day"},
    {kMainPicture[2], kMainWidth, kMainHeight, "main-dusk"},
};

// The entry of `id`, or null.
constexpr const SkinBitmap* Find(unsigned id) {
    for (const SkinBitmap& b : kBitmaps)
        if (b.id == id) return &b;
    return nullptr;
}

// A picture button's looks, in the order the buttons load them; -1 repeats the normal.
struct ButtonLooks {
    const char* name;
    int normal, hot, pressed, disabled, highlight;
};

inline constexpr ButtonLooks kStartLooks{"start", kStartNormal, kStartHot, kStartPressed, kStartDisabled,
                                         kStartHighlight};
inline constexpr ButtonLooks kScrollUpLooks{"scroll-up", kScrollUpNormal, kScrollUpHot, kScrollUpPressed,
                                            kScrollUpNormal, kScrollUpNormal};
inline constexpr ButtonLooks kScrollDownLooks{"scroll-down", kScrollDownNormal, kScrollDownHot,
                                              kScrollDownPressed, kScrollDownNormal, kScrollDownNormal};
inline constexpr ButtonLooks kMarkedLooks{"row-marked", kRowMarked, kRowMarked, kRowMarked, kRowMarked, kRowMarked};
inline constexpr ButtonLooks kUnmarkedLooks{"row-unmarked", kRowUnmarked, kRowUnmarked, kRowUnmarked,
                                            kRowUnmarked, kRowUnmarked};
inline constexpr ButtonLooks kUpOnLooks{"up-on", kUpOn, kUpOn, kUpOn, kUpOn, kUpOn};
inline constexpr ButtonLooks kUpOffLooks{"up-off", kUpOff, kUpOff, kUpOff, kUpOff, kUpOff};
inline constexpr ButtonLooks kDownOnLooks{"down-on", kDownOn, kDownOn, kDownOn, kDownOn, kDownOn};
inline constexpr ButtonLooks kDownOffLooks{"down-off", kDownOff, kDownOff, kDownOff, kDownOff, kDownOff};

inline constexpr const ButtonLooks* kButtons[] = {&kStartLooks,  &kScrollUpLooks, &kScrollDownLooks,
                                                  &kMarkedLooks, &kUnmarkedLooks, &kUpOnLooks,
                                                  &kUpOffLooks,  &kDownOnLooks,   &kDownOffLooks};

constexpr bool Declared(unsigned id) {
    for (const SkinBitmap& b : kBitmaps)
        if (b.id == id) return true;
    return false;
}

// Every look id of every button is in the table (checked where it is compiled).
constexpr bool ButtonsDeclared() {
    for (const ButtonLooks* b : kButtons)
        for (int id : {b->normal, b->hot, b->pressed, b->disabled, b->highlight})
            if (id >= 0 && !Declared(static_cast<unsigned>(id))) return false;
    return true;
}
static_assert(ButtonsDeclared());

}  // namespace skin_ids
