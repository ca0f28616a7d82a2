/*
 * Moves texts between the inline bytes and heap blocks, with the last byte telling which form is
 * held. Pointers and sizes pass through memcpy because they lie in plain char arrays.
 */
#include "formats/ShortText.h"

#include <cstring>

namespace {

// A long text's block: its size, then the characters and a NUL.
char* NewBlock(std::string_view text) {
    char* block = new char[sizeof(size_t) + text.size() + 1];
    const size_t size = text.size();
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + sizeof size, text.data(), size);
    block[sizeof size + size] = '\0';
    return block;
}

}  // namespace

CShortText::CShortText(CShortText&& other) noexcept {
    // The 16 bytes carry either form; resetting the source then leaves a heap block with one
    // owner.
    std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
    other.SetInlineSize(0);
}

CShortText& CShortText::operator=(const CShortText& other) {
    if (this != &other) {
        // The copy is made first, so that a failed allocation leaves the present text unchanged.
        CShortText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CShortText& CShortText::operator=(CShortText&& other) noexcept {
    if (this != &other) {
        Free();
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.SetInlineSize(0);
    }
    return *this;
}

std::string_view CShortText::view() const {
    // For "abc" the last byte holds 12, and 15 - 12 gives back the size 3.
    if (IsInline()) return {m_bytes, kInline - static_cast<uint8_t>(m_bytes[kInline])};
    const char* block;
    std::memcpy(&block, m_bytes, sizeof block);
    size_t size;
    std::memcpy(&size, block, sizeof size);
    return {block + sizeof size, size};
}

const char* CShortText::HeapText() const {
    const char* block;
    std::memcpy(&block, m_bytes, sizeof block);
    return block + sizeof(size_t);
}

// Frees nothing: it is for constructors only, as an earlier block's pointer would be overwritten
// and lost.
void CShortText::Assign(std::string_view text) {
    if (text.size() <= kInline) {
        if (!text.empty()) std::memcpy(m_bytes, text.data(), text.size());  // data() may be null
        SetInlineSize(text.size());
        return;
    }
    char* block = NewBlock(text);
    std::memcpy(m_bytes, &block, sizeof block);
    m_bytes[kInline] = static_cast<char>(kHeapTag);
}

void CShortText::Free() {
    if (IsInline()) return;
    char* block;
    std::memcpy(&block, m_bytes, sizeof block);
    delete[] block;
    SetInlineSize(0);
}
