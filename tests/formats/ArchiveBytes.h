#pragma once
// Builds archive bytes by hand, field by field, so that tests state the encoding
// independently of the writer under test.

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

class CBytes {
public:
    CBytes& B(uint8_t v) {
        m_s.push_back(static_cast<char>(v));
        return *this;
    }
    CBytes& W(uint16_t v) { return B(v & 0xFF).B(v >> 8); }
    CBytes& D(uint32_t v) { return W(v & 0xFFFF).W(v >> 16); }
    CBytes& Raw(std::string_view s) {
        m_s.append(s);
        return *this;
    }
    // A string with the shortest length prefix.
    CBytes& S(std::string_view s) {
        if (s.size() < 0xFF)
            B(static_cast<uint8_t>(s.size()));
        else if (s.size() < 0xFFFE)
            B(0xFF).W(static_cast<uint16_t>(s.size()));
        else
            B(0xFF).W(0xFFFF).D(static_cast<uint32_t>(s.size()));
        return Raw(s);
    }
    // A record that brings a class not seen before: tag 0xFFFF and the class record.
    CBytes& NewClass(std::string_view name, uint16_t schema = 1) {
        return W(0xFFFF).W(schema).W(static_cast<uint16_t>(name.size())).Raw(name);
    }

    const std::string& Str() const { return m_s; }
    operator const std::string&() const { return m_s; }

private:
    std::string m_s;
};

}  // namespace testing_support
