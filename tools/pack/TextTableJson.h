#pragma once
// A text table as JSON: its header string and its texts sorted bytewise by key.

#include <nlohmann/json.hpp>
#include <string>

class CTextListManager;

namespace pack {

nlohmann::ordered_json TextTableToJson(const std::string& header, const CTextListManager& table);

}  // namespace pack
