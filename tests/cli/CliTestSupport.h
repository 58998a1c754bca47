#pragma once

#include "TestSupport.h"

#include <string>

namespace testing_support {

// A command line running the tarvo-cli under test with the given arguments.
inline std::string Cli(const std::string& args) {
    return Quote(TARVO_CLI_PATH) + " " + args;
}

} // namespace testing_support
