#include "platform/movieload/MovieModule.h"

// A build without the movie libraries: there is no module, and no movie opens.
Status LoadMovieModule(const MovieModuleEntry*& entry) {
    entry = nullptr;
    return Status(StatusCode::Unsupported, "movies are not supported by this build");
}
