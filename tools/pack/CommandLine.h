#pragma once
// The arguments of one command: positionals and "--name value" options, in any order.
// "--name=value" is accepted too, "--" ends the options, "-h" and "--help" ask for the
// command's help. An option is given at most once, unless the command lets it repeat.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pack {

class CCommandLine {
public:
    // `valueOptions` are the option names (without "--") that the command knows; each
    // takes one value. Those also in `repeatedOptions` may be given more than once.
    // False on bad usage, with Error() telling what was wrong.
    bool Parse(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& repeatedOptions = {});

    bool HelpRequested() const { return m_bHelp; }
    const std::vector<std::string>& Positionals() const { return m_positionals; }
    // The value of an option; for a repeated one, the first.
    std::optional<std::string> Value(const std::string& name) const;
    // Every value of an option, in the order given.
    std::vector<std::string> Values(const std::string& name) const;
    const std::string& Error() const { return m_strError; }

private:
    bool m_bHelp = false;
    std::vector<std::string> m_positionals;
    std::map<std::string, std::vector<std::string>> m_values;
    std::string m_strError;
};

// A decimal number of at most `max`, digits only. False for anything else.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value);

}  // namespace pack
