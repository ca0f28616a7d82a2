#pragma once
// The JSON that 'inspect' prints for a file's bytes, and the one way JSON is written.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pack {

// A catalogue or a text table, recognised by its header. False with `error` for
// anything else or for damaged data.
bool InspectBytes(std::string_view bytes, nlohmann::ordered_json& out, std::string& error);

// Indented, with a final line break.
std::string DumpJson(const nlohmann::ordered_json& json);

}  // namespace pack
