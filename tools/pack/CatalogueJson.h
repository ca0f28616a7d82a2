#pragma once
// Catalogues, their entries and their packages as JSON objects, every field of the
// records under a stable key, strings escaped as JsonText.h describes.

#include <nlohmann/json.hpp>

class CCompressItem;
class CFileItem;
class CFileManager;

namespace pack {

nlohmann::ordered_json PackageToJson(const CCompressItem& package);
nlohmann::ordered_json EntryToJson(const CFileItem& entry);
// header, version, reserved, time, packages, entries.
nlohmann::ordered_json CatalogueToJson(const CFileManager& catalogue);
// What an update would do: entries to unpack and packages to fetch.
nlohmann::ordered_json NeededToJson(const CFileManager& needed);

}  // namespace pack
