#include "platform/foundation/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/foundation/StartupTrace.h"
#include "platform/foundation/ThreadName.h"

namespace foundation {

LazyLibrary::LazyLibrary(std::vector<std::string> paths, std::string purpose)
    : paths_(std::move(paths)), purpose_(std::move(purpose)) {}

void* LazyLibrary::handle(std::string* error) {
    std::call_once(opened_, [this] {
        for (const std::string& path : paths_) {
            handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_) {
                StartupTrace::mark(("loaded " + path.substr(path.rfind('/') + 1)).c_str());
                return;
            }
            const char* reason = dlerror();
            error_ += (error_.empty() ? "" : "; ") + std::string(reason ? reason : path);
        }
    });
    if (!handle_ && error) *error = error_;
    return handle_;
}

void* LazyLibrary::require(const char* name) {
    std::string error;
    void* library = handle(&error);
    void* found = library ? dlsym(library, name) : nullptr;
    if (!found) {
        std::fprintf(stderr, "%s: %s\n", purpose_.c_str(), library ? name : error.c_str());
        std::abort();
    }
    return found;
}

void LazyLibrary::openInBackground() {
    std::thread([this] {
        nameCurrentThread("library-loader");
        handle();
    }).detach();
}

}  // namespace foundation
