#pragma once
// Letter case in the publisher's 8-bit multibyte text: only ASCII letters have a case,
// and the byte after a double-byte lead byte (0x81 to 0xFE in the publisher's code
// page) is part of that character, never a letter of its own.

#include <cstdint>
#include <string>
#include <string_view>

bool MbsEqualNoCase(std::string_view a, std::string_view b);
std::string MbsUpper(std::string_view text);
// MbsUpper(a) == MbsUpper(b), without building either.
bool MbsUpperEqual(std::string_view a, std::string_view b);
// A hash of MbsUpper(text), going on from `hash` (FNV-1a), without building it.
uint64_t MbsUpperHash(std::string_view text, uint64_t hash = 14695981039346656037ull);
