#pragma once
// The profile functions over an INI file (format in IniFile.h): the launcher's only
// access to Config.ini and Config_temp.ini. Each call reads the file anew; a reader of
// many keys loads it once into a CProfileSnapshot (ProfileSnapshot.h), which gives the
// same values.

#include <cstddef>
#include <string>

namespace os {

// Copies the value of `key` (or `def` when the key is missing) into `buffer`, cut to
// size - 1 bytes and always zero-terminated; returns the number of bytes copied
// before the zero. A size of 0 copies nothing.
size_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                               char* buffer, size_t size, const std::string& path);

// The same, as a std::string of at most size - 1 bytes.
std::string GetPrivateProfileString(const char* section, const char* key, const char* def,
                                    size_t size, const std::string& path);

// A present, non-empty value is read as a signed decimal number: leading blanks, an
// optional sign, then digits up to the first other character (none gives 0), wrapping
// modulo 2^32 on overflow. A missing key or an empty value gives `def`.
int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& path);

// Creates the section and key when missing and replaces the value otherwise; every
// other line is kept byte for byte. The file is replaced atomically (a temporary file
// beside it, flushed to disk, renamed over it), so an interrupted write leaves the old
// file whole. False when the file could not be written or the names cannot be stored.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& path);

}  // namespace os
