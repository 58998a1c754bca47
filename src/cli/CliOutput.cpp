/*
 * Lets a writer that needs a file path also serve standard output: for "-" it writes to the
 * target's path, and Deliver runs only once that has succeeded. Failures are reported under the
 * name the user gave, not the temporary path.
 */
#include "cli/CliOutput.h"

#include "cli/CliWriteFailure.h"

int WriteOutput(const std::string& out, const std::string& extension,
                const std::function<Status(const std::string& path)>& write) {
    if (!IsStandardStream(out)) {
        if (const Status written = write(out); !written)
            return ReportWriteFailure(out, written);
        return 0;
    }
    StandardOutputTarget target;
    if (const Status made = target.Make(extension); !made)
        return ReportWriteFailure(out, made);
    if (const Status written = write(target.Path()); !written)
        return ReportWriteFailure(out, written);
    if (const Status delivered = target.Deliver(); !delivered)
        return ReportWriteFailure(out, delivered);
    return 0;
}
