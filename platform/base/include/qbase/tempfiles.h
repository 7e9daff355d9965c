// Temporary files. Every file is created exclusively (O_EXCL, mode 0600), so a name
// handed out is one this process owns; no name is ever handed out that another
// process could take first.
#pragma once

#include <string>
#include <string_view>

namespace qbase {

// The per-user temporary folder (mode 0700; see RuntimeFolder), ending with '/'.
std::string TempFolder();

// GetTempFileName: creates a new empty file named prefix (its first three bytes at
// a character boundary) + four hexadecimal digits + ".tmp" in folder (TempFolder()
// when empty) and returns its path; "" when no file could be created.
std::string GetTempFileName(std::string_view folder, std::string_view prefix);

// Creates a new empty file prefix + unique part + suffix in folder; "" on failure.
std::string CreateTempFile(std::string_view folder, std::string_view prefix, std::string_view suffix);

}  // namespace qbase
