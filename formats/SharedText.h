#pragma once
// An immutable text that copies share: one block with a reference count, so that a
// text repeated across a catalogue's entries (a package's name, a folder) is held
// once. 8 bytes; the empty text holds no block. Copies may be made, read and dropped
// on any thread; a text is never changed in place, only replaced.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/TextOps.h"

class CSharedText : public CTextOps<CSharedText> {
public:
    CSharedText() = default;
    CSharedText(std::string_view text);  // NOLINT: a text in any string form
    CSharedText(const char* text) : CSharedText(std::string_view(text)) {}
    CSharedText(const std::string& text) : CSharedText(std::string_view(text)) {}
    CSharedText(const CSharedText& other) noexcept : m_block(other.m_block) { Retain(); }
    CSharedText(CSharedText&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CSharedText& operator=(const CSharedText& other) noexcept {
        CSharedText copy(other);
        std::swap(m_block, copy.m_block);
        return *this;
    }
    CSharedText& operator=(CSharedText&& other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~CSharedText() { Release(); }

    std::string_view view() const {
        return m_block ? std::string_view(m_block->text, m_block->size) : std::string_view();
    }
    const char* data() const { return m_block ? m_block->text : ""; }
    const char* c_str() const { return data(); }
    // Whether the two hold the very same block.
    bool SharesBlockWith(const CSharedText& other) const { return m_block == other.m_block; }

private:
    struct Block {
        std::atomic<size_t> refs;
        size_t size;
        char text[1];  // size characters and a NUL
    };

    void Retain() const {
        if (m_block) m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release();

    Block* m_block = nullptr;
};

// Hands out one shared block per distinct text: a reader interns the texts that
// repeat across a file's entries. Not for several threads at once; the texts it gave
// out outlive it.
class CTextPool {
public:
    CSharedText Intern(std::string_view text);
    size_t Count() const { return m_texts.size(); }

private:
    // Keys view the text of the block held beside them.
    std::unordered_map<std::string_view, CSharedText> m_texts;
};
