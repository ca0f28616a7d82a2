/*
 * Archives a text's fields in one fixed order for both directions and builds its lookup key.
 */
#include "formats/ItemTextList.h"

#include <cstdio>

#include "formats/Archive.h"

IMPLEMENT_SERIAL(CItemTextList, &CObject::classCObject, 1)

void CItemTextList::Serialize(CArchive& ar) {
    ar.Field(m_dwCategory);
    ar.Field(m_dwNumber);
    ar.Field(m_dwIndex);
    ar.Field(m_strText);
}

std::string CItemTextList::GetKey() const {
    char letter = static_cast<char>(static_cast<unsigned char>('A' + m_dwCategory));
    char key[32];
    // Both numbers print as signed, so 0xFFFFFFFF gives "-0001" as the number. The longest key is
    // 24 characters, which fits.
    int n = std::snprintf(key, sizeof key, "%c%05d_%d", letter, static_cast<int32_t>(m_dwNumber),
                          static_cast<int32_t>(m_dwIndex));
    return std::string(key, n > 0 ? static_cast<size_t>(n) : 0);
}
