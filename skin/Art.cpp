#include "skin/Art.h"

#include <algorithm>
#include <cmath>

#include "skin/Paint.h"
#include "ui/SkinIds.h"

namespace skin {

using namespace palette;

// Moving the origin up by yOffset brings that row of the band to y 0. With yOffset 4, a caption
// cell starts at band row 4, so its background continues the caption around it.
void DrawCaptionBand(cairo_t* cr, double width, double yOffset) {
    CCairoState state(cr);
    cairo_translate(cr, 0, -yOffset);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, width, kCaptionHeight);
    SetVerticalGradient(cr, 0, kCaptionHeight, kSteelTop, kSteelBottom);
    cairo_fill(cr);
    // A soft sheen across the upper half, a lit top edge and a brass seam at the bottom.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 1, 0, 13);
    AddStop(sheen, 0, 0xFFFFFF, 0.10);
    AddStop(sheen, 1, 0xFFFFFF, 0.0);
    cairo_rectangle(cr, 0, 1, width, 12);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    // The context holds its own reference to a pattern set as source, so this one can be dropped
    // at once; without the call the pattern would leak.
    cairo_pattern_destroy(sheen);
    // The lit edge, the seam and the shadow are strips one pixel high on rows 0, 26 and 27 of the
    // 28. They come after the gradient because they lie on top of it. No new path is needed
    // between them, since cairo_fill clears the path.
    cairo_rectangle(cr, 0, 0, width, 1);
    SetColor(cr, 0x8FA6D6, 0.55);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kCaptionHeight - 2, width, 1);
    SetColor(cr, kBrass, 0.9);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kCaptionHeight - 1, width, 1);
    SetColor(cr, kShadow);
    cairo_fill(cr);
}

// The emblem is designed on a 20 x 20 grid and scaled to `size`, so the line width scales with it:
// at size 40 the arch is 3.2 pixels thick instead of 1.6.
void DrawEmblem(cairo_t* cr, double x, double y, double size) {
    CCairoState state(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, size / 20.0, size / 20.0);
    // A brass ring holding a vault arch over a sky-blue keystone.
    cairo_new_path(cr);
    cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
    cairo_pattern_t* ring = cairo_pattern_create_linear(0, 1, 0, 19);
    AddStop(ring, 0, kBrassLight);
    AddStop(ring, 1, kBrassDark);
    cairo_set_source(cr, ring);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);
    // The smaller disc covers the middle of the brass one, which leaves a ring 9 - 7.2 = 1.8 units
    // wide.
    cairo_arc(cr, 10, 10, 7.2, 0, 2 * M_PI);
    SetVerticalGradient(cr, 3, 17, 0x1E3358, 0x0E1628);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 5, 15);
    cairo_line_to(cr, 5, 10);
    // With y pointing down, the angles from pi to 2 pi run over the top. The arc begins at 5, 10,
    // just where the left post ended, and ends at 15, 10, where the right post goes down.
    cairo_arc(cr, 10, 10, 5, M_PI, 2 * M_PI);
    cairo_line_to(cr, 15, 15);
    cairo_set_line_width(cr, 1.6);
    SetColor(cr, kBrass);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 10, 6.5);
    cairo_line_to(cr, 12.5, 10);
    cairo_line_to(cr, 10, 13.5);
    cairo_line_to(cr, 7.5, 10);
    cairo_close_path(cr);
    SetColor(cr, kSky);
    cairo_fill(cr);
}

namespace {

// Caption-button glyphs, centred in a 20 x 20 cell; `narrow` toggles point outwards.
void DrawGlyph(cairo_t* cr, int group) {
    // No colour is set here: the glyph takes the source that DrawCaptionCell chose for the state
    // just before the call.
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    switch (group) {
    case 0:  // close
        cairo_move_to(cr, 6.5, 6.5);
        cairo_line_to(cr, 13.5, 13.5);
        cairo_move_to(cr, 13.5, 6.5);
        cairo_line_to(cr, 6.5, 13.5);
        cairo_stroke(cr);
        break;
    case 1:  // maximise
        cairo_set_line_width(cr, 1.2);
        cairo_rectangle(cr, 6.5, 6.5, 7, 7);
        cairo_stroke(cr);
        cairo_rectangle(cr, 6, 6, 8, 2);
        cairo_fill(cr);
        break;
    case 2:  // minimise
        cairo_rectangle(cr, 6, 12, 8, 2);
        cairo_fill(cr);
        break;
    case 3:    // size toggle while narrow: grow
    case 5: {  // size toggle while wide: shrink
        const bool grow = group == 3;
        // Both arrows lie on the diagonal, and the second is the first mirrored through the centre
        // as 20 - a. Growing puts the tips at 6 and 14 with tails at 9.5 and 10.5; shrinking puts
        // the tips at 8.5 and 11.5 with tails at 4.5 and 15.5.
        const double a = grow ? 6 : 8.5, b = grow ? 9.5 : 4.5;  // arrow tip and tail corners
        cairo_move_to(cr, a, a);
        cairo_line_to(cr, b, b);
        cairo_move_to(cr, 20 - a, 20 - a);
        cairo_line_to(cr, 20 - b, 20 - b);
        cairo_stroke(cr);
        for (int corner = 0; corner < 2; ++corner) {
            // The sign s makes each arrowhead spread back towards its own tail. When growing, the
            // tip at 6 spreads to 9.5 and the tip at 14 to 10.5; when shrinking, the tip at 8.5
            // spreads to 5 and the one at 11.5 to 15.
            const double tip = corner == 0 ? a : 20 - a, s = (corner == 0) == grow ? 1 : -1;
            cairo_move_to(cr, tip, tip);
            cairo_line_to(cr, tip + 3.5 * s, tip);
            cairo_line_to(cr, tip, tip + 3.5 * s);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        break;
    }
    case 4:  // restore
        cairo_set_line_width(cr, 1.2);
        cairo_rectangle(cr, 8.5, 5.5, 6, 6);
        cairo_stroke(cr);
        cairo_rectangle(cr, 5.5, 8.5, 6, 6);
        cairo_stroke(cr);
        break;
    }
}

}  // namespace

// Layers the caption band, the button face, its rim, the highlight and last the glyph. The band is
// 28 high and starts 4 above the cell, so it spills over the 20 x 20 cell on both sides and the
// caller has to clip, as DrawBitmap does.
void DrawCaptionCell(cairo_t* cr, int group, int state) {
    CCairoState save(cr);
    // Opaque: the dialog copies cells as they are, so their corners show the band.
    DrawCaptionBand(cr, 20, kCaptionButtonTop);
    const bool close = group == 0;
    cairo_new_path(cr);
    RoundedRect(cr, 1.5, 1.5, 17, 17, 4);
    // Each case fills the face but keeps its path, then leaves the rim colour as the source; the
    // one stroke after the switch draws the rim for all of them.
    switch (state) {
    case 0:  // normal
        SetVerticalGradient(cr, 2, 18, 0x41557E, 0x222E49);
        cairo_fill_preserve(cr);
        SetColor(cr, kSteelLine, 0.9);
        break;
    case 1:  // pressed: sunk, lit from below, brass rim
        SetVerticalGradient(cr, 2, 18, close ? 0x5A1414 : 0x101829, close ? 0x8E2A2A : 0x2A3A5E);
        cairo_fill_preserve(cr);
        SetColor(cr, kBrass);
        break;
    case 2:  // hot: lit glass, red for close
        SetVerticalGradient(cr, 2, 18, close ? 0xE0605A : 0x6FA8E8, close ? 0x8A1E1E : 0x2A5498);
        cairo_fill_preserve(cr);
        SetColor(cr, close ? 0xFFC0B0 : 0xCBEBFF);
        break;
    default:  // disabled: flat and dim
        SetColor(cr, 0x262D3E);
        cairo_fill_preserve(cr);
        SetColor(cr, 0x3C4558);
        break;
    }
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (state == 0 || state == 2) {  // glass highlight on the upper half
        RoundedRect(cr, 3, 2.5, 14, 6, 3);
        SetColor(cr, 0xFFFFFF, state == 2 ? 0.28 : 0.14);
        cairo_fill(cr);
    }
    // The face is already drawn, so this shift moves the glyph alone and makes it look pushed in.
    if (state == 1) cairo_translate(cr, 0.8, 0.8);
    SetColor(cr, state == 3 ? 0x59627A : state == 2 ? 0xFFFFFF : state == 1 ? 0xFFE7A8 : 0xDCE6F7);
    DrawGlyph(cr, group);
}

// Draws Start on a 150 x 46 bitmap. The switch only picks colours and the strength of the glow,
// starting from the normal look, so a case names just what differs; the drawing below is shared.
void DrawStartButton(cairo_t* cr, PangoContext* ctx, Look look) {
    CCairoState save(cr);
    const double w = 150, h = 46;
    uint32_t rimTop = kBrassLight, rimBottom = kBrassDark, faceTop = 0x3F83D0, faceBottom = 0x173E7A;
    uint32_t text = 0xFFFFFF, glow = kSky;
    double glowAlpha = 0;
    switch (look) {
    case Look::Normal:
        break;
    case Look::Hot:
        faceTop = 0x6CB4F6, faceBottom = 0x2A62B0, glowAlpha = 0.55;
        break;
    case Look::Pressed:
        faceTop = 0x10284F, faceBottom = 0x2C5C9E, rimTop = kBrassDark, rimBottom = kBrass;
        text = 0xD6E8FF;
        break;
    case Look::Disabled:
        rimTop = 0x7A808C, rimBottom = 0x3D424C, faceTop = 0x4A5160, faceBottom = 0x2C313C;
        text = 0x8E95A5;
        break;
    case Look::Highlight:
        faceTop = 0xFFE08A, faceBottom = 0xD88A22, text = 0x3A2108, glow = 0xFFF3C4, glowAlpha = 0.8;
        break;
    }
    // Outer glow for the lit looks, inside the bitmap's margin.
    if (glowAlpha > 0) {
        // Three translucent layers overlap, so the glow grows denser towards the rim. The widest,
        // i = 3, starts at 0, 0 and fills the bitmap exactly at 150 x 46; the narrowest, i = 1,
        // starts at 2, 2 and is 146 x 42.
        for (int i = 3; i >= 1; --i) {
            cairo_new_path(cr);
            RoundedRect(cr, 3 - i, 3 - i, w - 6 + 2 * i, h - 6 + 2 * i, 10 + i);
            SetColor(cr, glow, glowAlpha * 0.22);
            cairo_fill(cr);
        }
    }
    // Brass rim, then the glass face inside it.
    cairo_new_path(cr);
    RoundedRect(cr, 3, 3, w - 6, h - 6, 10);
    SetVerticalGradient(cr, 3, h - 3, rimTop, rimBottom);
    cairo_fill(cr);
    cairo_new_path(cr);
    // The face is inset 2.5 further than the rim's shape, and what stays uncovered is the visible
    // brass edge.
    RoundedRect(cr, 5.5, 5.5, w - 11, h - 11, 8);
    SetVerticalGradient(cr, 6, h - 6, faceTop, faceBottom);
    cairo_fill_preserve(cr);
    SetColor(cr, kShadow, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (look != Look::Pressed && look != Look::Disabled) {
        cairo_new_path(cr);
        // The gloss covers the upper half of the face: (46 - 14) / 2 = 16 pixels from y 7 to 23,
        // with its gradient over the same span.
        RoundedRect(cr, 8, 7, w - 16, (h - 14) / 2.0, 6);
        cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 7, 0, 7 + (h - 14) / 2.0);
        AddStop(gloss, 0, 0xFFFFFF, 0.42);
        AddStop(gloss, 1, 0xFFFFFF, 0.06);
        cairo_set_source(cr, gloss);
        cairo_fill(cr);
        cairo_pattern_destroy(gloss);
    } else if (look == Look::Pressed) {  // inner shadow along the top edge
        cairo_new_path(cr);
        RoundedRect(cr, 6, 6, w - 12, 8, 7);
        SetColor(cr, 0x000000, 0.35);
        cairo_fill(cr);
    }
    TextStyle style;
    style.px = 17;
    style.weight = PANGO_WEIGHT_BOLD;
    style.rgb = text;
    style.align = Align::Center;
    // The highlight look has dark text on a gold face and the disabled look is flat, so these two
    // go without the text shadow.
    style.shadow = look != Look::Disabled && look != Look::Highlight;
    style.spacing = 3;
    const int shift = look == Look::Pressed ? 1 : 0;
    // The text box runs from 6, 6 to 144, 40, so its centre is 75, 23, the middle of the bitmap.
    // Pressed moves it one pixel right and down.
    DrawText(cr, ctx, "START", RECT{6 + shift, 6 + shift, 144 + shift, 40 + shift}, style);
}

// Draws a 20 x 17 button with an arrow. Only Hot and Pressed have colours of their own here; any
// other look is drawn as Normal.
void DrawScrollButton(cairo_t* cr, bool up, Look look) {
    CCairoState save(cr);
    const double w = 20, h = 17;
    cairo_new_path(cr);
    // The half-pixel inset centres the one-pixel outline inside the outermost pixels, so at scale
    // 1 it stays sharp and is not cut off at the bitmap's edge.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    if (look == Look::Pressed)
        SetVerticalGradient(cr, 0, h, 0x101829, 0x2A3A5E);
    else if (look == Look::Hot)
        SetVerticalGradient(cr, 0, h, 0x6FA8E8, 0x2A5498);
    else
        SetVerticalGradient(cr, 0, h, 0x41557E, 0x222E49);
    cairo_fill_preserve(cr);
    SetColor(cr, look == Look::Pressed ? kBrass : look == Look::Hot ? 0xCBEBFF : kSteelLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double d = look == Look::Pressed ? 0.7 : 0;
    cairo_new_path(cr);
    if (up) {
        cairo_move_to(cr, 10 + d, 4.5 + d);
        cairo_line_to(cr, 15 + d, 11 + d);
        cairo_line_to(cr, 5 + d, 11 + d);
    } else {
        // The down arrow is the up arrow mirrored in the height of 17: 17 - 4.5 = 12.5 for the tip
        // and 17 - 11 = 6 for the base.
        cairo_move_to(cr, 10 + d, 12.5 + d);
        cairo_line_to(cr, 15 + d, 6 + d);
        cairo_line_to(cr, 5 + d, 6 + d);
    }
    cairo_close_path(cr);
    SetColor(cr, look == Look::Hot ? 0xFFFFFF : look == Look::Pressed ? kBrassLight : 0xDCE6F7);
    cairo_fill(cr);
}

void DrawMarkButton(cairo_t* cr, bool marked) {
    CCairoState save(cr);
    // A brass socket; marked, it holds a glowing sky crystal.
    cairo_new_path(cr);
    cairo_arc(cr, 7, 7, 6.3, 0, 2 * M_PI);
    SetVerticalGradient(cr, 0, 14, kBrassLight, kBrassDark);
    cairo_fill(cr);
    // This path is filled in either branch below. At radius 4.6 inside the disc of 6.3, it leaves
    // a brass ring 1.7 wide.
    cairo_arc(cr, 7, 7, 4.6, 0, 2 * M_PI);
    if (marked) {
        // The gradient's inner circle sits up and left of the centre, which puts the bright spot
        // there and makes the flat disc look round.
        cairo_pattern_t* gem = cairo_pattern_create_radial(5.8, 5.6, 0.5, 7, 7, 4.8);
        AddStop(gem, 0, 0xFFFFFF);
        AddStop(gem, 0.35, 0xA8E0FF);
        AddStop(gem, 1, kSkyDeep);
        cairo_set_source(cr, gem);
        cairo_fill(cr);
        cairo_pattern_destroy(gem);
    } else {
        SetVerticalGradient(cr, 2, 12, 0x070B14, 0x26324C);
        cairo_fill(cr);
    }
}

// Draws a triangle in a 6 x 6 box. Off is a dim, slightly translucent colour rather than nothing,
// so the place of the mark can still be seen.
void DrawIndicator(cairo_t* cr, bool up, bool on) {
    CCairoState save(cr);
    cairo_new_path(cr);
    if (up) {
        cairo_move_to(cr, 3, 0.5);
        cairo_line_to(cr, 6, 5.5);
        cairo_line_to(cr, 0, 5.5);
    } else {
        cairo_move_to(cr, 3, 5.5);
        cairo_line_to(cr, 6, 0.5);
        cairo_line_to(cr, 0, 0.5);
    }
    cairo_close_path(cr);
    SetColor(cr, on ? 0xA8E0FF : 0x3E475C, on ? 1.0 : 0.9);
    cairo_fill(cr);
}

void DrawScrollThumb(cairo_t* cr) {
    CCairoState save(cr);
    cairo_new_path(cr);
    // The corner radius is half the height of 5, so both ends are full half circles.
    RoundedRect(cr, 2.5, 0.5, 15, 5, 2.5);
    SetVerticalGradient(cr, 0, 6, kBrassLight, kBrassDark);
    cairo_fill_preserve(cr);
    SetColor(cr, 0x3A2A0C, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void DrawLamp(cairo_t* cr, double x, double y, double w, double h, bool hot) {
    CCairoState save(cr);
    // The smaller side sets the radius, so the lamp stays round and centred in a box that is not
    // square. A 10 x 10 box gives r = 5 and a gem of radius 3.1; `hot` changes only the gem's
    // colours.
    const double cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) / 2;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    SetVerticalGradient(cr, y, y + h, kBrassLight, kBrassDark);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.62, 0, 2 * M_PI);
    cairo_pattern_t* gem = cairo_pattern_create_radial(cx - r * 0.2, cy - r * 0.2, 0.2, cx, cy, r * 0.62);
    AddStop(gem, 0, 0xFFFFFF);
    AddStop(gem, 0.5, hot ? 0xBFF0FF : 0x7FC8FF);
    AddStop(gem, 1, hot ? 0x4A9BEA : kSkyDeep);
    cairo_set_source(cr, gem);
    cairo_fill(cr);
    cairo_pattern_destroy(gem);
}

bool DrawBitmap(cairo_t* cr, PangoContext* ctx, unsigned id) {
    namespace ids = skin_ids;
    const ids::SkinBitmap* entry = ids::Find(id);
    if (!entry) return false;
    switch (id) {
    case ids::kCaptionButtons:
        for (int cell = 0; cell < ids::kCaptionGroups * ids::kCaptionStates; ++cell) {
            CCairoState state(cr);
            cairo_translate(cr, cell * ids::kCaptionCell, 0);
            cairo_rectangle(cr, 0, 0, ids::kCaptionCell, ids::kCaptionCell);
            cairo_clip(cr);
            DrawCaptionCell(cr, cell / ids::kCaptionStates, cell % ids::kCaptionStates);
        }
        return true;
    case ids::kTitle:
        DrawCaptionBand(cr, entry->width);
        DrawEmblem(cr, 6, 4, 20);
        return true;
    case ids::kStartNormal: DrawStartButton(cr, ctx, Look::Normal); return true;
    case ids::kStartHot: DrawStartButton(cr, ctx, Look::Hot); return true;
    case ids::kStartPressed: DrawStartButton(cr, ctx, Look::Pressed); return true;
    case ids::kStartDisabled: DrawStartButton(cr, ctx, Look::Disabled); return true;
    case ids::kStartHighlight: DrawStartButton(cr, ctx, Look::Highlight); return true;
    case ids::kRowMarked: DrawMarkButton(cr, true); return true;
    case ids::kRowUnmarked: DrawMarkButton(cr, false); return true;
    case ids::kUpOn: DrawIndicator(cr, true, true); return true;
    case ids::kUpOff: DrawIndicator(cr, true, false); return true;
    case ids::kDownOn: DrawIndicator(cr, false, true); return true;
    case ids::kDownOff: DrawIndicator(cr, false, false); return true;
    case ids::kScrollUpNormal: DrawScrollButton(cr, true, Look::Normal); return true;
    case ids::kScrollUpHot: DrawScrollButton(cr, true, Look::Hot); return true;
    case ids::kScrollUpPressed: DrawScrollButton(cr, true, Look::Pressed); return true;
    case ids::kScrollDownNormal: DrawScrollButton(cr, false, Look::Normal); return true;
    case ids::kScrollDownHot: DrawScrollButton(cr, false, Look::Hot); return true;
    case ids::kScrollDownPressed: DrawScrollButton(cr, false, Look::Pressed); return true;
    case ids::kScrollThumb: DrawScrollThumb(cr); return true;
    case ids::kAppIcon: DrawEmblem(cr, 0, 0, ids::kAppIconSize); return true;
    default:
        for (int variant = 0; variant < 3; ++variant)
            if (id == ids::kMainPicture[variant]) {
                DrawMainPicture(cr, ctx, variant, entry->width, entry->height);
                return true;
            }
        return false;
    }
}

}  // namespace skin
