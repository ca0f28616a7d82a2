/*
 * Turns a loaded text table into an ordered JSON tree. TextTableToJson sorts pointers to the
 * table's entries by key and hands them one by one to ItemToJson, which picks the fields by the
 * object's dynamic type. Keys and texts pass through EncodeJsonText, since they are file bytes
 * that need not be valid UTF-8.
 */
#include "tools/pack/TextTableJson.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "formats/ImgListManager.h"
#include "formats/ImgPakList.h"
#include "formats/ItemDialogList.h"
#include "formats/ItemTextList.h"
#include "formats/TextListManager.h"
#include "tools/pack/JsonText.h"

namespace pack {
namespace {

nlohmann::ordered_json ItemToJson(const std::string& key, const CObject* item) {
    nlohmann::ordered_json out;
    out["key"] = EncodeJsonText(key);
    // A key without an object still gives an entry, with a null class, so no key of the table is
    // lost from the output.
    if (!item) {
        out["class"] = nullptr;
        return out;
    }
    out["class"] = item->GetRuntimeClass()->m_lpszClassName;
    if (const auto* text = dynamic_cast<const CItemTextList*>(item)) {
        out["category"] = text->m_dwCategory;
        out["number"] = text->m_dwNumber;
        out["index"] = text->m_dwIndex;
        out["text"] = EncodeJsonText(text->m_strText);
        // Nested on purpose: an object that passes both casts gets the text fields first, then its
        // dialog fields.
        if (const auto* dialog = dynamic_cast<const CItemDialogList*>(item)) {
            out["year"] = dialog->m_wYear;
            out["month"] = dialog->m_byMonth;
            out["day"] = dialog->m_byDay;
            out["title"] = EncodeJsonText(dialog->m_strTitle);
            out["major"] = dialog->m_nMajorKind;
            out["minor"] = dialog->m_nMinorKind;
        }
    } else if (const auto* pak = dynamic_cast<const CImgPakList*>(item)) {
        // Image pack entries may sit in a table of this kind; shown field by field.
        out["text1"] = EncodeJsonText(pak->m_strText1);
        out["text2"] = EncodeJsonText(pak->m_strText2);
        out["value"] = pak->m_wValue;
        out["value1"] = pak->m_dwValue1;
        out["value2"] = pak->m_dwValue2;
    } else if (const auto* list = dynamic_cast<const CImgListManager*>(item)) {
        out["name"] = EncodeJsonText(list->m_strName);
        // Just the number of elements is written, not the elements.
        out["elements"] = list->m_list.size();
    }
    // An object that none of the casts match leaves here with its key and class name alone.
    return out;
}

}  // namespace

nlohmann::ordered_json TextTableToJson(const std::string& header, const CTextListManager& table) {
    std::vector<std::pair<const std::string*, const CObject*>> items;
    // The pointers borrow from the table, which must stay unchanged until the loop below ends.
    for (const auto& [key, item] : table.Texts()) items.emplace_back(&key, item.get());
    // std::string compares bytes as unsigned values, so "Z" (0x5A) sorts before "a" (0x61), and
    // both before a byte such as 0xB0.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });

    nlohmann::ordered_json out;
    out["header"] = EncodeJsonText(header);
    // Set even when the table is empty, so that "texts" is then [] and not a missing key.
    out["texts"] = nlohmann::ordered_json::array();
    for (const auto& [key, item] : items) out["texts"].push_back(ItemToJson(*key, item));
    return out;
}

}  // namespace pack
