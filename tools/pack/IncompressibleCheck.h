#pragma once
// Tells, cheaply, whether a chunk is worth giving to the compressor. Already compressed
// art and sound make up much of a game; deflating it costs the full match search and
// ends in stored blocks anyway. A chunk is called incompressible only when neither half
// of deflate could win more than about a tenth of a percent on it: its bytes are spread
// almost evenly over all 256 values, and almost none of it repeats within deflate's
// window. Any doubt sends the chunk to the compressor. The verdict is integer
// arithmetic over the bytes alone, so it is the same on every machine.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

class CIncompressibleCheck {
public:
    bool IsIncompressible(const uint8_t* data, size_t size);

private:
    bool RepeatsLittle(const uint8_t* data, size_t size);

    std::vector<uint32_t> m_lastSeen;  // position of each hashed 8-byte sequence
};

}  // namespace pack
