// The pool of fixed-size blocks behind the catalogue's entries: blocks that never
// overlap, freed ones served again before a new slab, and entries made and dropped on
// several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/BlockPool.h"
#include "formats/FileItem.h"
#include "platform/os/AddressSanitizer.h"

namespace {

TEST(BlockPoolTest, BlocksDoNotOverlapAndFreedOnesComeBackFirst) {
    // 48 does not divide a slab, so the slab's tail is left unused.
    CBlockPool pool(48, 16);
    const size_t perSlab = CBlockPool::kSlabBytes / 48;
    const size_t count = 2 * perSlab + 3;
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < count; ++i) {
        auto* block = static_cast<unsigned char*>(pool.Allocate());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << i;
        std::memset(block, static_cast<int>(i), 48);
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.SlabBytes(), 3 * perSlab * 48);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(blocks[i][0], static_cast<unsigned char>(i)) << i;
        ASSERT_EQ(blocks[i][47], static_cast<unsigned char>(i)) << i;
    }

    for (unsigned char* block : blocks) pool.Free(block);
    std::set<unsigned char*> again;
    for (size_t i = 0; i < count; ++i) again.insert(static_cast<unsigned char*>(pool.Allocate()));
    EXPECT_EQ(again, std::set<unsigned char*>(blocks.begin(), blocks.end()));
    EXPECT_EQ(pool.SlabBytes(), 3 * perSlab * 48);
}

// Each thread makes entries, keeps a few, and drops entries other threads made; an
// entry that two threads were handed at once would no longer hold its own name.
TEST(BlockPoolTest, EntriesMadeAndDroppedOnSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::mutex mutex;
    std::vector<std::shared_ptr<CFileItem>> exchange;
    std::atomic<int> damaged{0};
    auto intact = [](const CFileItem& item) {
        return item.m_strName == "t" + std::to_string(item.m_dwFileSize >> 20) + "-" +
                                     std::to_string(item.m_dwFileSize & 0xFFFFF);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::shared_ptr<CFileItem>> kept;
            for (int i = 0; i < kRounds; ++i) {
                auto item = CFileItem::Make();
                item->m_dwFileSize = static_cast<uint32_t>(t) << 20 | static_cast<uint32_t>(i);
                item->m_strName = "t" + std::to_string(t) + "-" + std::to_string(i);
                kept.push_back(i % 3 ? item : CFileItem::Make(*item));
                if (kept.size() < 16) continue;
                std::lock_guard<std::mutex> lock(mutex);
                for (auto& mine : kept) exchange.push_back(std::move(mine));
                kept.clear();
                // Drop what is there, made by any thread.
                for (size_t n = exchange.size() / 2; n; --n) {
                    if (!intact(*exchange.back())) ++damaged;
                    exchange.pop_back();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& item : exchange) EXPECT_TRUE(intact(*item));
    EXPECT_EQ(damaged.load(), 0);
}

TEST(BlockPoolTest, ArchiveAndCopiesTakeEntriesFromOnePool) {
    if (ORVIX_ADDRESS_SANITIZER)
        GTEST_SKIP() << "entries come from the plain allocator under AddressSanitizer";
    std::shared_ptr<CObject> read = RUNTIME_CLASS(CFileItem)->CreateObject();
    const void* block = read.get();
    read.reset();
    CFileItem original;
    original.m_strName = "file000001.cfg";
    std::shared_ptr<CFileItem> copy = CFileItem::Make(original);
    EXPECT_EQ(static_cast<const void*>(copy.get()), block);
    EXPECT_EQ(copy->m_strName, "file000001.cfg");
}

}  // namespace
