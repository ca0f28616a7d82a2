/*
 * Keeps one table from class name to runtime class, which whichever function is called first
 * builds. Registering adds to it and finding only reads it.
 */
#include "formats/ClassRegistry.h"

#include <string>
#include <unordered_map>

#include "formats/CompressItem.h"
#include "formats/CompressList.h"
#include "formats/FileItem.h"
#include "formats/FileManager.h"
#include "formats/ImgListManager.h"
#include "formats/ImgPakList.h"
#include "formats/ItemDialogList.h"
#include "formats/ItemTextList.h"
#include "formats/TextListManager.h"

namespace {

using Table = std::unordered_map<std::string_view, const CRuntimeClass*>;

// Built on first use, with the nine classes, so no reader can come before them.
Table& Classes() {
    // The language runs this initialiser once even if threads arrive together; later insertions
    // have no such protection.
    static Table table = [] {
        Table t;
        for (const CRuntimeClass* cls :
             {RUNTIME_CLASS(CFileItem), RUNTIME_CLASS(CCompressItem), RUNTIME_CLASS(CFileManager),
              RUNTIME_CLASS(CCompressList), RUNTIME_CLASS(CItemTextList),
              RUNTIME_CLASS(CItemDialogList), RUNTIME_CLASS(CTextListManager),
              RUNTIME_CLASS(CImgPakList), RUNTIME_CLASS(CImgListManager)})
            t.emplace(cls->m_lpszClassName, cls);
        return t;
    }();
    return table;
}

}  // namespace

void CClassRegistry::AfxClassInit() {
    Classes();
}

bool CClassRegistry::Register(const CRuntimeClass* cls) {
    // An existing entry is never replaced: registering the same class again gives true, a
    // different one under that name gives false. The key only views the name, so its characters
    // must outlive the table.
    auto [it, added] = Classes().emplace(cls->m_lpszClassName, cls);
    return added || it->second == cls;
}

const CRuntimeClass* CClassRegistry::Find(std::string_view name) {
    const Table& table = Classes();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}
