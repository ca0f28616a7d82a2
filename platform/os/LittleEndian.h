#pragma once
// Little-endian numbers in bytes, as the publisher's formats store them. Inline and
// constexpr: they sit in the inner loops of MD5 and extraction, where the compiler
// makes each one a single load.

#include <cstdint>

namespace os {

constexpr uint16_t LoadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace os
