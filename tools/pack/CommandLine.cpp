/*
 * Sorts a command's arguments into positionals and option values in one left-to-right pass, then
 * answers lookups from what that pass stored. Parse adds to the members without clearing them, so
 * a second call on one object would count the first call's options as already given.
 */
#include "tools/pack/CommandLine.h"

#include <algorithm>

namespace pack {

bool CCommandLine::Parse(const std::vector<std::string>& args,
                         const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& repeatedOptions) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are positionals too.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on, so a bad option after "-h" still fails.
        if (arg == "-h" || arg == "--help") {
            m_bHelp = true;
            continue;
        }
        if (arg.compare(0, 2, "--") != 0) {
            m_strError = "unknown option '" + arg + "'";
            return false;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Cut at the first '=': "--url=a=b" gives "url" and "a=b", and "--url=" gives an empty
        // value.
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (std::find(valueOptions.begin(), valueOptions.end(), name) == valueOptions.end()) {
            m_strError = "unknown option '--" + name + "'";
            return false;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                m_strError = "option '--" + name + "' needs a value";
                return false;
            }
            // Taken whatever it looks like: in "--out --help", "--help" is the value.
            value = args[++i];
        }
        // A list created here gets its first value below, so Value can rely on front().
        std::vector<std::string>& values = m_values[name];
        if (!values.empty() && std::find(repeatedOptions.begin(), repeatedOptions.end(), name) ==
                                   repeatedOptions.end()) {
            m_strError = "option '--" + name + "' given twice";
            return false;
        }
        values.push_back(std::move(*value));
    }
    return true;
}

std::optional<std::string> CCommandLine::Value(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) return std::nullopt;
    return it->second.front();
}

std::vector<std::string> CCommandLine::Values(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>() : it->second;
}

bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
    // The largest uint64_t has 20 digits; leading zeros count towards that length.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    // Set on success only: after false the caller's variable is unchanged.
    value = v;
    return true;
}

}  // namespace pack
