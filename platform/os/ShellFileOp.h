#pragma once
// One file operation of the shell's kind (move, copy, delete, rename) on lists of
// paths, run at construction; the result is not kept. The lists have the shell's
// form: each path followed by a zero byte and one more zero after the last one.
// The operations themselves run on std::filesystem.

#include <cstdint>
#include <string>
#include <string_view>

// The owner window only travels in the record (the operations run silently), so the
// window kernel's handle is named here without anything of the kernel itself.
namespace gui {
struct CWndHandle;
}

inline constexpr uint32_t FO_MOVE = 1;
inline constexpr uint32_t FO_COPY = 2;
inline constexpr uint32_t FO_DELETE = 3;
inline constexpr uint32_t FO_RENAME = 4;

inline constexpr uint16_t FOF_MULTIDESTFILES = 0x0001;
inline constexpr uint16_t FOF_SILENT = 0x0004;
inline constexpr uint16_t FOF_NOCONFIRMATION = 0x0010;
inline constexpr uint16_t FOF_NOCONFIRMMKDIR = 0x0200;

// The operation record handed to the operation.
struct SHFILEOPSTRUCT {
    gui::CWndHandle* hwnd = nullptr;
    uint32_t wFunc = 0;
    const char* pFrom = nullptr;
    const char* pTo = nullptr;
    uint16_t fFlags = 0;
    bool fAnyOperationsAborted = false;
    void* hNameMappings = nullptr;
    const char* lpszProgressTitle = nullptr;
};

// Runs the record's operation: 0 on success, nonzero when some path failed.
int SHFileOperation(SHFILEOPSTRUCT& op);

class CShellFileOp {
public:
    CShellFileOp(gui::CWndHandle* owner, uint32_t operation, const std::string& source,
                 const std::string& destination, uint16_t flags, const std::string& title);
    virtual ~CShellFileOp();
    CShellFileOp(const CShellFileOp&) = delete;
    CShellFileOp& operator=(const CShellFileOp&) = delete;

    // The lists as built, their final zero included.
    std::string_view SourceList() const;
    std::string_view DestinationList() const;
    const SHFILEOPSTRUCT& Record() const { return m_op; }

private:
    static void Append(char*& buffer, uint32_t& capacity, uint32_t& length, char*& write,
                       const std::string& path);

    uint32_t m_nSourceCapacity = 0;
    uint32_t m_nDestCapacity = 0;
    uint32_t m_nSourceLength = 0;
    uint32_t m_nDestLength = 0;
    SHFILEOPSTRUCT m_op{};
    char* m_pDestBuffer = nullptr;
    char* m_pSourceBuffer = nullptr;
    char* m_pSourceWrite = nullptr;
    char* m_pDestWrite = nullptr;
    char* m_pTitle = nullptr;
};
