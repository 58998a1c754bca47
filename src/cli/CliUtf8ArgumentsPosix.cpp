#include "cli/CliUtf8Arguments.h"

// The arguments are the bytes the shell passed, UTF-8 in any UTF-8 locale.
void UseUtf8Arguments(int& /*argc*/, char**& /*argv*/) {}
