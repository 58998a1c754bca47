#pragma once

#include "platform/io/Status.h"

#include <cstdio>
#include <string>

// The file calls behind the standard streams' copies, in the system's own terms.

// A folder of this user's own under the system's temporary folder.
Status MakePrivateFolder(std::string& folder);
// Creates the file, which must not exist yet, for writing; a descriptor, or -1 with errno set.
int CreateNewFile(const std::string& path);
// Creates ".tarvo-stdin-XXXXXX.txt" in the current folder under a new name; the descriptor, or -1
// with errno set.
int CreateScriptCopy(std::string& path);
std::FILE* OpenForReading(const std::string& path);
// Removes the file, then the folder with what is left in it; either may be empty.
void RemoveFileAndFolder(const std::string& folder, const std::string& path);
// Reads and writes the descriptor's bytes as they are, with no line-end translation.
void UseBinaryMode(int fd);
