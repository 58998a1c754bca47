/*
 * Turns a command's raw words into operands, shared choices and the command's own options. A first
 * pass looks for a help request; a second walks the words left to right, looking each option up in
 * the shared table and then in the command's table. The result is filled in as the walk goes, so
 * after a false return it may hold part of the command line.
 */
#include "cli/CliArguments.h"

#include "cli/CliMessages.h"

#include <algorithm>

namespace {

// Taken by every command and looked up before the command's own table, so an entry of the same
// name there would not be reached. A name added here also needs a branch in the chain that ends
// SplitArguments, or it lands among the command's options.
const CliOption kCommonOptions[] = {
    {"--yes", false}, {"--no", false}, {"--any-palette", false}, {"--quiet", false}};

// The pointer returned points into the span's array and lasts as long as that array does.
const CliOption* Find(std::span<const CliOption> options, const std::string& name) {
    const auto it = std::find_if(options.begin(), options.end(),
                                 [&](const CliOption& option) { return name == option.name; });
    return it == options.end() ? nullptr : &*it;
}

// A lone "-" is too short to count, so it stays an operand; "-5" counts and fails as an unknown
// option unless it is an option's value or follows "--".
bool IsOptionWord(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

} // namespace

bool SplitArguments(const std::vector<std::string>& words, CliCommand command,
                    std::span<const CliOption> options, CliArguments& arguments, int& exitStatus) {
    // Help is looked for ahead of all parsing, so it wins even when an earlier word is wrong:
    // "--bogus -h" prints help with status 0. After "--", "-h" is a plain operand.
    const auto end = std::find(words.begin(), words.end(), std::string("--"));
    if (std::any_of(words.begin(), end, [](const std::string& w) { return w == "--help" || w == "-h"; })) {
        PrintHelp(command);
        exitStatus = 0;
        return false;
    }
    // Set once for the error returns below; it is 2 after a true return as well, where it has no
    // meaning.
    exitStatus = 2;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            arguments.operands.insert(arguments.operands.end(), words.begin() + long(i) + 1, words.end());
            break;
        }
        if (!IsOptionWord(word)) {
            arguments.operands.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        // Without "=", equals is npos and substr takes the whole word. Only the first "=" splits:
        // --out-dir=a=b gives the value "a=b".
        const std::string name = word.substr(0, equals);
        const CliOption* common = Find(kCommonOptions, name);
        const CliOption* option = common ? common : Find(options, name);
        if (!option) {
            PrintUsageError(command, "unknown option " + Quoted(name));
            return false;
        }
        std::string value;
        if (!option->takesValue) {
            if (equals != std::string::npos && option->valueAfterEquals) {
                // Keeping the "=" tells three cases apart: --lossy gives "", --lossy= gives "=",
                // --lossy=8 gives "=8".
                value = word.substr(equals);
            } else if (equals != std::string::npos) {
                PrintUsageError(command, name + " takes no value");
                return false;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, so "--adjust -10,0,0" gets its
            // negative number; the increment keeps it from being read again as a word of its own.
            value = words[++i];
        } else {
            PrintUsageError(command, name + " needs a value");
            return false;
        }
        // Shared options set fields, so the later of --yes and --no wins. The command's own are
        // appended, repeats included, and the caller decides what a repeat means.
        if (name == "--yes")
            arguments.open.answerYes = true;
        else if (name == "--no")
            arguments.open.answerYes = false;
        else if (name == "--any-palette")
            arguments.open.anyPalette = true;
        else if (name == "--quiet")
            arguments.quiet = true;
        else
            arguments.options.emplace_back(name, value);
    }
    return true;
}
