#include "formats/ItemDialogList.h"

#include <cstdint>
#include <string_view>

#include "formats/Archive.h"

IMPLEMENT_SERIAL(CItemDialogList, RUNTIME_CLASS(CItemTextList), 1)

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return s;
}

// The decimal value as the C library's atoi reads it on this platform (leading white
// space, a sign, digits; out-of-range values saturate as strtol does), without its
// undefined behaviour on overflow.
int64_t DecimalValue(std::string_view s) {
    s = TrimLeft(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    for (char c : s) {
        if (c < '0' || c > '9') break;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(value);
    return value == uint64_t{INT64_MAX} + 1 ? INT64_MIN : -static_cast<int64_t>(value);
}

// Splits at the first `sep`: what comes before it, and sets `rest` to what follows.
// Without `sep`, the whole text is `rest` and "" comes before it.
std::string_view SplitFirst(std::string_view s, char sep, std::string_view& rest) {
    size_t at = s.find(sep);
    if (at == std::string_view::npos) {
        rest = s;
        return {};
    }
    rest = s.substr(at + 1);
    return s.substr(0, at);
}

}  // namespace

void CItemDialogList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CItemTextList::Serialize(ar);
        return;
    }
    int32_t stored = static_cast<int32_t>(ar.ReadDword());
    m_dwNumber = ar.ReadDword();
    m_dwIndex = ar.ReadDword();
    std::string text = ar.ReadString();
    if (ar.Failed()) return;

    m_nMajorKind = stored / 100;
    m_nMinorKind = stored % 100;
    m_dwCategory = kDialogCategory;

    std::string_view rest;
    std::string_view date = SplitFirst(TrimLeft(text), ';', rest);
    if (!date.empty()) {
        std::string_view monthDay;
        std::string_view year = SplitFirst(date, '-', monthDay);
        // A missing "-" splits as a missing ";" does: "" before it, everything after.
        std::string_view day;
        std::string_view month = SplitFirst(monthDay, '-', day);
        m_wYear = static_cast<uint16_t>(DecimalValue(year));
        m_byMonth = static_cast<uint8_t>(DecimalValue(month));
        m_byDay = static_cast<uint8_t>(DecimalValue(day));
    }
    std::string_view body;
    m_strTitle = std::string(SplitFirst(TrimLeft(rest), ';', body));
    m_strText = std::string(body);
}
