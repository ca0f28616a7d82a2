/*
 * Looks packages up by linear scan; the returned pointer carries no ownership.
 */
#include "formats/CompressList.h"

IMPLEMENT_SERIAL(CCompressList, &classCObList, 1)

CCompressItem* CCompressList::FindByName(const std::string& name) const {
    for (const auto& item : m_list)
        if (item->m_strName == name) return item.get();
    return nullptr;
}
