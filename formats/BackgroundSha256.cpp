#include "formats/BackgroundSha256.h"

#include <algorithm>
#include <cstring>
#include <system_error>

CBackgroundSha256::CBackgroundSha256() {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Hashed on the caller's thread instead.
    }
}

CBackgroundSha256::~CBackgroundSha256() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CBackgroundSha256::Update(const void* data, size_t count) {
    m_nBytes += count;
    if (!m_thread.joinable()) {
        m_sha.Update(data, count);
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        CSlot& slot = m_slots[m_nCurrent % kSlots];
        const size_t take = std::min(count, kSlotBytes - slot.filled);
        std::memcpy(slot.bytes.get() + slot.filled, bytes, take);
        slot.filled += take;
        bytes += take;
        count -= take;
        if (slot.filled == kSlotBytes) HandOver();
    }
}

void CBackgroundSha256::HandOver() {
    {
        std::lock_guard lock(m_mutex);
        m_nHead = ++m_nCurrent;
    }
    m_changed.notify_all();
    // The next slot must be free before the caller fills it.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_nCurrent - m_nTail < kSlots; });
    m_slots[m_nCurrent % kSlots].filled = 0;
}

void CBackgroundSha256::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_bStop || m_nTail < m_nHead; });
        if (m_nTail == m_nHead) return;  // stopped, and everything is hashed
        CSlot& slot = m_slots[m_nTail % kSlots];
        lock.unlock();
        m_sha.Update(slot.bytes.get(), slot.filled);
        lock.lock();
        ++m_nTail;
        m_changed.notify_all();
    }
}

std::string CBackgroundSha256::FinalHex() {
    if (m_thread.joinable()) {
        if (m_slots[m_nCurrent % kSlots].filled > 0) HandOver();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_nTail == m_nHead; });
    }
    m_nBytes = 0;
    // The hasher waits for new slots now: its digest is the caller's to take.
    return m_sha.FinalHex();
}
