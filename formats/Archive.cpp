/*
 * Turns an object graph into one sequential byte stream and back. Reads take from a window that
 * Refill reloads from the file, and writes collect in a buffer that FlushBuffer empties. On top of
 * these, ReadObject and WriteObject recurse through each object's Serialize, which calls back into
 * the same archive for its fields. Both sides number classes and objects from 1 in the order they
 * first appear, without storing those numbers beside them, so the two must assign them at exactly
 * the same points. A Serialize likewise has to read its fields in the order and widths it wrote
 * them.
 */
#include "formats/Archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/ClassRegistry.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/WriteAll.h"

namespace {

// Tags of object records.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kBigTag = 0x7FFF;       // a DWORD follows
constexpr uint16_t kNewClassTag = 0xFFFF;  // a class record follows
// ReadObject shifts this bit up by 16 to get kBigClassTagBit, so both tag forms are decoded alike:
// 0x8005 and a DWORD of 0x80000005 both mean class number 5.
constexpr uint16_t kClassTagBit = 0x8000;
constexpr uint32_t kBigClassTagBit = 0x80000000u;

// After a 0xFF string prefix: 16-bit characters (never in our files), then a DWORD length.
constexpr uint16_t kWideStringMark = 0xFFFE;
constexpr uint16_t kLongStringMark = 0xFFFF;
constexpr uint16_t kLongCountMark = 0xFFFF;

// Heights are held in a byte.
static_assert(CArchive::kMaxDepth < 0xFF);

}  // namespace

CArchive::CArchive(int fd, Mode mode) : m_mode(mode), m_fd(fd), m_buffer(new uint8_t[kBufferSize]) {
    if (mode == store) return;
    struct stat st;
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pos < 0) {
        Fail("not a readable regular file");
        return;
    }
    // The end is fixed here: bytes appended to the file later are not read, and a position past
    // the end leaves nothing to read.
    m_nFileRemaining = st.st_size > pos ? static_cast<uint64_t>(st.st_size - pos) : 0;
}

// The whole input is the window from the start; m_fd stays -1 and no buffer is allocated, so
// Refill has nothing to fetch.
CArchive::CArchive(std::string_view data)
    : m_mode(load),
      m_pCur(reinterpret_cast<const uint8_t*>(data.data())),
      m_pEnd(reinterpret_cast<const uint8_t*>(data.data()) + data.size()) {}

CArchive::CArchive(std::string* out)
    : m_mode(store), m_pOut(out), m_buffer(new uint8_t[kBufferSize]) {}

CArchive::~CArchive() {
    // A write error in this last flush goes unreported, so a caller that needs the outcome calls
    // Close first.
    if (IsStoring()) Close();
}

bool CArchive::Close() {
    if (IsStoring() && !m_bFailed) FlushBuffer();
    return !m_bFailed;
}

void CArchive::Fail(std::string_view reason) {
    if (m_bFailed) return;
    m_bFailed = true;
    m_strError = reason;
    // Nothing more is read after the first error.
    m_pCur = m_pEnd;
    // With the window and the file both at zero, Available is false for any non-zero size, which
    // sends the inline reads to ReadRaw, where m_bFailed stops them.
    m_nFileRemaining = 0;
}

uint64_t CArchive::Remaining() const {
    return static_cast<uint64_t>(m_pEnd - m_pCur) + m_nFileRemaining;
}

// ---- reading ----

bool CArchive::Refill() {
    // Call this only with an empty window: the read below overwrites the buffer from its start.
    if (m_fd < 0 || m_nFileRemaining == 0 || m_bFailed) return false;
    size_t want =
        m_nFileRemaining < kBufferSize ? static_cast<size_t>(m_nFileRemaining) : kBufferSize;
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer.get(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n == 0 ? "the file ended early" : "read error");
            return false;
        }
        m_pCur = m_buffer.get();
        m_pEnd = m_pCur + n;
        // A short read is fine: n is at most want, which is at most m_nFileRemaining, so this
        // cannot wrap, and ReadRaw asks again for the rest.
        m_nFileRemaining -= static_cast<uint64_t>(n);
        return true;
    }
}

bool CArchive::ReadRaw(void* out, size_t size) {
    if (m_bFailed) return false;
    uint8_t* dst = static_cast<uint8_t*>(out);
    // The full size is checked before any byte is copied, so a request that is too long leaves the
    // output untouched.
    if (size > Remaining()) {
        Fail("data ends early");
        return false;
    }
    while (size > 0) {
        if (m_pCur == m_pEnd && !Refill()) {
            Fail("data ends early");
            return false;
        }
        size_t take = static_cast<size_t>(m_pEnd - m_pCur);
        if (take > size) take = size;
        std::memcpy(dst, m_pCur, take);
        m_pCur += take;
        dst += take;
        size -= take;
    }
    return true;
}

uint8_t CArchive::ReadByteSlow() {
    uint8_t b[1] = {0};
    ReadRaw(b, 1);
    return b[0];
}

// Covers a value split across two windows, such as a first byte at buffer offset 4095 and a second
// at offset 0 after the refill. The array starts at zero so that a refused read gives 0.
uint16_t CArchive::ReadWordSlow() {
    uint8_t b[2] = {0, 0};
    ReadRaw(b, 2);
    return os::LoadLe16(b);
}

uint32_t CArchive::ReadDwordSlow() {
    uint8_t b[4] = {0, 0, 0, 0};
    ReadRaw(b, 4);
    return os::LoadLe32(b);
}

// Decodes the three length forms of WriteString: 05 is 5 bytes, FF 2C 01 is 300, and FF FF FF
// followed by a DWORD holds what the word form cannot.
std::string_view CArchive::ReadText(std::string& scratch) {
    uint32_t length = ReadByte();
    if (length == 0xFF) {
        uint16_t word = ReadWord();
        if (word == kWideStringMark) {
            Fail("string of 16-bit characters");
            return {};
        }
        length = word == kLongStringMark ? ReadDword() : word;
    }
    if (m_bFailed) return {};
    // Checked before scratch is sized, so a corrupt length cannot make it larger than the data
    // left.
    if (length > Remaining()) {
        Fail("string runs past the end of the data");
        return {};
    }
    if (Available(length)) {
        std::string_view text(reinterpret_cast<const char*>(m_pCur), length);
        m_pCur += length;
        return text;
    }
    scratch.assign(length, '\0');
    if (!ReadRaw(scratch.data(), length)) return {};
    return scratch;
}

std::string CArchive::ReadString() {
    std::string scratch;
    const std::string_view text = ReadText(scratch);
    // Equal pointers mean the text was gathered in scratch, which is then returned as it is;
    // otherwise the view into the buffer is copied before a later read can overwrite it.
    if (text.data() == scratch.data()) return scratch;
    return std::string(text);
}

void CArchive::Field(CSharedText& value) {
    if (IsStoring()) {
        WriteString(value.view());
        return;
    }
    std::string scratch;
    const std::string_view text = ReadText(scratch);
    if (!m_pTexts) m_pTexts = std::make_unique<CTextPool>();
    value = m_pTexts->Intern(text);
}

void CArchive::Field(CShortText& value) {
    if (IsStoring()) {
        WriteString(value.view());
        return;
    }
    std::string scratch;
    value = ReadText(scratch);
}

uint32_t CArchive::ReadCount(uint32_t minBytesEach) {
    uint32_t count = ReadWord();
    if (count == kLongCountMark) count = ReadDword();
    if (m_bFailed) return 0;
    // The product is taken in 64 bits so that it cannot wrap: 0x40000000 elements of 4 bytes need
    // 0x100000000 bytes, which 32 bits would turn into 0.
    if (uint64_t{count} * minBytesEach > Remaining()) {
        Fail("count runs past the end of the data");
        return 0;
    }
    return count;
}

const CRuntimeClass* CArchive::ReadClassRecord() {
    uint16_t schema = ReadWord();
    uint16_t length = ReadWord();
    if (m_bFailed) return nullptr;
    if (length > kMaxClassName) {
        Fail("class name too long");
        return nullptr;
    }
    char name[kMaxClassName];
    // The name is stored without a terminating zero, so it is used below with its explicit length.
    if (!ReadRaw(name, length)) return nullptr;
    const CRuntimeClass* cls = CClassRegistry::Find(std::string_view(name, length));
    if (!cls) {
        Fail("class not registered: " + std::string(name, length));
        return nullptr;
    }
    if (cls->m_wSchema != schema) {
        Fail("wrong schema for class " + std::string(name, length));
        return nullptr;
    }
    // The null entry keeps the class's place in the numbering, and the table's size after the push
    // is its number: the first class is 1 and its object 2.
    if (!AddNumber(nullptr)) return nullptr;
    m_loadClasses.emplace_back(static_cast<uint32_t>(m_loadObjects.size()), cls);
    return cls;
}

bool CArchive::AddNumber(std::shared_ptr<CObject> object) {
    if (m_loadObjects.size() >= kMaxNumbers) {
        Fail("too many classes and objects");
        return false;
    }
    m_loadObjects.push_back(std::move(object));
    m_loadHeights.push_back(0);
    return true;
}

const CRuntimeClass* CArchive::LoadedClass(uint32_t number) const {
    // Class numbers are added in increasing order.
    auto it = std::lower_bound(m_loadClasses.begin(), m_loadClasses.end(), number,
                               [](const auto& entry, uint32_t n) { return entry.first < n; });
    return it != m_loadClasses.end() && it->first == number ? it->second : nullptr;
}

// With no object open the list is empty: a top-level object has no holder to report to.
void CArchive::NoteChildHeight(uint32_t height) {
    if (!m_childHeights.empty() && m_childHeights.back() < height) m_childHeights.back() = height;
}

std::shared_ptr<CObject> CArchive::ReadObject() {
    uint16_t tag = ReadWord();
    // Short tags are widened to the DWORD form. kNewClassTag becomes 0x80007FFF here, which has
    // the class bit set; the tag itself then tells it from a class number.
    uint32_t number =
        tag == kBigTag ? ReadDword() : ((uint32_t{tag} & kClassTagBit) << 16) | (tag & 0x7FFFu);
    if (m_bFailed || tag == kNullTag) return nullptr;

    if (!(number & kBigClassTagBit)) {
        // An object read earlier in this archive.
        if (number == 0) return nullptr;
        // A class has a null entry, so an object tag that names a class number fails here too.
        if (number > m_loadObjects.size() || !m_loadObjects[number - 1]) {
            Fail("object number names no object");
            return nullptr;
        }
        const uint32_t height = m_loadHeights[number - 1];
        // An object that would hold itself could never be destroyed.
        if (height == 0) {
            Fail("object refers to one that holds it");
            return nullptr;
        }
        // A shared object counts for this holder as well, although it is not read again: referring
        // to one of height 5 makes the holder at least 6.
        NoteChildHeight(height);
        return m_loadObjects[number - 1];
    }

    const CRuntimeClass* cls = nullptr;
    if (tag == kNewClassTag) {
        cls = ReadClassRecord();
        if (!cls) return nullptr;
    } else {
        uint32_t classNumber = number & ~kBigClassTagBit;
        cls = LoadedClass(classNumber);
        if (!cls) {
            Fail("class number names no class");
            return nullptr;
        }
    }

    // The size is the number of objects whose Serialize is running, so this bounds the recursion:
    // with 32 open, the next one is refused before it is created.
    if (m_childHeights.size() >= kMaxDepth) {
        Fail("objects nested too deep");
        return nullptr;
    }
    std::shared_ptr<CObject> object = cls->CreateObject();
    if (!object) {
        Fail("class cannot be created");
        return nullptr;
    }
    // The object takes its number before its fields are read.
    if (!AddNumber(object)) return nullptr;
    // Serialize may append more numbers, so this object's place is noted first.
    size_t index = m_loadObjects.size() - 1;

    m_childHeights.push_back(0);
    object->Serialize(*this);
    // Nested ReadObject calls have raised the entry pushed above. An object with no elements gets
    // 1; one holding objects of heights 1 and 3 gets 4.
    uint32_t height = m_childHeights.back() + 1;
    m_childHeights.pop_back();
    if (m_bFailed) return nullptr;
    // Shared objects could otherwise build ownership chains far deeper than the nesting.
    if (height > kMaxDepth) {
        Fail("objects nested too deep");
        return nullptr;
    }
    m_loadHeights[index] = static_cast<uint8_t>(height);
    NoteChildHeight(height);
    return object;
}

// ---- writing ----

bool CArchive::FlushBuffer() {
    size_t size = m_nBuffered;
    // Cleared before the write, so the bytes of a failed write are dropped and not sent again.
    m_nBuffered = 0;
    if (size == 0) return true;
    if (m_pOut) {
        m_pOut->append(reinterpret_cast<const char*>(m_buffer.get()), size);
        return true;
    }
    if (os::WriteAll(m_fd, m_buffer.get(), size)) return true;
    Fail("write error");
    return false;
}

void CArchive::WriteRaw(const void* data, size_t size) {
    if (m_bFailed) return;
    if (!IsStoring()) {
        Fail("write to a loading archive");
        return;
    }
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Only a full buffer with more to come is flushed: exactly 4096 bytes stay buffered until
        // the next write or Close.
        if (m_nBuffered == kBufferSize && !FlushBuffer()) return;
        size_t take = kBufferSize - m_nBuffered;
        if (take > size) take = size;
        std::memcpy(m_buffer.get() + m_nBuffered, src, take);
        m_nBuffered += take;
        src += take;
        size -= take;
    }
}

void CArchive::WriteByte(uint8_t value) {
    WriteRaw(&value, 1);
}

void CArchive::WriteWord(uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteRaw(b, 2);
}

void CArchive::WriteDword(uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteRaw(b, 4);
}

void CArchive::WriteTime(CTime value) {
    WriteDword(value.GetTime());
}

void CArchive::WriteString(std::string_view value) {
    size_t length = value.size();
    if (length > UINT32_MAX) {
        Fail("string too long for the format");
        return;
    }
    // A length of 255 needs the prefix because 0xFF is itself the escape, and the word form stops
    // at 65533 because 0xFFFE and 0xFFFF are marks.
    if (length < 0xFF) {
        WriteByte(static_cast<uint8_t>(length));
    } else if (length < kWideStringMark) {
        WriteByte(0xFF);
        WriteWord(static_cast<uint16_t>(length));
    } else {
        WriteByte(0xFF);
        WriteWord(kLongStringMark);
        WriteDword(static_cast<uint32_t>(length));
    }
    WriteRaw(value.data(), length);
}

void CArchive::WriteCount(uint64_t count) {
    if (count > UINT32_MAX) {
        Fail("count too large for the format");
        return;
    }
    // 65534 still fits the word; 65535 equals the mark, so it is written as FF FF FF FF 00 00.
    if (count < kLongCountMark) {
        WriteWord(static_cast<uint16_t>(count));
    } else {
        WriteWord(kLongCountMark);
        WriteDword(static_cast<uint32_t>(count));
    }
}

// Object 5 is written as 0x0005 and class 5 as 0x8005. Class number 0x7FFF must take the long form
// also because its short form would equal kNewClassTag.
void CArchive::WriteNumberTag(uint32_t number, bool newObjectOfClass) {
    // The short forms hold 15 bits; 0x7FFF itself is the escape to the DWORD form.
    if (number < kBigTag) {
        WriteWord(static_cast<uint16_t>(newObjectOfClass ? (kClassTagBit | number) : number));
    } else {
        WriteWord(kBigTag);
        WriteDword(newObjectOfClass ? (kBigClassTagBit | number) : number);
    }
}

void CArchive::WriteObject(CObject* object) {
    if (m_bFailed) return;
    if (!object) {
        WriteWord(kNullTag);
        return;
    }
    // Identity is the address, so an object must stay alive while the archive is being written:
    // another one created at its address would be stored as a reference to it.
    if (auto it = m_storeNumbers.find(object); it != m_storeNumbers.end()) {
        WriteNumberTag(it->second, false);
        return;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    if (!cls->m_pfnCreateObject) {
        Fail(std::string("class cannot be archived: ") + cls->m_lpszClassName);
        return;
    }
    // A new object may take two numbers, its class's and its own; this leaves room for both below
    // the class bit.
    if (m_nNextStoreNumber >= kBigClassTagBit - 1) {
        Fail("too many classes and objects");
        return;
    }
    if (auto it = m_storeNumbers.find(cls); it != m_storeNumbers.end()) {
        WriteNumberTag(it->second, true);
    } else {
        size_t length = std::strlen(cls->m_lpszClassName);
        WriteWord(kNewClassTag);
        WriteWord(cls->m_wSchema);
        WriteWord(static_cast<uint16_t>(length));
        WriteRaw(cls->m_lpszClassName, length);
        m_storeNumbers.emplace(cls, m_nNextStoreNumber++);
    }
    // Numbered after its class and before its fields, as in ReadObject. A reference back to it
    // from inside its own Serialize thus writes a number and does not recurse forever, though
    // ReadObject rejects such a reference.
    m_storeNumbers.emplace(object, m_nNextStoreNumber++);
    object->Serialize(*this);
}
