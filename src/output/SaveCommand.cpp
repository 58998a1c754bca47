#include "output/SaveCommand.h"

#include <filesystem>
#include <system_error>

bool IsSameFile(const std::string& documentPath, const std::string& target) {
    if (documentPath == target)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(documentPath, target, error) && !error;
}
