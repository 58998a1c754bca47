/*
 * Runs one piece of work over a list of files and folds the results into a single exit status,
 * with checks on the list that need no file opened. OutputInFolder names the output for each
 * input, and OutputsDiffer uses it to find two inputs that would share one. The two checks print
 * their own usage error, so a caller only has to act on false.
 */
#include "cli/CliBatch.h"

#include "cli/CliHelp.h"
#include "cli/CliMessages.h"
#include "cli/CliProgress.h"
#include "cli/CliStreams.h"
#include "platform/io/Interrupt.h"

#include <algorithm>
#include <filesystem>
#include <map>

// In a batch a result of 1 is remembered while the rest go on, but a result above 1 ends the loop
// and becomes the status. Results 0, 1, 0 give 1; results 1, 2 give 2 and a third file is not
// started. An empty list gives 0.
int RunForEachFile(const std::vector<std::string>& files, bool showProgress,
                   const std::function<int(const std::string& file)>& work) {
    // A single file gets no files-done line, and its status is passed on unchanged.
    if (files.size() == 1) {
        const int status = work(files.front());
        return Interrupted() ? 128 + InterruptSignal() : status;
    }
    const int count = int(files.size());
    CliProgress progress(stderr, showProgress, count, CliProgress::Unit::Files);
    int status = 0;
    for (int i = 0; i < count && !Interrupted(); ++i) {
        // Set before the work starts, so that a frame progress line drawn during it can say "file
        // 2 of 3".
        CliProgress::SetBatchFile(i + 1, count);
        const int result = work(files[size_t(i)]);
        if (result > 1) {
            status = result;
            break;
        }
        status = status != 0 ? status : result;
        // Counts files finished, failed ones included.
        progress.Update(i + 1);
    }
    // Leaves the batch state at 0, so a later progress line does not name a file of this batch.
    CliProgress::SetBatchFile(0, 0);
    progress.End();
    return Interrupted() ? 128 + InterruptSignal() : status;
}

// Only the last extension is replaced: "in/cat.tar.gz" with ".gif" in "out" gives
// "out/cat.tar.gif".
std::string OutputInFolder(const std::string& folder, const std::string& file, const std::string& extension) {
    const std::string stem =
        IsStandardStream(file) ? std::string("stdin") : std::filesystem::path(file).stem().string();
    return (std::filesystem::path(folder) / (stem + extension)).string();
}

// Maps each output path to the first file that claimed it, so the message can name both: "a/x.gif"
// and "b/x.bmp" clash on "out/x.gif". It stops at the first clash.
bool OutputsDiffer(const std::vector<std::string>& files, const std::string& folder,
                   const std::string& extension, CliCommand command) {
    std::map<std::string, std::string> seen;
    for (const std::string& file : files) {
        const std::string out = OutputInFolder(folder, file, extension);
        const auto [it, added] = seen.emplace(out, file);
        if (!added) {
            PrintUsageError(command, Quoted(it->second) + " and " + Quoted(file) +
                                         " would both be written to " + Quoted(out));
            return false;
        }
    }
    return true;
}

// Standard input is used up by the first reading, so a second "-" would find nothing left.
bool ReadsStandardInputOnce(const std::vector<std::string>& files, CliCommand command) {
    if (std::count_if(files.begin(), files.end(), IsStandardStream) <= 1)
        return true;
    PrintUsageError(command, "standard input (-) can be read once only");
    return false;
}
