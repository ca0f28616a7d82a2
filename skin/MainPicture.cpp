// The main window's three backgrounds: one scene of a vault floating over a sea of
// clouds at dawn, by day and at dusk, framing the notice board and the region panel.
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>

#include "skin/Art.h"
#include "skin/Layout.h"
#include "skin/Paint.h"

namespace skin {

using namespace palette;

namespace {

// The colours and the light of one time of day. The position and radius of the sun are in picture
// pixels, not shares of the size, so they do not follow a change of width or height.
struct Sky {
    uint32_t top, middle, horizon;
    uint32_t cloudLight, cloudShadow;
    double sunX, sunY, sunRadius;
    uint32_t sun;
    bool stars;
};

// Indexed by the variant, so the order is fixed: DrawSky cuts the crescent for index 2. The region
// panel ends at y 354; the dawn sun spans 368 to 448 and the moon starts at 359, so both discs
// stay below it.
const Sky kSkies[3] = {
    // The sun and the moon stand where the notice board leaves the sky open.
    {0x27366A, 0xC97E86, 0xF8D9A0, 0xFFF1E0, 0xB87C8A, 600, 408, 40, 0xFFE2A0, false},  // dawn: rising
    {0x1A5AA8, 0x58A6E4, 0xD4ECFB, 0xFFFFFF, 0x9DB8D8, 786, 6, 30, 0xFFFBE6, false},    // day: high
    {0x080C26, 0x2A2960, 0x7A4F7E, 0xD9CBE8, 0x4A3D6E, 596, 376, 17, 0xF2F0FF, true},   // dusk: a crescent
};

// Deterministic pseudo-random numbers, so each picture is the same on every run.
class CRandom {
public:
    explicit CRandom(uint32_t seed) : m_state(seed) {}
    double Next() {
        // The step relies on unsigned arithmetic wrapping at 2^32, so the state has to remain a
        // 32-bit unsigned type.
        m_state = m_state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator, and divides the other
        // 24 by 2^24 = 16777216. The result is at least 0 and always below 1.
        return (m_state >> 8) / 16777216.0;
    }

private:
    uint32_t m_state;
};

// One soft ball of cloud. The gradient starts in a small circle up and left of the centre, as if
// lit from there, and its last stop has alpha 0, so overlapping puffs melt together without
// visible edges.
void Puff(cairo_t* cr, double x, double y, double r, const Sky& sky, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.45, r * 0.1, x, y, r);
    AddStop(p, 0, sky.cloudLight, alpha);
    AddStop(p, 0.6, sky.cloudLight, alpha * 0.92);
    AddStop(p, 1, sky.cloudShadow, alpha * 0.0);
    cairo_set_source(cr, p);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A cloud: a row of puffs over a flat, shaded base.
void Cloud(cairo_t* cr, CRandom& rnd, double x, double y, double width, double size, const Sky& sky, double alpha) {
    // Wider clouds get more puffs, and the count is at least 4 for positive sizes. For width 110
    // and size 22, 110 / 19.8 is cut to 5, which makes 9 puffs.
    const int puffs = 4 + static_cast<int>(width / (size * 0.9));
    for (int i = 0; i < puffs; ++i) {
        const double t = puffs == 1 ? 0.5 : static_cast<double>(i) / (puffs - 1);
        const double px = x + t * width;
        // The sine is 0 at both ends and 1 in the middle, which gives the cloud its rounded back:
        // middle puffs are larger and sit up to half of `size` higher.
        const double hump = std::sin(t * M_PI);
        // The random factor lies between 0.8 and 1.2. For size 22, an end puff has a radius of
        // about 12.1 before it and the tallest middle one 24.2.
        const double r = size * (0.55 + 0.55 * hump) * (0.8 + 0.4 * rnd.Next());
        Puff(cr, px, y - hump * size * 0.5, r, sky, alpha);
    }
    cairo_pattern_t* base = cairo_pattern_create_linear(0, y - size * 0.2, 0, y + size * 0.7);
    AddStop(base, 0, sky.cloudShadow, 0);
    AddStop(base, 1, sky.cloudShadow, alpha * 0.35);
    cairo_set_source(cr, base);
    cairo_new_path(cr);
    // The base is 0.8 of `size` high with corners of half that, so its ends are round. The shade
    // starts at alpha 0 along its top edge, so no line shows where it begins under the puffs.
    RoundedRect(cr, x - size * 0.3, y - size * 0.2, width + size * 0.6, size * 0.8, size * 0.4);
    cairo_fill(cr);
    cairo_pattern_destroy(base);
}

// Paints from far to near: the gradient, the stars, the halo, the disc and the high clouds.
// cairo_paint covers all that the clip allows, so the clip set by DrawMainPicture is what keeps it
// within the picture.
void DrawSky(cairo_t* cr, const Sky& sky, int variant, int width, int height) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
    AddStop(p, 0, sky.top);
    AddStop(p, 0.55, sky.middle);
    AddStop(p, 0.85, sky.horizon);
    // The horizon colour is set twice, so it stays even over the lowest 15 percent of the picture.
    AddStop(p, 1, sky.horizon);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);

    // One generator serves both the stars and the high clouds. Each star takes four numbers from
    // it, so changing the number of stars also moves the clouds at dusk.
    CRandom rnd(17u + static_cast<uint32_t>(variant));
    if (sky.stars) {
        for (int i = 0; i < 140; ++i) {
            const double x = rnd.Next() * width, y = rnd.Next() * height * 0.55, r = 0.4 + rnd.Next() * 0.9;
            // Stars fill the upper 55 percent of the height. The random part of their alpha
            // shrinks to nothing at the lower limit, so stars near the horizon keep only the 0.35
            // while high ones reach up to 0.95.
            SetColor(cr, 0xFFFFFF, 0.35 + 0.6 * rnd.Next() * (1 - y / (height * 0.55)));
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    // The sun or the moon with its halo.
    cairo_pattern_t* halo = cairo_pattern_create_radial(sky.sunX, sky.sunY, sky.sunRadius * 0.6, sky.sunX, sky.sunY,
                                                        sky.sunRadius * 4);
    AddStop(halo, 0, sky.sun, 0.55);
    // Alpha 0 at four times the radius, 160 pixels for the dawn sun, leaves the rest of the sky
    // unchanged even though the halo is painted over everything.
    AddStop(halo, 1, sky.sun, 0);
    cairo_set_source(cr, halo);
    cairo_paint(cr);
    cairo_pattern_destroy(halo);
    // The disc; at dusk a second disc cuts it to a crescent, showing the sky behind.
    cairo_push_group(cr);
    SetColor(cr, sky.sun);
    cairo_new_path(cr);
    cairo_arc(cr, sky.sunX, sky.sunY, sky.sunRadius, 0, 2 * M_PI);
    cairo_fill(cr);
    if (variant == 2) {
        // This operator erases what is already drawn where the new disc falls. It works on the
        // group alone; without the group it would cut a hole in the sky.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        SetColor(cr, 0x000000);
        cairo_new_path(cr);
        // For the moon's radius of 17, the cutting disc lies 10.2 right and 5.1 up with radius
        // 13.94, so the lit crescent remains at the lower left.
        cairo_arc(cr, sky.sunX + sky.sunRadius * 0.6, sky.sunY - sky.sunRadius * 0.3, sky.sunRadius * 0.82, 0,
                  2 * M_PI);
        cairo_fill(cr);
    }
    // Ending the group also restores the state saved when it began, so the erasing operator is
    // gone before the disc is painted on the sky.
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);

    // High, thin clouds, then the sea of clouds below.
    for (int i = 0; i < 5; ++i)
        Cloud(cr, rnd, rnd.Next() * width - 40, 60 + rnd.Next() * 180, 90 + rnd.Next() * 120, 14 + rnd.Next() * 8,
              sky, 0.45);
}

// The vault: a floating rock crowned by a domed hall of stone and brass.
void DrawVault(cairo_t* cr, double cx, double base, double s, const Sky& sky) {
    // The origin becomes the middle of the rock's top edge: the hall stands at negative y and the
    // rock hangs at positive y. All numbers below are in units of `s` pixels.
    CCairoState state(cr);
    cairo_translate(cr, cx, base);
    cairo_scale(cr, s, s);
    // The rock, narrowing to a point below.
    cairo_new_path(cr);
    cairo_move_to(cr, -70, 0);
    cairo_curve_to(cr, -60, 30, -25, 45, -6, 92);
    cairo_curve_to(cr, 10, 60, 45, 34, 72, 0);
    cairo_close_path(cr);
    cairo_pattern_t* rock = cairo_pattern_create_linear(0, 0, 0, 92);
    AddStop(rock, 0, 0x5A5068);
    AddStop(rock, 1, 0x1C1826);
    cairo_set_source(cr, rock);
    cairo_fill(cr);
    cairo_pattern_destroy(rock);
    // Grass-lit rim and the hall.
    cairo_rectangle(cr, -70, -3, 142, 5);
    SetColor(cr, 0x7D8FA8);
    cairo_fill(cr);
    cairo_rectangle(cr, -44, -34, 88, 32);
    SetVerticalGradient(cr, -34, 0, 0xC8C3D2, 0x6E6A80);
    cairo_fill(cr);
    for (int i = 0; i < 5; ++i) {  // columns
        // The columns start at -38, -20, -2, 16 and 34. The last ends at 38, which leaves 6 units
        // to each side wall of the hall at -44 and 44.
        cairo_rectangle(cr, -38 + i * 18, -30, 4, 28);
        SetColor(cr, 0x4A4660, 0.8);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, 0, -34, 30, M_PI, 2 * M_PI);
    // Closing the half circle draws its flat base at y -34, exactly on the top of the hall.
    cairo_close_path(cr);
    cairo_pattern_t* dome = cairo_pattern_create_linear(-30, -64, 30, -34);
    AddStop(dome, 0, kBrassLight);
    AddStop(dome, 1, kBrassDark);
    cairo_set_source(cr, dome);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
    cairo_rectangle(cr, -1.5, -76, 3, 12);
    SetColor(cr, kBrass);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 0, -78, 3.5, 0, 2 * M_PI);
    SetColor(cr, kSky);
    cairo_fill(cr);
    // Mist along the foot of the hall.
    cairo_pattern_t* mist = cairo_pattern_create_linear(0, -10, 0, 20);
    // The mist takes the cloud colour of the current sky, which ties the fixed stone colours to
    // the time of day.
    AddStop(mist, 0, sky.cloudLight, 0);
    AddStop(mist, 1, sky.cloudLight, 0.35);
    cairo_set_source(cr, mist);
    cairo_rectangle(cr, -80, -10, 160, 30);
    cairo_fill(cr);
    cairo_pattern_destroy(mist);
}

// Rows `first` to `last` of the sea of clouds, from the back.
void DrawCloudSea(cairo_t* cr, const Sky& sky, int variant, int width, int height, int first, int last) {
    for (int row = first; row <= last; ++row) {
        // Each row has a seed of its own, from 101 to 109 over the three variants and three rows.
        // A row therefore looks the same whether it is drawn alone or together with others, which
        // lets DrawMainPicture split the sea around the vault.
        CRandom rnd(101u + static_cast<uint32_t>(variant * 3 + row));
        // The rows lie 112, 72 and 32 pixels above the lower edge. Nearer rows have larger clouds,
        // of size 22, 28 and 34, and are more opaque.
        const double y = height - 112 + row * 40;
        // Starts 20 to 60 pixels left of the picture and runs past its right edge, so the rows do
        // not begin or end in view.
        for (double x = -60 + rnd.Next() * 40; x < width + 40; x += 120 + rnd.Next() * 60)
            Cloud(cr, rnd, x, y, 110 + rnd.Next() * 80, 22 + row * 6, sky, 0.75 + row * 0.08);
    }
}

void DrawNoticeBoard(cairo_t* cr) {
    using layout::kNotice;
    const double x = kNotice.left, y = kNotice.top, w = kNotice.right - kNotice.left, h = kNotice.bottom - kNotice.top;
    CCairoState state(cr);
    // Drop shadow, brass-edged steel frame, then a pale sky-glass board: black text reads on it.
    cairo_new_path(cr);
    // The shadow is the frame's own shape moved 3 right and 5 down. It is drawn first, so only its
    // right and lower edges remain visible.
    RoundedRect(cr, x + 3, y + 5, w, h, 12);
    SetColor(cr, 0x000000, 0.28);
    cairo_fill(cr);
    cairo_new_path(cr);
    RoundedRect(cr, x, y, w, h, 12);
    SetVerticalGradient(cr, y, y + h, kSteelTop, kSteelBottom);
    cairo_fill_preserve(cr);
    SetColor(cr, kBrass);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_new_path(cr);
    // Inset by 6, the frame of 512 x 452 at 14, 18 leaves a board of 500 x 440 at 20, 24, which is
    // exactly the place of the web page. Changing the inset or kNotice alone would break that
    // match.
    RoundedRect(cr, x + 6, y + 6, w - 12, h - 12, 7);
    SetVerticalGradient(cr, y + 6, y + h - 6, 0xF4F8FF, 0xDCE7F6);
    cairo_fill_preserve(cr);
    SetColor(cr, kBrassDark, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Rivets at the corners of the frame.
    const double rivets[4][2] = {{x + 3, y + 3}, {x + w - 3, y + 3}, {x + 3, y + h - 3}, {x + w - 3, y + h - 3}};
    // At 3 pixels from the edge, the rivets sit in the middle of the 6 pixel frame.
    for (const auto& r : rivets) {
        cairo_new_path(cr);
        cairo_arc(cr, r[0], r[1], 2.2, 0, 2 * M_PI);
        SetColor(cr, kBrassLight);
        cairo_fill(cr);
    }
}

// Draws the panel from the outside in: shadow, steel body, edges, header, list well, track,
// divider and the glow under Start. Part of it follows the rectangles in Layout.h, but the
// hairlines, the divider and the glow use fixed coordinates, so moving kPanel means changing those
// too.
void DrawPanel(cairo_t* cr, PangoContext* ctx) {
    using namespace layout;
    CCairoState state(cr);
    const double x = kPanel.left, y = kPanel.top, w = kPanel.right - kPanel.left, h = kPanel.bottom - kPanel.top;
    cairo_new_path(cr);
    RoundedRect(cr, x + 3, y + 5, w, h, 12);
    SetColor(cr, 0x000000, 0.3);
    cairo_fill(cr);
    cairo_new_path(cr);
    RoundedRect(cr, x, y, w, h, 12);
    cairo_pattern_t* steel = cairo_pattern_create_linear(0, y, 0, y + h);
    // The steel is slightly see-through, so the sky and clouds painted earlier shimmer through the
    // panel.
    AddStop(steel, 0, 0x24345A, 0.94);
    AddStop(steel, 1, 0x0E1424, 0.96);
    cairo_set_source(cr, steel);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(steel);
    SetColor(cr, kBrass);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_new_path(cr);
    RoundedRect(cr, x + 4.5, y + 4.5, w - 9, h - 9, 9);
    SetColor(cr, kSteelLine, 0.45);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    TextStyle header;
    header.px = 11;
    header.weight = PANGO_WEIGHT_BOLD;
    header.rgb = kBrassLight;
    header.spacing = 2;
    header.shadow = true;
    DrawText(cr, ctx, "CHOOSE A REALM", kPanelHeader, header);

    // The sunken well of the rows and the scroll track.
    const RECT& well = kListWell;
    cairo_new_path(cr);
    RoundedRect(cr, well.left + 0.5, well.top + 0.5, well.right - well.left - 1, well.bottom - well.top - 1, 5);
    SetVerticalGradient(cr, well.top, well.bottom, 0x060A14, 0x141C30);
    cairo_fill_preserve(cr);
    SetColor(cr, kSteelLine, 0.6);
    cairo_stroke(cr);
    for (int r = 1; r < 3; ++r) {  // hairlines between the three rows
        // The lines fall at y 186 and 206 and run from x 575 to 725, the width of the region rows.
        cairo_rectangle(cr, 575, 166 + 20 * r, 150, 1);
        SetColor(cr, kSteelLine, 0.22);
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    // The slot is 7 wide from x 752.5 to 759.5, centred in the 20 pixel track, whose middle is
    // 756.
    RoundedRect(cr, kTrack.left + 6.5, kTrack.top + 0.5, 7, kTrack.bottom - kTrack.top - 1, 3.5);
    SetColor(cr, 0x060A14);
    cairo_fill_preserve(cr);
    SetColor(cr, kSteelLine, 0.5);
    cairo_stroke(cr);

    // A brass divider with a keystone between the list and Start, and Start's pedestal.
    cairo_pattern_t* line = cairo_pattern_create_linear(560, 0, 766, 0);
    // Both ends fade to nothing and the brightest point is x 663, where the keystone sits. The
    // line fills row 258, so the keystone is centred on 258.5.
    AddStop(line, 0, kBrass, 0);
    AddStop(line, 0.5, kBrass, 0.9);
    AddStop(line, 1, kBrass, 0);
    cairo_set_source(cr, line);
    cairo_rectangle(cr, 560, 258, 206, 1);
    cairo_fill(cr);
    cairo_pattern_destroy(line);
    cairo_new_path(cr);
    cairo_move_to(cr, 663, 252);
    cairo_line_to(cr, 669, 258.5);
    cairo_line_to(cr, 663, 265);
    cairo_line_to(cr, 657, 258.5);
    cairo_close_path(cr);
    SetColor(cr, kSky);
    cairo_fill(cr);
    // Centred on Start, which is placed at 572, 289: half of its 150 x 46 added gives 647, 312.
    cairo_pattern_t* glow = cairo_pattern_create_radial(647, 312, 10, 647, 312, 95);
    AddStop(glow, 0, kSky, 0.28);
    AddStop(glow, 1, kSky, 0);
    cairo_set_source(cr, glow);
    // The glow's radius of 95 reaches beyond the panel, so this rectangle, from y 270 to 350,
    // holds it inside the brass edge.
    cairo_rectangle(cr, x + 3, 270, w - 6, 80);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

// The title needs its letters as a path, to be filled with a gradient and then outlined, so it is
// built from a layout of its own; the plain subtitle goes through DrawText.
void DrawLogo(cairo_t* cr, PangoContext* ctx) {
    using layout::kLogo;
    CCairoState state(cr);
    TextStyle title;
    title.px = 34;
    title.weight = PANGO_WEIGHT_HEAVY;
    title.spacing = 2;
    PangoLayout* layout = MakeLayout(cr, ctx, "SKYVAULT", title, -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Centres by the logical width and rounds down to a whole pixel: a title 201 wide in the 254
    // wide box starts at 562, not 562.5.
    const double x = std::floor(kLogo.left + (kLogo.right - kLogo.left - logical.width) / 2.0);
    const double y = kLogo.top + 8;
    // Dark outline and shadow under a brass face.
    cairo_move_to(cr, x + 2, y + 3);
    pango_cairo_layout_path(cr, layout);
    SetColor(cr, 0x000000, 0.45);
    cairo_fill(cr);
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    // The gradient spans the ink box, the letters as actually drawn, so the full run from light to
    // dark falls on them and none is lost on empty space above or below.
    cairo_pattern_t* brass = cairo_pattern_create_linear(0, y + ink.y, 0, y + ink.y + ink.height);
    AddStop(brass, 0, 0xFFF4CC);
    AddStop(brass, 0.5, kBrass);
    AddStop(brass, 1, 0x9A6E22);
    cairo_set_source(cr, brass);
    // The path is kept for the outline that follows. The shadow's fill above cleared its path,
    // which is why the letters are traced a second time.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(brass);
    SetColor(cr, 0x2A1C06);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // The layout belongs to this function once MakeLayout returns it, and this releases it after
    // its last use.
    g_object_unref(layout);

    TextStyle sub;
    sub.px = 11;
    sub.weight = PANGO_WEIGHT_BOLD;
    sub.rgb = 0xFFFFFF;
    sub.align = Align::Center;
    sub.spacing = 5;
    sub.shadow = true;
    DrawText(cr, ctx, "LAUNCHER", RECT{kLogo.left, kLogo.top + 54, kLogo.right, kLogo.top + 72}, sub);
}

}  // namespace

void DrawMainPicture(cairo_t* cr, PangoContext* ctx, int variant, int width, int height) {
    // This must come before the table is indexed; any value outside 0 to 2 shows the dawn picture.
    if (variant < 0 || variant > 2) variant = 0;
    const Sky& sky = kSkies[variant];
    CCairoState state(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    // Sky, halo and clouds all run past the edges, and the clip cuts them to the picture. The
    // guard lifts it again on return.
    cairo_clip(cr);
    DrawSky(cr, sky, variant, width, height);
    // The vault rises out of the back row of clouds.
    DrawCloudSea(cr, sky, variant, width, height, 0, 0);
    // At scale 0.8 the rock's rim lies at y 414 and its tip at 414 + 92 * 0.8 = 487.6. The two
    // nearer cloud rows are painted after it, so it seems to float among them.
    DrawVault(cr, 700, 414, 0.8, sky);
    DrawCloudSea(cr, sky, variant, width, height, 1, 2);
    // The board, panel and logo come last so that no cloud covers them.
    DrawNoticeBoard(cr);
    DrawPanel(cr, ctx);
    DrawLogo(cr, ctx);
}

}  // namespace skin
