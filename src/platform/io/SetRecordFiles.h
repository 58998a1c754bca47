#pragma once

#include <cstddef>
#include <string>

// The file calls behind a set's record of its renames, in the system's own terms.

// The path made absolute against the working folder, so that a record outlives the folder of the
// save that wrote it; as it was when the working folder is not known.
std::string AbsolutePath(const std::string& path);
// Hands the folder's entries (a rename, a removal) to the disk, where the system needs telling.
void SyncFolder(const std::string& folder);
// Writes the text complete on disk under a temporary name and renames it to path: the file holds
// all of it or is not there (its folder is the caller's to sync). False, with errno's value in error, on a
// failure.
bool WriteWholeFile(const std::string& path, const std::string& text, int& error);

enum class OwnFileRead { Missing, Read, NotOwn, Failed };
// Reads a file that is regular (no link) and this user's own, of at most maxBytes; NotOwn for any
// other, Failed with errno's value in error when it cannot be opened.
OwnFileRead ReadOwnFile(const std::string& path, size_t maxBytes, std::string& text, int& error);
// Whether the path names a regular file of this user's own, not through a link.
bool IsOwnRegularFile(const std::string& path);
// Renames over an existing file; false, with errno's value in error, on a failure.
bool RenameOver(const std::string& from, const std::string& to, int& error);
void RemoveFile(const std::string& path);
