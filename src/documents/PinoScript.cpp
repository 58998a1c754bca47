/*
 * Splits the bytes of a script into blank-separated tokens and fills the command table from them.
 * ReadScriptCommands drives everything: it expects a line number, then a keyword, then as many
 * arguments as that keyword takes, so line breaks matter only after REM. Bytes come through
 * ScriptSource one at a time, and the reader looks at a byte before taking it. The first command
 * that does not fit stops the reading with a message, and the commands before it stay counted in
 * the table.
 */
#include "documents/PinoScript.h"

#include "platform/io/InputFile.h"
#include "platform/text/PathNames.h"
#include "platform/text/TextEncoding.h"

#include <cstdio>

namespace {

bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

enum class TokenRead { Ok, End, TooLong };

// The next token; the blank that ends it stays unread. A token over the limit is read to its end
// and reported with its first kMaxScriptToken bytes.
TokenRead ReadToken(ScriptSource& source, std::string& token) {
    token.clear();
    int c = source.Peek();
    while (c >= 0 && IsBlank(c)) {
        source.Get();
        c = source.Peek();
    }
    if (c < 0)
        return TokenRead::End;
    bool tooLong = false;
    while (c >= 0 && !IsBlank(c)) {
        // A token of exactly 255 bytes is still Ok; the 256th byte sets tooLong. The loop goes on
        // consuming, so the next read starts after the whole token and not in its middle.
        if (token.size() < kMaxScriptToken)
            token.push_back(char(c));
        else
            tooLong = true;
        source.Get();
        c = source.Peek();
    }
    return tooLong ? TokenRead::TooLong : TokenRead::Ok;
}

// A whole token as a signed 32-bit decimal number.
bool ParseWholeNumber(const std::string& token, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i == token.size())
        return false;
    int64_t v = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        v = v * 10 + (token[i] - '0');
        // Stopping just above 2147483648 keeps v far from 64-bit overflow however many digits
        // follow. That one extra value is let through for "-2147483648"; without the minus sign
        // the check after the loop refuses it.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

void SkipRestOfLine(ScriptSource& source) {
    for (int c = source.Get(); c >= 0 && c != '\n'; c = source.Get()) {
    }
}

std::string ScriptFileName(const std::string& folder, const std::string& name) {
    std::string converted;
    // Conversion comes before the slashes are changed, because in code page 932 the second byte of
    // a character can equal a backslash. A name that does not convert is used with its bytes as
    // they are. The folder is joined as it stands, so it has to bring its own trailing separator.
    if (!Cp932ToUtf8(name, converted))
        converted = name;
    return folder + WithForwardSlashes(converted);
}

// Shows the command-error message; the failure names the line and the command.
Status ShowCommandError(Prompt& prompt, int32_t line, const std::string& keyword) {
    char text[64];
    std::snprintf(text, sizeof text, "%d", line);
    const std::string message =
        "コマンドエラー Line = " + std::string(text) + " Command = " + Cp932ToUtf8Lossy(keyword);
    prompt.MessageBox(message, PromptButtons::Ok, PromptIcon::Exclamation);
    return Status(StatusCode::Damaged, "a script command error on line " + std::string(text) + " (" +
                                           Cp932ToUtf8Lossy(keyword) + ")");
}

} // namespace

// ReadScriptCommands does not call this: without a reset, entries past the new count keep what an
// earlier script left there.
void PinoScriptTable::ResetTable() {
    for (int i = 0; i < MAX_SCRIPT_COMMANDS; ++i) {
        m_strCommand[i].clear();
        m_strArgument[i].clear();
        m_nLine[i] = 0;
        m_nDuration[i] = 1000;
        m_nMoveValue[i] = 0;
    }
    m_nCommandCount = 0;
}

int ScriptSource::Peek() {
    // Bytes are returned as unsigned char, so that Japanese text with bytes from 0x80 up is not
    // taken for the negative end mark.
    if (!m_file)
        return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1;
    // For a file, m_text is a view of the part of m_buffer last filled. It is refilled only once
    // m_pos has passed its end, so Get may advance without looking at the buffer.
    if (m_pos >= m_text.size()) {
        const size_t n = m_file->Read(m_buffer, sizeof m_buffer);
        m_text = std::string_view(m_buffer, n);
        m_pos = 0;
        if (n == 0)
            return -1;
    }
    return static_cast<unsigned char>(m_text[m_pos]);
}

Status ReadScriptCommands(ScriptSource& source, const std::string& folder, PinoScriptTable& table,
                          Prompt& prompt) {
    int32_t n = 0;
    int32_t lastLine = 0;
    std::string token;
    std::string keyword;
    for (;;) {
        TokenRead r = ReadToken(source, token);
        if (r == TokenRead::End)
            break;
        int32_t line = 0;
        if (r != TokenRead::Ok || !ParseWholeNumber(token, line)) {
            // Where a line number belongs: most often the previous command lacks an argument.
            table.m_nCommandCount = n;
            return ShowCommandError(prompt, lastLine, token);
        }
        lastLine = line;
        r = ReadToken(source, keyword);
        if (r != TokenRead::Ok) {
            table.m_nCommandCount = n;
            return ShowCommandError(prompt, line, keyword);
        }

        std::string argument;
        // Stored for each command that has no time of its own, in place of the 1000 that
        // ResetTable sets.
        int32_t duration = 10;
        int32_t moveValue = 0;
        bool ok = true;
        if (keyword == "START" || keyword == "SHOW") {
            // Once ok is false the later reads are skipped, and the argument built from the bad
            // token is dropped with the command.
            ok = ReadToken(source, token) == TokenRead::Ok;
            argument = ScriptFileName(folder, token);
            ok = ok && ReadToken(source, token) == TokenRead::Ok && ParseWholeNumber(token, duration);
        } else if (keyword == "PLAY") {
            ok = ReadToken(source, token) == TokenRead::Ok;
            argument = ScriptFileName(folder, token);
        } else if (keyword == "GOTO" || keyword == "GOSUB" || keyword == "SUB" || keyword == "IF") {
            ok = ReadToken(source, token) == TokenRead::Ok;
            argument = token;
        } else if (keyword == "MOVE") {
            // MOVE keeps both forms: "-5" is stored as the number -5 and as the text "-5".
            ok = ReadToken(source, token) == TokenRead::Ok && ParseWholeNumber(token, moveValue);
            argument = token;
        } else if (keyword == "REM") {
            // The byte that ended the keyword is still unread. For a REM with nothing after it
            // that byte can be the line break itself, so the skip ends there and the next line is
            // kept.
            SkipRestOfLine(source);
        } else if (keyword != "RETURN" && keyword != "ENDIF" && keyword != "END") {
            ok = false;
        }
        if (!ok) {
            table.m_nCommandCount = n;
            return ShowCommandError(prompt, line, keyword);
        }

        // An entry is written only when all its arguments were read, so a failing command leaves
        // no half-filled entry below the count.
        table.m_nLine[n] = line;
        table.m_strCommand[n] = keyword;
        table.m_strArgument[n] = std::move(argument);
        table.m_nDuration[n] = duration;
        table.m_nMoveValue[n] = moveValue;
        ++n;
        // Checked right after the count grows, which keeps n at 511 or less whenever an entry is
        // written.
        if (n == MAX_SCRIPT_COMMANDS) {
            prompt.MessageBox("コマンドライン数がオーバーしました。", PromptButtons::Ok,
                              PromptIcon::Exclamation);
            break;
        }
    }
    table.m_nCommandCount = n;
    return Status::Ok();
}

int32_t LeadingNumber(std::string_view token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    int64_t v = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        // Digits stop being added once the value is past 32 bits, but the loop still runs over
        // them. "99999999999" stops growing at 9999999999 and is returned as INT32_MAX; "12ab"
        // gives 12 and "-" gives 0.
        if (v <= int64_t(INT32_MAX) + 1)
            v = v * 10 + (token[i] - '0');
    }
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}
