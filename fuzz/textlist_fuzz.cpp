// The text table's Load over arbitrary bytes. Nothing may crash or leak; a failed load
// must leave the table as it was; a table that loads must write out and load again
// with the same keys (unless a catalogue in it has a head that cannot read back).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "formats/Archive.h"
#include "formats/FileManager.h"
#include "formats/ItemTextList.h"
#include "formats/ObList.h"
#include "formats/TextListManager.h"
#include "fuzz/FuzzSupport.h"
#include "platform/gui/Messages.h"

namespace {

using fuzz_support::CMemFile;
using fuzz_support::CQuietBackend;

std::set<std::string> Keys(const CTextListManager& table) {
    std::set<std::string> keys;
    for (const auto& [key, item] : table.Texts()) keys.insert(key);
    return keys;
}

// A catalogue whose head is not the full form writes a head that does not read back (its
// store form is always the full one), so a table holding one cannot be read again.
bool HoldsOtherCatalogueHead(const CObject* object, std::set<const CObject*>& seen) {
    if (!object || !seen.insert(object).second) return false;
    if (auto* catalogue = dynamic_cast<const CFileManager*>(object))
        return catalogue->m_strHeader != CFileManager::kFullHeader;
    if (auto* list = dynamic_cast<const CObList*>(object)) {
        for (const auto& element : list->m_list)
            if (HoldsOtherCatalogueHead(element.get(), seen)) return true;
    }
    if (auto* table = dynamic_cast<const CTextListManager*>(object)) {
        for (const auto& [key, item] : table->Texts())
            if (HoldsOtherCatalogueHead(item.get(), seen)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CQuietBackend backend;
    static CMemFile file("textlist");
    gui::SetMessageBackend(&backend);

    CTextListManager table;
    auto kept = std::make_shared<CItemTextList>();
    kept->m_strText = "kept";
    table.SetAt("A00000_0", kept);
    bool loaded = table.Load(file.Write(data, size));
    if (!loaded) {
        if (table.GetCount() != 1 || table.Lookup("A00000_0") != kept.get() ||
            kept->m_strText != "kept")
            std::abort();
        return 0;
    }

    std::string bytes;
    {
        CArchive ar(&bytes);
        table.Serialize(ar);
        if (!ar.Close()) std::abort();
    }
    std::set<const CObject*> seen;
    if (HoldsOtherCatalogueHead(&table, seen)) return 0;
    CTextListManager again;
    if (!again.Load(file.Write(bytes.data(), bytes.size()))) std::abort();
    if (Keys(again) != Keys(table)) std::abort();
    return 0;
}
