/*
 * Reads and writes one release's catalogue through a single Serialize that runs in both
 * directions, so the order of its calls is the file layout. Load and Save wrap it: Load records
 * the present state first and rolls back if the archive fails, while Save builds the whole file in
 * memory before touching the disk. CheckFile reads just the first two fields itself, so it must
 * stay in step with the start of Serialize.
 */
#include "formats/FileManager.h"

#include <fcntl.h>

#include "formats/Archive.h"
#include "formats/MbcsText.h"
#include "formats/ObList.h"
#include "platform/gui/Messages.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ScopedFd.h"

IMPLEMENT_SERIAL(CFileManager, &classCObList, 1)

namespace {

constexpr const char* kTimeTextFormat = "%Y%m%d%H%M";

int OpenForReading(const std::string& path) {
    return ::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

CFileManager::CFileManager() : m_strHeader(kFullHeader) {}

CFileManager::~CFileManager() = default;

void CFileManager::SetVersion(uint32_t major, uint32_t minor) {
    // Each half keeps its low 16 bits: major 2, minor 0 gives 0x20000, the value of kVersion.
    m_dwVersion = ((major & 0xFFFF) << 16) | (minor & 0xFFFF);
}

CFileItem* CFileManager::FindPart(const std::string& folder, const std::string& name,
                                  uint16_t partIndex) const {
    // A linear scan that tests the cheap index before the texts. The list still owns the entry
    // returned.
    for (const auto& item : m_itemList) {
        if (item->m_wPartIndex == partIndex && MbsEqualNoCase(item->m_strFolder, folder) &&
            MbsEqualNoCase(item->m_strName, name))
            return item.get();
    }
    return nullptr;
}

void CFileManager::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteString(m_strHeader);
        ar.WriteDword(m_dwVersion);
        ar.WriteTime(m_time);
        ar.WriteDword(m_dwReserved);
        ar.WriteString(m_time.FormatGmt(kTimeTextFormat));
    } else {
        m_strHeader = ar.ReadString();
        m_dwVersion = ar.ReadDword();
        m_time = ar.ReadTime();
        // Leaves before the header test, so a truncated file counts as a failure and shows no
        // message box.
        if (ar.Failed()) return;
        if (m_strHeader == kFullHeader) {
            // A short-form file stores neither field, so m_dwReserved keeps its earlier value.
            m_dwReserved = ar.ReadDword();
            ar.ReadString();  // the time text repeats m_time
        } else if (m_strHeader != kShortHeader) {
            gui::AfxMessageBox(kUnknownFormatText);
            return;
        }
    }
    m_compressList.Serialize(ar);
    SerializeObList(ar, m_itemList);
}

bool CFileManager::CheckFile(const std::string& path, uint32_t expectedVersion) {
    os::CScopedFd fd(OpenForReading(path));
    if (!fd.IsOpen()) return false;
    CArchive ar(fd.Get(), CArchive::load);
    std::string header = ar.ReadString();
    uint32_t version = ar.ReadDword();
    if (ar.Failed()) return false;
    // Kept even when the result is false, and not undone as Load would.
    m_dwVersion = version;
    // kVersion is 131072, well above 2000, so a short-form file never passes for it.
    if (header == kShortHeader && expectedVersion >= kShortFormLastVersion) return false;
    return version == expectedVersion;
}

bool CFileManager::Load(const std::string& path) {
    os::CScopedFd fd(OpenForReading(path));
    if (!fd.IsOpen()) return false;

    // Loading appends and overwrites the head; a failed load puts all of it back.
    std::string header = m_strHeader;
    uint32_t version = m_dwVersion;
    uint32_t reserved = m_dwReserved;
    CTime time = m_time;
    // Loading only appends to both lists, so their old lengths are enough to undo it.
    size_t packages = m_compressList.GetCount();
    size_t items = m_itemList.size();

    bool failed;
    {
        CArchive ar(fd.Get(), CArchive::load);
        Serialize(ar);
        failed = ar.Failed();
    }
    if (!failed) {
        // The list grew by doubling; a release's catalogue is held for the whole job,
        // and the archive's own tables are gone by now.
        m_itemList.shrink_to_fit();
        return true;
    }

    m_strHeader = std::move(header);
    m_dwVersion = version;
    m_dwReserved = reserved;
    m_time = time;
    m_compressList.Truncate(packages);
    m_itemList.resize(items);
    return false;
}

bool CFileManager::Save(const std::string& path) {
    // Loading a short-form file replaces m_strHeader, so such a catalogue is refused here until
    // the full header is set again.
    if (m_strHeader != kFullHeader) return false;
    std::string bytes;
    {
        CArchive ar(&bytes);
        Serialize(ar);
        if (!ar.Close()) return false;
    }
    return os::WriteFileAtomic(path, bytes);
}
