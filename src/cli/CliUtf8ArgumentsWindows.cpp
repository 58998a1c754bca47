#include "cli/CliUtf8Arguments.h"

#include "platform/io/WidePath.h"

#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>

namespace {

// The arguments live as long as the program.
std::vector<std::string> g_arguments;
std::vector<char*> g_pointers;

} // namespace

// The narrow arguments the runtime gives are in the system's code page, which loses every
// character it lacks: they are taken again from the UTF-16 command line.
void UseUtf8Arguments(int& argc, char**& argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return;
    g_arguments.clear();
    for (int i = 0; i < count; ++i)
        g_arguments.push_back(Utf8OfWide(wide[i]));
    ::LocalFree(wide);
    g_pointers.clear();
    for (std::string& argument : g_arguments)
        g_pointers.push_back(argument.data());
    g_pointers.push_back(nullptr);
    argc = count;
    argv = g_pointers.data();
}
