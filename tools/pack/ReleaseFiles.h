#pragma once
// Reading the publisher's structured files named on the command line: a catalogue or
// a text table, told apart by the header string they start with. Files are read whole
// into memory and decoded from there, so a damaged file is reported, never half used.

#include <string>
#include <string_view>

class CFileManager;
class CTextListManager;

namespace pack {

enum class EFileKind { Catalogue, TextTable, Unknown };

// False (with `error`) when the file cannot be read, or is a folder.
bool ReadLocalFile(const std::string& path, std::string& bytes, std::string& error);

// The kind by the header string; `header` receives that string ("" when the data does
// not even hold one).
EFileKind RecognizeFile(std::string_view bytes, std::string& header);

bool ParseCatalogue(std::string_view bytes, CFileManager& catalogue, std::string& error);
bool ParseTextTable(std::string_view bytes, CTextListManager& table, std::string& error);

// A catalogue as a launcher accepts it (full form, version 2.0), read from `path`.
bool LoadReleaseCatalogue(const std::string& path, CFileManager& catalogue, std::string& error);

}  // namespace pack
