#include "platform/movieload/MovieModule.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef TARVO_MOVIE_MODULE_FROM_PROGRAM
#define TARVO_MOVIE_MODULE_FROM_PROGRAM "../lib/tarvo"
#endif

namespace {

struct LoadedModule {
    const MovieModuleEntry* entry = nullptr;
    Status status;
};

Status LoadFailure(const std::string& reason) {
    return Status(StatusCode::Unsupported,
                  "movies cannot be opened: the movie module could not be loaded: " + reason);
}

// The folder of the running program, empty when it cannot be told.
std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsFile(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string LastLoadError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

LoadedModule Load() {
    void* handle = nullptr;
    std::string reason;
    if (const char* named = secure_getenv(kMovieModuleVariable); named && *named) {
        handle = dlopen(named, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            reason = LastLoadError();
    } else {
        std::vector<std::string> places;
        if (const std::string folder = ProgramFolder(); !folder.empty()) {
            places.push_back(folder + "/" + kMovieModuleFile);
            places.push_back(folder + "/" TARVO_MOVIE_MODULE_FROM_PROGRAM "/" + kMovieModuleFile);
        }
        for (const std::string& place : places) {
            if (!IsFile(place))
                continue;
            handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
            reason = LastLoadError();
        }
        if (!handle && reason.empty()) {
            handle = dlopen(kMovieModuleFile, RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                reason = LastLoadError();
        }
    }
    if (!handle)
        return {nullptr, LoadFailure(reason)};
    // The module stays loaded for the rest of the process: engines and their threads may outlive
    // any one owner.
    void* symbol = dlsym(handle, kMovieModuleEntry);
    if (!symbol)
        return {nullptr, LoadFailure(LastLoadError())};
    const auto entryOf = reinterpret_cast<MovieModuleEntryFunction>(symbol);
    const MovieModuleEntry* entry = entryOf();
    if (!entry || entry->version != kMovieModuleVersion || !entry->create)
        return {nullptr, LoadFailure("the module belongs to another version of the program")};
    return {entry, Status::Ok()};
}

} // namespace

Status LoadMovieModule(const MovieModuleEntry*& entry) {
    static const LoadedModule loaded = Load();
    entry = loaded.entry;
    return loaded.status;
}
