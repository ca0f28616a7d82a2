#pragma once
// A font for device contexts: a family (or a comma-separated fallback list), a height
// in pixels and a weight, looked up through the fixed font map (FontMap.h).

#include <string>

#include <pango/pango.h>

namespace gui {

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

class CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(CFont&& other) noexcept;
    CFont& operator=(CFont&& other) noexcept;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // `heightPx` is the em height in pixels (what a negative height asks for on the
    // desktop platform); `weight` 100 to 900. False for a height below 1 or an empty
    // family; the font is then not created.
    bool CreateFont(const std::string& family, int heightPx, int weight = FW_NORMAL,
                    bool italic = false);
    void DeleteObject();

    bool IsCreated() const { return m_desc != nullptr; }
    int GetHeight() const { return m_heightPx; }
    const PangoFontDescription* GetDescription() const { return m_desc; }

    // What a device context holds before a font is selected: the default families,
    // 13 pixels, normal weight.
    static CFont* GetStockFont();

private:
    PangoFontDescription* m_desc = nullptr;
    int m_heightPx = 0;
};

}  // namespace gui
