#pragma once
// The object archive: the byte encoding of the catalogue and the text table. One
// archive either stores (writes) or loads (reads) one stream, front to back, through
// a 4096-byte buffer; every value is little-endian and unaligned.
//
// A reader never trusts the data: every length and count is checked against the bytes
// that remain, objects nest at most kMaxDepth deep, and the first error makes the
// archive fail. After a failure every read returns a zero value and reads nothing, so
// a Serialize can run on and its caller checks Failed() once; loops over counts stop
// at the failure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/Object.h"
#include "formats/SharedText.h"
#include "formats/ShortText.h"
#include "formats/Time.h"
#include "platform/os/LittleEndian.h"

class CArchive {
public:
    enum Mode { load, store };

    static constexpr size_t kBufferSize = 4096;
    // How deep objects may hold lists of objects that hold lists of objects.
    static constexpr uint32_t kMaxDepth = 32;
    // Classes and objects numbered in one archive: far above any release (a catalogue
    // holds one object per file), and a bound on the memory one file can claim.
    static constexpr uint32_t kMaxNumbers = 1u << 20;
    static constexpr size_t kMaxClassName = 63;

    // Over an open descriptor (not owned): load mode reads from its position to the end
    // of the file as it is now (a regular file only); store mode writes at its position.
    CArchive(int fd, Mode mode);
    // Load mode over bytes in memory, which must outlive the archive.
    explicit CArchive(std::string_view data);
    CArchive(std::string&&) = delete;  // the bytes would be gone before the first read
    // Store mode, appending to `out`.
    explicit CArchive(std::string* out);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    // Store mode: writes out what is buffered. False when this or an earlier write failed.
    bool Close();

    bool Failed() const { return m_bFailed; }
    // What went wrong first ("" while nothing did).
    const std::string& Error() const { return m_strError; }
    // Makes the archive fail; the first reason is kept.
    void Fail(std::string_view reason);

    // Load mode: bytes not read yet.
    uint64_t Remaining() const;

    // Values inside the buffered window are taken directly; the rest go through ReadRaw.
    uint8_t ReadByte() { return Available(1) ? *m_pCur++ : ReadByteSlow(); }
    uint16_t ReadWord() {
        if (!Available(2)) return ReadWordSlow();
        uint16_t v = os::LoadLe16(m_pCur);
        m_pCur += 2;
        return v;
    }
    uint32_t ReadDword() {
        if (!Available(4)) return ReadDwordSlow();
        uint32_t v = os::LoadLe32(m_pCur);
        m_pCur += 4;
        return v;
    }
    CTime ReadTime() { return CTime(ReadDword()); }
    std::string ReadString();
    // A count of elements that take at least `minBytesEach` bytes each.
    uint32_t ReadCount(uint32_t minBytesEach);
    // An object record: null for the null element (or on failure). The object is new,
    // or one this archive read before.
    std::shared_ptr<CObject> ReadObject();

    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteDword(uint32_t value);
    void WriteTime(CTime value);
    void WriteString(std::string_view value);
    void WriteCount(uint64_t count);
    // Null, an object written before in this archive (by its number), or a new one.
    // Not const: a Serialize may normalise its fields as it writes them.
    void WriteObject(CObject* object);

    // Both directions: writes the value when storing, reads it when loading.
    void Field(uint8_t& value) { IsStoring() ? WriteByte(value) : void(value = ReadByte()); }
    void Field(uint16_t& value) { IsStoring() ? WriteWord(value) : void(value = ReadWord()); }
    void Field(uint32_t& value) { IsStoring() ? WriteDword(value) : void(value = ReadDword()); }
    void Field(CTime& value) { IsStoring() ? WriteTime(value) : void(value = ReadTime()); }
    void Field(std::string& value) {
        IsStoring() ? WriteString(value) : void(value = ReadString());
    }
    // Texts that repeat across a file's objects are read into one shared block each.
    void Field(CSharedText& value);
    void Field(CShortText& value);

private:
    bool Available(size_t size) const { return static_cast<size_t>(m_pEnd - m_pCur) >= size; }
    uint8_t ReadByteSlow();
    uint16_t ReadWordSlow();
    uint32_t ReadDwordSlow();
    bool ReadRaw(void* out, size_t size);
    bool Refill();
    void WriteRaw(const void* data, size_t size);
    bool FlushBuffer();
    const CRuntimeClass* ReadClassRecord();
    // Gives the next number to an object, or to a class (null).
    bool AddNumber(std::shared_ptr<CObject> object);
    const CRuntimeClass* LoadedClass(uint32_t number) const;
    // A string record's text: a view into the buffer, or into `scratch` when the text
    // crosses the buffer's end. Valid until the next read.
    std::string_view ReadText(std::string& scratch);
    void NoteChildHeight(uint32_t height);
    void WriteNumberTag(uint32_t number, bool newObjectOfClass);

    Mode m_mode;
    int m_fd = -1;
    std::string* m_pOut = nullptr;
    bool m_bFailed = false;
    std::string m_strError;

    // Load: the unread window [m_pCur, m_pEnd) and what the file still holds beyond it.
    const uint8_t* m_pCur = nullptr;
    const uint8_t* m_pEnd = nullptr;
    uint64_t m_nFileRemaining = 0;
    // Store: bytes buffered in m_buffer.
    size_t m_nBuffered = 0;
    std::unique_ptr<uint8_t[]> m_buffer;

    // Load: number n at index n - 1. A catalogue numbers one object per entry, so the
    // table is kept lean: the object (null for a class), its height (0 while its fields
    // are being read; never above kMaxDepth), and the few classes beside.
    std::vector<std::shared_ptr<CObject>> m_loadObjects;
    std::vector<uint8_t> m_loadHeights;
    std::vector<std::pair<uint32_t, const CRuntimeClass*>> m_loadClasses;  // by number
    // For the object being read at each depth: the greatest height among its elements.
    std::vector<uint32_t> m_childHeights;
    std::unique_ptr<CTextPool> m_pTexts;  // load: the shared texts read so far
    std::unordered_map<const void*, uint32_t> m_storeNumbers;  // classes and objects
    uint32_t m_nNextStoreNumber = 1;
};
