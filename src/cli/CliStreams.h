#pragma once

#include "platform/io/Status.h"

#include <string>

// The name that stands for standard input as a FILE and standard output as an output.
inline bool IsStandardStream(const std::string& name) {
    return name == "-";
}

// A document read from standard input: a copy of it, named for its kind as its content tells
// (GIF, BMP, else a script), which the document opens like any file. A GIF or BMP copy is in a
// private temporary folder; a script's is in the current folder, whose files its picture names
// are relative to. The copy goes when this object goes.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // Reads the whole of standard input into the copy; refuses a movie, which is to be given by
    // its file name.
    Status Make();
    const std::string& Path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

// An output to standard output: written as any file into a private temporary folder, then
// copied to standard output by Deliver. Refused when standard output is a terminal.
class StandardOutputTarget {
public:
    StandardOutputTarget() = default;
    ~StandardOutputTarget();
    StandardOutputTarget(const StandardOutputTarget&) = delete;
    StandardOutputTarget& operator=(const StandardOutputTarget&) = delete;

    // A path to write, ending with the extension (".gif").
    Status Make(const std::string& extension);
    const std::string& Path() const { return m_path; }
    // Copies the written file to standard output.
    Status Deliver() const;

private:
    std::string m_folder;
    std::string m_path;
};
