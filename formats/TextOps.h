/*
 * Gives a text type its string operations by casting to the derived class and calling its view,
 * with no virtual call and no data in the base. Comparisons work on the views without copying,
 * while str, substr and the concatenations return strings that own their characters.
 */
#pragma once
// The string operations that the catalogue's compact text types share: comparison,
// concatenation and conversion, all through the text's view. A type joins with
// `class T : public CTextOps<T>` and a `std::string_view view() const`.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

template <class T>
class CTextOps {
public:
    size_t size() const { return Self().view().size(); }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    std::string str() const { return std::string(Self().view()); }
    operator std::string_view() const { return Self().view(); }
    // For the many callers that take a const std::string&.
    operator std::string() const { return str(); }
    // The index is unchecked and must be below size(); likewise back() needs a text that is not
    // empty.
    char operator[](size_t i) const { return Self().view()[i]; }
    char back() const { return Self().view().back(); }
    size_t find(char c, size_t from = 0) const { return Self().view().find(c, from); }
    size_t rfind(char c, size_t from = std::string_view::npos) const {
        return Self().view().rfind(c, from);
    }
    // A count past the end is cut short, but a start beyond size() throws std::out_of_range.
    std::string substr(size_t from, size_t count = std::string_view::npos) const {
        return std::string(Self().view().substr(from, count));
    }

    friend bool operator==(const T& a, const T& b) { return a.view() == b.view(); }
    friend bool operator==(const T& a, std::string_view b) { return a.view() == b; }
    // Without the exact const char* and std::string forms, such an argument could convert equally
    // well to T or to a view, and the call would be ambiguous.
    friend bool operator==(const T& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const T& a, const std::string& b) { return a.view() == b; }
    // Orders by unsigned byte value with no regard to case, so "B" comes before "a".
    friend bool operator<(const T& a, const T& b) { return a.view() < b.view(); }

    friend std::string operator+(const T& a, std::string_view b) { return Join(a.view(), b); }
    friend std::string operator+(std::string_view a, const T& b) { return Join(a, b.view()); }
    friend std::string operator+(const T& a, const T& b) { return Join(a.view(), b.view()); }
    friend std::string operator+(const T& a, const char* b) { return Join(a.view(), b); }
    friend std::string operator+(const char* a, const T& b) { return Join(a, b.view()); }
    friend std::string operator+(const T& a, const std::string& b) { return Join(a.view(), b); }
    friend std::string operator+(const std::string& a, const T& b) { return Join(a, b.view()); }
    // The one-character view points at the parameter, which lives until Join has copied it.
    friend std::string operator+(const T& a, char b) { return Join(a.view(), std::string_view(&b, 1)); }
    friend std::string operator+(char a, const T& b) { return Join(std::string_view(&a, 1), b.view()); }

    static std::string Join(std::string_view a, std::string_view b) {
        std::string out;
        // One reservation for both parts spares the second append a reallocation.
        out.reserve(a.size() + b.size());
        out.append(a).append(b);
        return out;
    }

private:
    const T& Self() const { return static_cast<const T&>(*this); }
};

// Two texts of different kinds (a folder and a name).
template <class A, class B>
    requires(std::is_base_of_v<CTextOps<A>, A> && std::is_base_of_v<CTextOps<B>, B> &&
             !std::is_same_v<A, B>)
std::string operator+(const A& a, const B& b) {
    // Two texts of the same type use the friend operator instead, which the constraint keeps apart
    // from this one.
    return CTextOps<A>::Join(a.view(), b.view());
}
