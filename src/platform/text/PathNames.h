#pragma once

#include <filesystem>
#include <string>

// A path cut into its four parts; joined in order they give the path back. Both '/' and '\' end a
// folder. drive is "X:" on a path that starts with a drive letter, else empty; dir runs up to and
// including the last separator; ext starts at the last '.' of the file name.
struct PathParts {
    std::string drive;
    std::string dir;
    std::string fname;
    std::string ext;
};

PathParts SplitPath(const std::string& path);

// The extension of the path's file name from its last '.', in ASCII lower case (".gif"); empty when
// the name after the last '/' has no '.'. What decides the kind of a file the program opens or writes.
std::string LowerCaseExtension(const std::string& path);

// The path with every '\' turned into '/'.
std::string WithForwardSlashes(std::string path);

// The path of an existing regular file for a name written in a script: the name itself when it
// exists, otherwise the first entry (in name order) of each folder along the way whose name matches
// the wanted one apart from ASCII letter case. False when there is no such file. Only reads
// folder listings.
[[nodiscard]] bool FindFileIgnoringCase(const std::string& path, std::string& found);

// A UTF-8 path as the standard library's, and back: the same bytes on POSIX, UTF-16 on Windows,
// where a plain string would go through the system's code page and lose what it lacks.
std::filesystem::path FileSystemPath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);
