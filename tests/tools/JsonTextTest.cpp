/*
 * Checks that EncodeJsonText turns arbitrary bytes into valid UTF-8 and that DecodeJsonText gets
 * the same bytes back, with a real JSON dump and parse in between. Valid UTF-8 passes through,
 * other bytes become a percent sign and two hex digits, and the percent sign itself is escaped.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/pack/JsonText.h"

namespace pack {
namespace {

TEST(JsonText, EscapesExactlyWhatIsNotUtf8AndRoundTrips) {
    struct Row {
        const char* what;
        std::string bytes;
        std::string text;
    };
    // The text "%C4" must become "%25C4"; left alone, it would decode to the single byte C4.
    const Row rows[] = {
        {"ascii path", "data\\map01.dat", "data\\map01.dat"},
        {"percent sign", "100%", "100%25"},
        {"text that looks escaped", "%C4", "%25C4"},
        {"GBK bytes", "\xC4\xE3\xBA\xC3.txt", "%C4%E3%BA%C3.txt"},
        {"two-byte UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"overlong slash", "\xC0\xAF", "%C0%AF"},
        {"surrogate", "\xED\xA0\x80", "%ED%A0%80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "%F4%90%80%80"},
        {"cut sequence at the end", "a\xE4\xB8", "a%E4%B8"},
        {"lead byte before ASCII", "\xE4x", "%E4x"},
        {"NUL and controls", std::string("a\0b\x01", 4), std::string("a\0b\x01", 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string text = EncodeJsonText(row.bytes);
        EXPECT_EQ(text, row.text);
        // Valid JSON with strict UTF-8 checks, and back to the same bytes.
        std::string dumped = nlohmann::json(text).dump();
        std::string parsed = nlohmann::json::parse(dumped).get<std::string>();
        std::string back;
        ASSERT_TRUE(DecodeJsonText(parsed, back));
        EXPECT_EQ(back, row.bytes);
    }
}

TEST(JsonText, DecodeRefusesABrokenEscape) {
    std::string bytes;
    // Two hex digits have to follow a percent sign: here they are missing, cut short or not hex.
    for (const char* text : {"%", "%4", "a%G0", "%%"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(DecodeJsonText(text, bytes));
    }
}

TEST(JsonText, EveryByteValueRoundTrips) {
    std::string all;
    // In rising order no byte from 0x80 up is followed by what would complete a UTF-8 sequence, so
    // that whole upper half goes through the escapes.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string back;
    std::string text = nlohmann::json::parse(nlohmann::json(EncodeJsonText(all)).dump());
    ASSERT_TRUE(DecodeJsonText(text, back));
    EXPECT_EQ(back, all);
}

}  // namespace
}  // namespace pack
