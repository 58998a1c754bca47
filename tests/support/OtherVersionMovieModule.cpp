// A movie module of another version of the program, which the loader must refuse.
#include "platform/movieload/MovieEngine.h"

namespace {

constexpr MovieModuleEntry kEntry = {kMovieModuleVersion + 1, nullptr};

} // namespace

extern "C" __attribute__((visibility("default"))) const MovieModuleEntry* tarvo_movie_module_entry() {
    return &kEntry;
}
