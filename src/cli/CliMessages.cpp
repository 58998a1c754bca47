/*
 * Prepares text for the terminal: names are made printable, and the program's Japanese messages
 * are swapped for English ones unless the locale is Japanese. UserMessage looks a message up by
 * its exact Japanese text, so the strings in the table must stay identical to those the rest of
 * the program produces.
 */
#include "cli/CliMessages.h"

#include "documents/GifDoc.h"
#include "output/GifWriter.h"
#include "output/PinoExport.h"
#include "output/SaveCommand.h"

#include <cstdio>
#include <cstdlib>

namespace {

// An entry matches the whole message unless prefix is set.
struct Translation {
    std::string_view japanese;
    std::string_view english; // empty: the failure line that follows says it
    bool prefix = false;      // the message starts with the text
    bool keepRest = false;    // with prefix: what follows the text (a reason) follows the translation
};

// Tried from the top, and the first match wins, so a longer prefix has to stand above a shorter
// one that it begins with.
const Translation kTranslations[] = {
    {"ファイルが開けません", ""},
    {"画像データが読み出せません", ""},
    {"コマンドエラー", "", true},
    {"ファイルが壊れている可能性があります。処理を続けますか？",
     "the file may be damaged; go on reading it?"},
    {kGifTableSizeMessage, ""},
    {kGifNoGlobalTableMessage, ""},
    {kGifFirstFramesMessage, "the GIF has more than 1024 frames; only the first 1024 are shown"},
    {kAppendOpenFailedMessage, "the file to add to cannot be opened", true, true},
    {kScreenTooSmallMessage, "the picture is larger than the GIF being added to"},
    {kSameNameMessage, "the output is the file being read; give another name"},
    {kTitleNotCp932Message, "the title holds characters a script cannot hold"},
    {kTitleBlankMessage, "the title holds a blank or a line end, which a script cannot hold in a file name",
     true},
    {kTitleTooLongMessage, "the title is too long for the file names of a script"},
    {"コマンドライン数がオーバーしました。", "the script has too many command lines"},
};

} // namespace

std::string ShownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass the
        // test for control characters; as unsigned they are 0x80 or more and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(byte));
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string Quoted(std::string_view text) {
    return "'" + ShownName(text) + "'";
}

bool JapaneseLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C
        // with LANG=ja_JP.UTF-8 gives false.
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string_view(value).substr(0, 2) == "ja";
    }
    return false;
}

std::string UserMessage(std::string_view text) {
    if (JapaneseLocale())
        return std::string(text);
    for (const Translation& t : kTranslations) {
        if (text == t.japanese)
            return std::string(t.english);
        // A text shorter than the prefix simply compares unequal, as substr stops at its end. With
        // keepRest the reason is carried over untranslated; without it, it is dropped.
        if (t.prefix && text.substr(0, t.japanese.size()) == t.japanese)
            return std::string(t.english) + std::string(t.keepRest ? text.substr(t.japanese.size()) : "");
    }
    // A message with no entry is shown in its own language, not lost.
    return std::string(text);
}
