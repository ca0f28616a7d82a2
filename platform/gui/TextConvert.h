#pragma once
// Texts are 8-bit bytes in the publisher's code page everywhere; they become UTF-8 only
// where they are drawn or handed to the toolkit. The code page is a build setting
// (ORVIX_CODEPAGE, CP936 by default).

#include <string>

namespace gui {

// The code page the texts are in, as iconv names it.
const char* TextCodePage();

// `text` converted to UTF-8. A byte sequence that is not valid in the code page becomes
// U+FFFD (one per offending byte, an incomplete sequence at the end one in all), and
// the conversion goes on after it: the result is always valid UTF-8.
std::string ToUtf8(const std::string& text);

}  // namespace gui
