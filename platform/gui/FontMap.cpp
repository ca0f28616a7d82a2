/*
 * Builds the process's single font set-up lazily and hands out its map, options and contexts. The
 * first call that reaches Setup() reads the fallback flag, asks NewFontMap for the two named
 * families and keeps the result for good. NewFontMap collects the families' files into a private
 * fontconfig configuration and gives it to the map only when an exact set was asked for and is
 * complete.
 */
#include "platform/gui/FontMap.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/os/Trace.h"

namespace gui {

namespace {

// Adds every file of `family` known to the system's configuration to `target`;
// returns how many were added.
int AddFamilyFiles(FcConfig* target, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    int added = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        // The string belongs to the pattern inside the font set, so it is used before the set is
        // destroyed and is not freed here.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcConfigAppFontAddFile(target, file))
            ++added;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return added;
}

// Read only while CFontSetup is constructed; setting it after the first Setup() call changes
// nothing.
bool g_fallback = false;

struct CFontSetup {
    PangoFontMap* map = nullptr;
    cairo_font_options_t* options = nullptr;
    bool productFonts = false;

    CFontSetup() {
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);

        std::vector<std::string> missing;
        map = NewFontMap({kLatinFontFamily, kCjkFontFamily}, !g_fallback, &missing);
        // Tells whether both families were found, not whether the map is pinned: with fallback
        // allowed it can be true while the map still uses the system's configuration.
        productFonts = missing.empty();
        if (g_fallback)
            for (const std::string& family : missing)
                os::OutputDebugString("The font " + family +
                                      " is not installed; its text is drawn in whatever installed font has it\n");
    }
};

CFontSetup& Setup() {
    static CFontSetup* setup = new CFontSetup;  // lives to the end: layouts refer to it
    return *setup;
}

}  // namespace

PangoFontMap* NewFontMap(const std::vector<std::string>& families, bool exact, std::vector<std::string>* missing,
                         bool* pinned) {
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), kFontResolution);
    FcInit();
    // An empty configuration holding just the families' files: no rule of the desktop
    // (hinting, substitutions, other fonts winning the fallback) applies.
    FcConfig* own = FcConfigCreate();
    bool all = own != nullptr;
    for (const std::string& family : families) {
        // Without a configuration of its own, every family counts as missing, even an installed
        // one.
        if (own && AddFamilyFiles(own, family.c_str()) > 0) continue;
        all = false;
        if (missing) missing->push_back(family);
    }
    // All or nothing: with two families asked for and one found, the map keeps the system's
    // configuration rather than a set of one.
    const bool pin = exact && all && PANGO_IS_FC_FONT_MAP(map);
    if (pin) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), own);  // takes a reference
    if (own) FcConfigDestroy(own);
    if (pinned) *pinned = pin;
    return map;
}

void AllowFontFallback() { g_fallback = true; }

PangoFontMap* FontMap() { return Setup().map; }

bool FontMapHasProductFonts() { return Setup().productFonts; }

const cairo_font_options_t* FixedFontOptions() { return Setup().options; }

PangoContext* CreatePangoContext() {
    PangoContext* context = pango_font_map_create_context(FontMap());
    pango_cairo_context_set_font_options(context, FixedFontOptions());
    pango_cairo_context_set_resolution(context, kFontResolution);
    return context;
}

}  // namespace gui
