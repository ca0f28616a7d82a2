#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/SharedText.h"
#include "formats/ShortText.h"

namespace {

template <class T>
class TextTest : public ::testing::Test {};
using TextTypes = ::testing::Types<CSharedText, CShortText>;
TYPED_TEST_SUITE(TextTest, TextTypes);

// Both kinds behave as the string they hold, on both sides of the inline limit.
TYPED_TEST(TextTest, BehavesAsItsString) {
    const std::string samples[] = {"", "a", std::string(15, 'x'), std::string(16, 'y'),
                                   "data\\area012\\part3\\", std::string("n\0ul", 4),
                                   std::string(5000, 'z')};
    for (const std::string& s : samples) {
        SCOPED_TRACE(s.size());
        TypeParam t(s);
        EXPECT_EQ(t.size(), s.size());
        EXPECT_EQ(t.empty(), s.empty());
        EXPECT_EQ(std::string_view(t), s);
        EXPECT_EQ(std::string(t.data(), t.size()), s);
        EXPECT_EQ(t.c_str()[s.size()], '\0');
        EXPECT_TRUE(t == s);
        EXPECT_TRUE(s == t);
        EXPECT_TRUE(t != s + "!");
        EXPECT_EQ(t + "!", s + "!");
        EXPECT_EQ("<" + t, "<" + s);
        EXPECT_EQ(std::string("<") + t + '>', "<" + s + ">");

        TypeParam copy = t;
        TypeParam moved = std::move(copy);
        EXPECT_EQ(moved, t);
        EXPECT_TRUE(copy.empty());
        copy = moved;  // assignment over an empty one
        moved = "other";
        EXPECT_EQ(copy, s);
        EXPECT_EQ(moved, "other");
        moved = copy;  // and over a held one
        EXPECT_EQ(moved, s);
        moved = moved;
        EXPECT_EQ(moved, s);
    }
}

TEST(ShortTextTest, FitsInSixteenBytesAndJoinsWithSharedText) {
    static_assert(sizeof(CShortText) == 16);
    static_assert(sizeof(CSharedText) == sizeof(void*));
    const CSharedText folder("data\\area012\\part3\\");
    const CShortText name("file042904.cfg");
    EXPECT_EQ(folder + name, "data\\area012\\part3\\file042904.cfg");
    // A failed read gives an empty view that points nowhere.
    EXPECT_TRUE(CShortText(std::string_view()).empty());
    EXPECT_TRUE(CSharedText(std::string_view()).empty());
}

TEST(TextPoolTest, RepeatedTextsShareOneBlockThatOutlivesThePool) {
    CSharedText a, b, c;
    {
        CTextPool pool;
        a = pool.Intern("pack0005.fix");
        b = pool.Intern(std::string("pack0005.fix"));
        c = pool.Intern("pack0006.fix");
        EXPECT_TRUE(pool.Intern("").empty());
        EXPECT_EQ(pool.Count(), 2u);
    }
    EXPECT_TRUE(a.SharesBlockWith(b));
    EXPECT_FALSE(a.SharesBlockWith(c));
    EXPECT_EQ(b, "pack0005.fix");
    EXPECT_EQ(c, "pack0006.fix");
    // A copy is its own value: replacing it leaves the others alone.
    b = "other";
    EXPECT_EQ(a, "pack0005.fix");
}

// Copies of one block are made and dropped on several threads at once (the hashing
// threads of a comparison read the entries); run under a sanitizer this shows races
// on the count.
TEST(TextPoolTest, CopiesOnManyThreadsKeepTheBlock) {
    const CSharedText text("data\\area012\\part3\\");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CSharedText copy = text;
                if (copy.size() != text.size()) std::abort();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(text, "data\\area012\\part3\\");
}

}  // namespace
