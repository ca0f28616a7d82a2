/*
 * Turns catalogue records into JSON from the inside out: the builders for one package and one
 * entry write their own fields and share AddStatus for the file status, Lists runs them over a
 * whole catalogue, and the two document builders arrange its arrays. ordered_json keeps keys in
 * insertion order, so the order of the assignments here is the order in the output.
 */
#include "tools/pack/CatalogueJson.h"

#include "formats/FileManager.h"
#include "tools/pack/JsonText.h"

namespace pack {
namespace {

// Adds to an object the caller has begun, so these five keys land after those already set, last in
// packages and entries alike.
void AddStatus(nlohmann::ordered_json& out, const CFileStatus& status) {
    out["size"] = status.m_size;
    out["attribute"] = status.m_attribute;
    out["ctime"] = status.m_ctime.GetTime();
    out["mtime"] = status.m_mtime.GetTime();
    out["atime"] = status.m_atime.GetTime();
}

nlohmann::ordered_json Lists(const CFileManager& catalogue) {
    nlohmann::ordered_json out;
    // Each key gets its array before the loop, so a catalogue without packages or entries gives []
    // and not null.
    out["packages"] = nlohmann::ordered_json::array();
    for (const auto& package : catalogue.m_compressList.Items())
        out["packages"].push_back(PackageToJson(*package));
    out["entries"] = nlohmann::ordered_json::array();
    for (const auto& entry : catalogue.Items()) out["entries"].push_back(EntryToJson(*entry));
    return out;
}

}  // namespace

nlohmann::ordered_json PackageToJson(const CCompressItem& package) {
    nlohmann::ordered_json out;
    out["folder"] = EncodeJsonText(package.m_strFolder);
    out["name"] = EncodeJsonText(package.m_strName);
    AddStatus(out, package.m_status);
    return out;
}

nlohmann::ordered_json EntryToJson(const CFileItem& entry) {
    nlohmann::ordered_json out;
    out["directory"] = entry.m_bDirectory;
    out["folder"] = EncodeJsonText(entry.m_strFolder);
    out["name"] = EncodeJsonText(entry.m_strName);
    out["package"] = EncodeJsonText(entry.m_strPackage);
    out["partIndex"] = entry.m_wPartIndex;
    out["moreParts"] = entry.m_wMoreParts;
    out["fileSize"] = entry.m_dwFileSize;
    out["storedSize"] = entry.m_dwStoredSize;
    out["partLength"] = entry.m_dwPartLength;
    out["partOffset"] = entry.m_dwPartOffset;
    out["serverFolder"] = EncodeJsonText(entry.m_strServerFolder);
    AddStatus(out, entry.m_status);
    return out;
}

nlohmann::ordered_json CatalogueToJson(const CFileManager& catalogue) {
    nlohmann::ordered_json out;
    out["header"] = EncodeJsonText(catalogue.m_strHeader);
    out["version"] = catalogue.m_dwVersion;
    out["reserved"] = catalogue.m_dwReserved;
    out["time"] = catalogue.m_time.GetTime();
    // The arrays are moved out of a temporary whose own key order plays no part: packages come
    // first here, entries first in NeededToJson.
    nlohmann::ordered_json lists = Lists(catalogue);
    out["packages"] = std::move(lists["packages"]);
    out["entries"] = std::move(lists["entries"]);
    return out;
}

nlohmann::ordered_json NeededToJson(const CFileManager& needed) {
    nlohmann::ordered_json lists = Lists(needed);
    nlohmann::ordered_json out;
    out["entries"] = std::move(lists["entries"]);
    out["packages"] = std::move(lists["packages"]);
    return out;
}

}  // namespace pack
