#pragma once

#include "platform/io/Status.h"
#include "platform/movieload/MovieEngine.h"

// The movie module's file, and the variable that names another file to load in its place: the tests
// point it at a missing or broken file to see what opening a movie then does.
constexpr const char* kMovieModuleFile = "libtarvo_movie.so";
constexpr const char* kMovieModuleVariable = "TARVO_MOVIE_MODULE";

// Loads the movie module the first time it is asked for and gives its entry; every later call gives
// the same entry, or the same failure ("movies cannot be opened: the movie module could not be
// loaded: REASON"). The module is the file TARVO_MOVIE_MODULE names when it is set (not in a
// set-user-id process); otherwise the first found of: beside the program (the build tree), in the
// module folder of the install tree relative to the program's folder, in the folders searched for
// the program's libraries (LD_LIBRARY_PATH, the run path of a program elsewhere in the build tree),
// by the system's search for its name. Safe from any thread.
Status LoadMovieModule(const MovieModuleEntry*& entry);
