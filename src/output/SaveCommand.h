#pragma once

#include <optional>
#include <string>

// The parts of the save command that do not depend on a window: the file types, the checks on the
// chosen target, and the messages.

enum class SaveType {
    Gif = 1,          // an animated GIF, written frame by frame by the save job
    FullColorBmp = 2, // the current frame as a 24-bit BMP file
    PaletteBmp = 3,   // the current frame as a 256-colour BMP file
    Script = 4,       // the script export (GIF and script documents)
};

constexpr char kSameNameMessage[] =
    "読み出しファイル名と書き込みファイル名が同じです。ファイル名を変更してください。";
constexpr char kOverwriteQuestion[] = "ファイルはすでに存在します。\n上書きしますか?";

// The type a target's extension implies: ".gif" GIF, ".bmp" full-colour BMP, ".txt" script; none
// for any other.
std::optional<SaveType> SaveTypeForPath(const std::string& path);

// Whether the target is the document's own file: the same path, or another path to the same file.
bool IsSameFile(const std::string& documentPath, const std::string& target);
