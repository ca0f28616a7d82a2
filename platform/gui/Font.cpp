/*
 * Owns one pango font description per font object, with its pixel height kept beside it; a null
 * description means the font is not created, and CreateFont, moves and DeleteObject keep the two
 * fields in step.
 */
#include "platform/gui/Font.h"

#include <algorithm>
#include <utility>

#include "platform/gui/FontMap.h"

namespace gui {

CFont::~CFont() { DeleteObject(); }

// Emptying the source leaves one owner, so the description is freed once.
CFont::CFont(CFont&& other) noexcept
    : m_desc(std::exchange(other.m_desc, nullptr)), m_heightPx(std::exchange(other.m_heightPx, 0)) {}

CFont& CFont::operator=(CFont&& other) noexcept {
    if (this != &other) {
        DeleteObject();
        m_desc = std::exchange(other.m_desc, nullptr);
        m_heightPx = std::exchange(other.m_heightPx, 0);
    }
    return *this;
}

bool CFont::CreateFont(const std::string& family, int heightPx, int weight, bool italic) {
    // Checked before DeleteObject, so a refused call keeps the existing font.
    if (heightPx < 1 || family.empty()) return false;
    DeleteObject();
    m_desc = pango_font_description_new();
    pango_font_description_set_family(m_desc, family.c_str());
    // An absolute size is in pango units and is not scaled by the resolution: 13 pixels become 13
    // * 1024 = 13312.
    pango_font_description_set_absolute_size(m_desc, static_cast<double>(heightPx) * PANGO_SCALE);
    pango_font_description_set_weight(m_desc, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(m_desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    m_heightPx = heightPx;
    return true;
}

void CFont::DeleteObject() {
    if (m_desc) pango_font_description_free(m_desc);
    m_desc = nullptr;
    m_heightPx = 0;
}

CFont* CFont::GetStockFont() {
    // Never freed, so the pointer stays valid even during static destruction. All callers share
    // this one object, so changing it changes it for everyone.
    static CFont* stock = [] {
        auto* font = new CFont;
        font->CreateFont(kDefaultFontFamilies, 13);
        return font;
    }();
    return stock;
}

}  // namespace gui
