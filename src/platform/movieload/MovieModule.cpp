#include "platform/movieload/MovieModule.h"

#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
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

// The folders the dynamic linker searches for the program's libraries: LD_LIBRARY_PATH, the
// program's run path (that of one in the build tree), the system's. Asked of the program itself,
// since a dlopen by name searches the run path of its caller, which is the sanitizer's runtime
// where it catches dlopen.
std::vector<std::string> LibraryFolders() {
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size = {};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return folders;
    std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return folders;
    for (unsigned i = 0; i < info->dls_cnt; ++i)
        if (const char* name = info->dls_serpath[i].dls_name; name && *name)
            folders.emplace_back(name);
    return folders;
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
        for (const std::string& folder : LibraryFolders())
            places.push_back(folder + "/" + kMovieModuleFile);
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
