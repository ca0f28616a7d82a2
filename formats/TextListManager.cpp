#include "formats/TextListManager.h"

#include <fcntl.h>

#include "formats/Archive.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ScopedFd.h"

IMPLEMENT_SERIAL(CTextListManager, &classCMapStringToOb, 1)

void CTextListManager::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(kTableName);
        ar.WriteDword(static_cast<uint32_t>(m_textMap.size()));
    } else {
        ar.ReadString();  // the table's name is not judged
        ar.ReadDword();   // the number of texts follows from the map itself
    }
    SerializeStringMap(ar, m_textMap);
}

bool CTextListManager::Load(const std::string& path) {
    os::CScopedFd fd(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) return false;

    // Read into an empty map, so that a failure leaves every earlier text in place.
    CMapStringToOb before;
    before.swap(m_textMap);
    CArchive ar(fd.Get(), CArchive::load);
    Serialize(ar);
    if (ar.Failed()) {
        m_textMap.swap(before);
        return false;
    }
    for (auto& [key, item] : m_textMap) before.insert_or_assign(key, std::move(item));
    m_textMap.swap(before);
    return true;
}

CObject* CTextListManager::Lookup(const std::string& key) const {
    auto it = m_textMap.find(key);
    return it == m_textMap.end() ? nullptr : it->second.get();
}
