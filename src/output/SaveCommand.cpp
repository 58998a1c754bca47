/*
 * Tells whether a save's target is the document's own file, and which save type its extension
 * implies.
 */
#include "output/SaveCommand.h"

#include "platform/text/PathNames.h"

#include <filesystem>
#include <system_error>

bool IsSameFile(const std::string& documentPath, const std::string& target) {
    if (documentPath == target)
        return true;
    std::error_code error;
    // Passing the error code makes a target that does not exist yet give false instead of an
    // exception.
    return std::filesystem::equivalent(FileSystemPath(documentPath), FileSystemPath(target), error) && !error;
}

std::optional<SaveType> SaveTypeForPath(const std::string& path) {
    const std::string ext = LowerCaseExtension(path);
    if (ext == ".gif")
        return SaveType::Gif;
    // The extension alone never yields PaletteBmp.
    if (ext == ".bmp")
        return SaveType::FullColorBmp;
    if (ext == ".txt")
        return SaveType::Script;
    return std::nullopt;
}
