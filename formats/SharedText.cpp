/*
 * Builds and frees the counted blocks, and finds the block already made for a text.
 */
#include "formats/SharedText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

CSharedText::CSharedText(std::string_view text) {
    if (text.empty()) return;
    // At least the whole Block, which its construction writes; the text runs on past it.
    void* memory = ::operator new(std::max(sizeof(Block), offsetof(Block, text) + text.size() + 1));
    m_block = new (memory) Block{{1}, text.size(), {}};
    std::memcpy(m_block->text, text.data(), text.size());
    m_block->text[text.size()] = '\0';
}

void CSharedText::Release() {
    if (!m_block) return;
    // Acquire and release order make every other holder's use of the block happen before its
    // destruction.
    if (m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

CSharedText CTextPool::Intern(std::string_view text) {
    if (text.empty()) return {};
    if (auto it = m_texts.find(text); it != m_texts.end()) return it->second;
    CSharedText shared(text);
    // The key must view the block's own characters, since the caller's text may not outlive this
    // call.
    m_texts.emplace(shared.view(), shared);
    return shared;
}
