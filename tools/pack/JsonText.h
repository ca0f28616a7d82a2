#pragma once
// Byte strings of the publisher's files as JSON strings. The files hold 8-bit text in
// the publisher's code page, which is often not UTF-8; JSON needs UTF-8. The escape:
// every byte that is not part of a well-formed UTF-8 sequence, and every "%" byte, is
// written as "%" and two uppercase hexadecimal digits; all other bytes are kept. So
// the output is always valid UTF-8, text that is already UTF-8 (and has no "%") reads
// as itself, and DecodeJsonText gives back the exact bytes.

#include <string>
#include <string_view>

namespace pack {

std::string EncodeJsonText(std::string_view bytes);
// The inverse; false when `text` holds a "%" that is not followed by two hex digits.
bool DecodeJsonText(std::string_view text, std::string& bytes);

}  // namespace pack
