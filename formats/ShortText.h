#pragma once
// A text of its own, 16 bytes: up to 15 characters are held inline, a longer text in
// a block of its own (copies copy it). For the texts that differ in every entry of a
// catalogue, such as the file names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/TextOps.h"

class CShortText : public CTextOps<CShortText> {
public:
    static constexpr size_t kInline = 15;

    CShortText() { SetInlineSize(0); }
    CShortText(std::string_view text) { Assign(text); }  // NOLINT: a text in any string form
    CShortText(const char* text) : CShortText(std::string_view(text)) {}
    CShortText(const std::string& text) : CShortText(std::string_view(text)) {}
    CShortText(const CShortText& other) : CShortText(other.view()) {}
    CShortText(CShortText&& other) noexcept;
    CShortText& operator=(const CShortText& other);
    CShortText& operator=(CShortText&& other) noexcept;
    ~CShortText() { Free(); }

    std::string_view view() const;
    const char* data() const { return IsInline() ? m_bytes : HeapText(); }
    const char* c_str() const { return data(); }

private:
    // The last byte: kInline minus the inline size (0 for a full 15, so that it ends
    // the text as its NUL), or kHeapTag with a block pointer in the first bytes.
    static constexpr uint8_t kHeapTag = 0xFF;

    bool IsInline() const { return static_cast<uint8_t>(m_bytes[kInline]) != kHeapTag; }
    void SetInlineSize(size_t size) {
        m_bytes[size] = '\0';
        m_bytes[kInline] = static_cast<char>(kInline - size);
    }
    const char* HeapText() const;
    void Assign(std::string_view text);
    void Free();

    alignas(void*) char m_bytes[kInline + 1];
};
