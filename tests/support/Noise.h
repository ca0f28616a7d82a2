#pragma once
// Bytes that do not compress, from a seed, so that a file takes the room of its size in
// packages and every run makes the same ones.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

inline std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace testing_support
