#pragma once

// Makes the program's arguments UTF-8, as the paths inside the program are, and has the console
// show the UTF-8 messages. Where the system gives them so already, nothing changes.
void UseUtf8Arguments(int& argc, char**& argv);
