#pragma once

#include "platform/host/Prompt.h"
#include "platform/io/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class InputFile;

constexpr int MAX_SCRIPT_COMMANDS = 512;
// The longest keyword or argument token of a script, in bytes.
constexpr size_t kMaxScriptToken = 255;

// The command table of a script: entry i is the i-th command of the file.
struct PinoScriptTable {
    std::string m_strCommand[MAX_SCRIPT_COMMANDS];
    // File names as the folder of the script followed by the name (UTF-8, '/' separators); labels
    // and other tokens as written.
    std::string m_strArgument[MAX_SCRIPT_COMMANDS];
    int32_t m_nLine[MAX_SCRIPT_COMMANDS] = {};
    int32_t m_nDuration[MAX_SCRIPT_COMMANDS] = {};
    int32_t m_nMoveValue[MAX_SCRIPT_COMMANDS] = {};
    int32_t m_nCommandCount = 0;

    // Every entry back to its default.
    void ResetTable();
};

// The bytes of a script, from memory or from an open file, read one at a time.
class ScriptSource {
public:
    explicit ScriptSource(std::string_view text) : m_text(text) {}
    explicit ScriptSource(InputFile& file) : m_file(&file) {}

    // The next byte, or -1 at the end.
    int Peek();
    int Get() {
        const int c = Peek();
        if (c >= 0)
            ++m_pos;
        return c;
    }

private:
    std::string_view m_text;
    InputFile* m_file = nullptr;
    size_t m_pos = 0;
    char m_buffer[1 << 14] = {};
};

// Reads the commands of a script into the table. A keyword outside the table, a missing argument,
// a token longer than kMaxScriptToken or a token that is not a number where one is expected show
// the command-error message and fail; the 512th command shows the overflow message and ends the
// reading with success. folder is put in front of every file name.
Status ReadScriptCommands(ScriptSource& source, const std::string& folder, PinoScriptTable& table,
                          Prompt& prompt);

// The leading decimal number of a token (an optional sign, then digits), 0 when it does not begin
// with one; values beyond 32 bits saturate.
int32_t LeadingNumber(std::string_view token);
