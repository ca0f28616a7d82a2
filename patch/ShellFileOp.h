#pragma once
// One file operation of the shell's kind (move, copy, delete, rename) on lists of
// paths, run at construction; the result is not kept. The lists have the shell's
// form: each path followed by a zero byte and one more zero after the last one.
// The operations themselves run on std::filesystem.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gui/Messages.h"

inline constexpr gui::UINT FO_MOVE = 1;
inline constexpr gui::UINT FO_COPY = 2;
inline constexpr gui::UINT FO_DELETE = 3;
inline constexpr gui::UINT FO_RENAME = 4;

inline constexpr uint16_t FOF_MULTIDESTFILES = 0x0001;
inline constexpr uint16_t FOF_SILENT = 0x0004;
inline constexpr uint16_t FOF_NOCONFIRMATION = 0x0010;
inline constexpr uint16_t FOF_NOCONFIRMMKDIR = 0x0200;

// The operation record handed to the operation.
struct SHFILEOPSTRUCT {
    gui::HWND hwnd = nullptr;
    gui::UINT wFunc = 0;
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
    CShellFileOp(gui::HWND owner, gui::UINT operation, const std::string& source,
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
