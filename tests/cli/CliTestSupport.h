#pragma once

#include "TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace testing_support {

// A command line running the tarvo-cli under test with the given arguments.
inline std::string Cli(const std::string& args) {
    return Quote(TARVO_CLI_PATH) + " " + args;
}

// The argument vector of the tarvo-cli under test with the given words, for exec and spawn.
class CliArgv {
public:
    explicit CliArgv(const std::vector<std::string>& words) : m_words{TARVO_CLI_PATH} {
        m_words.insert(m_words.end(), words.begin(), words.end());
        for (std::string& w : m_words)
            m_argv.push_back(w.data());
        m_argv.push_back(nullptr);
    }
    CliArgv(const CliArgv&) = delete;
    CliArgv& operator=(const CliArgv&) = delete;

    char* const* Get() const { return m_argv.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// Starts the tarvo-cli under test with the given words as a child, its output streams closed, for
// tests that stop it part way; -1 if it could not be started.
inline pid_t StartCli(const std::vector<std::string>& words) {
    const CliArgv argv(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.Get()[0], &actions, nullptr, argv.Get(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child to end; its wait status.
inline int WaitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace testing_support
