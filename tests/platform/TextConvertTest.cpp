// Code-page texts become UTF-8 for drawing; bytes that are not text in the code page
// become replacement characters and never stop the conversion.
#include <gtest/gtest.h>

#include <algorithm>

#include <glib.h>

#include "platform/gui/TextConvert.h"

namespace {

#define FFFD "\xEF\xBF\xBD"

TEST(TextConvertTest, CodePageTextsAndBadBytes) {
    ASSERT_STREQ(gui::TextCodePage(), "CP936");
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    } rows[] = {
        {"empty", "", ""},
        {"ascii", "Notice 1.0", "Notice 1.0"},
        {"two characters", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"the unknown-provider label", "\xCE\xB4\xD6\xAA", "\xE6\x9C\xAA\xE7\x9F\xA5"},
        {"embedded NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"invalid byte between letters", "a\xFF" "b", "a" FFFD "b"},
        {"two invalid bytes between characters", "\xD6\xD0\xFF\xFF\xCE\xC4",
         "\xE4\xB8\xAD" FFFD FFFD "\xE6\x96\x87"},
        {"lead byte with a bad trail byte", "\x81 x", FFFD " x"},
        {"lead byte cut off at the end", "ab\xD6", "ab" FFFD},
    };
    for (const Row& row : rows) EXPECT_EQ(gui::ToUtf8(row.in), row.out) << row.name;
}

// Every one- and two-byte sequence converts to valid UTF-8 and to something for each
// byte pair (nothing is dropped silently).
TEST(TextConvertTest, AnyBytesGiveValidUtf8) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string in{static_cast<char>(a), static_cast<char>(b)};
            std::string out = gui::ToUtf8(in);
            std::replace(out.begin(), out.end(), '\0', ' ');  // NUL is kept, glib refuses it
            ASSERT_TRUE(g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
                << std::hex << a << " " << b;
            ASSERT_FALSE(out.empty()) << std::hex << a << " " << b;
        }
}

}  // namespace
