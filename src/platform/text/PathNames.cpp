/*
 * Cuts UTF-8 paths into parts and finds files whose names on disk differ from the wanted ones in
 * ASCII letter case. The search first tries the path as written, then rebuilds it folder by
 * folder, listing a folder only when a component does not exist with the wanted spelling and type.
 * Paths stay UTF-8 strings throughout and turn into the library's or the system's own form just
 * where the file system is asked. No state is kept between calls.
 */
#include "platform/text/PathNames.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

#ifdef _WIN32
// The UTF-8 path as the system's wide calls take it.
int WideMode(const std::string& path) {
    // The first call only measures. Invalid UTF-8 or an empty path gives 0, and the mode 0
    // returned then matches neither a file nor a folder.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
    if (n <= 0)
        return 0;
    std::wstring wide(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(), n);
    struct _stat64 st {};
    return ::_wstat64(wide.c_str(), &st) == 0 ? int(st.st_mode) : 0;
}

bool IsRegularFile(const std::string& path) {
    return (WideMode(path) & _S_IFMT) == _S_IFREG;
}

bool IsFolder(const std::string& path) {
    return (WideMode(path) & _S_IFMT) == _S_IFDIR;
}
#else
bool IsRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded ('A' 65 becomes 97); bytes of multi-byte UTF-8 characters must
        // match exactly.
        const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly)
            return false;
    }
    return true;
}

// The first entry of the folder, in name order, that matches the name apart from letter case.
bool MatchInFolder(const std::string& folder, const std::string& name, bool wantFolder, std::string& found) {
    std::error_code ec;
    // An empty folder stands for the current directory, as at the start of a relative path.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : FileSystemPath(folder), ec);
    if (ec)
        return false;
    std::vector<std::string> candidates;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string entry = Utf8Path(it->path().filename());
        if (EqualIgnoringAsciiCase(entry, name))
            candidates.push_back(entry);
    }
    // Directory order is unspecified, so sorting by bytes makes the choice repeatable: "CAT.gif"
    // comes before "Cat.gif".
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& entry : candidates) {
        // Plain joining works because the folder is empty or ends in '/'. The caller may pass one
        // string as both folder and found, so found is written only just before returning.
        const std::string path = folder + entry;
        if (wantFolder ? IsFolder(path) : IsRegularFile(path)) {
            found = path;
            return true;
        }
    }
    return false;
}

} // namespace

// For "C:\art\cat.tar.gif" nameStart ends at 7, giving "C:", "\art\", "cat.tar" and ".gif".
// Without a dot in the name, ext stays empty.
PathParts SplitPath(const std::string& path) {
    PathParts parts;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    size_t nameStart = start;
    for (size_t i = start; i < path.size(); ++i) {
        if (IsSeparator(path[i]))
            nameStart = i + 1;
    }
    parts.dir = path.substr(start, nameStart - start);
    const std::string name = path.substr(nameStart);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) {
        parts.fname = name;
    } else {
        parts.fname = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

std::string WithForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool FindFileIgnoringCase(const std::string& path, std::string& found) {
    if (path.empty())
        return false;
    if (IsRegularFile(path)) {
        found = path;
        return true;
    }
    // Walk the components: each one kept when it exists as written, else matched ignoring case.
    std::string resolved;
    size_t pos = 0;
    if (path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    // With "art/cat.gif" on a case-sensitive disk, "Art/Cat.GIF" takes resolved from empty to
    // "art/" and then "art/cat.gif".
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        const bool last = slash == std::string::npos;
        if (last)
            slash = path.size();
        const std::string name = path.substr(pos, slash - pos);
        pos = slash + 1;
        // Doubled slashes collapse into one here.
        if (name.empty())
            continue;
        const std::string exact = resolved + name;
        // "." and ".." pass without a look at the disk.
        if (name == "." || name == ".." || (last ? IsRegularFile(exact) : IsFolder(exact))) {
            resolved = exact;
        } else if (!MatchInFolder(resolved, name, !last, resolved)) {
            return false;
        }
        if (!last)
            resolved += '/';
    }
    // Needed for paths that end in '/', "." or "..", which can get through the walk without naming
    // a file. found is still unchanged on failure.
    if (!IsRegularFile(resolved))
        return false;
    found = resolved;
    return true;
}

std::string LowerCaseExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return ext;
}

fs::path FileSystemPath(const std::string& utf8) {
    // The char8_t view tells the library that the bytes are UTF-8, whatever the system's narrow
    // encoding.
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Path(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
