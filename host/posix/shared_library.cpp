#include "shared_library.h"

#include <dlfcn.h>

namespace trovanda::host {

bool SharedLibrary::Open(const std::string& fileName, std::string& error) {
    // RTLD_NOW: a plug-in that lacks a symbol fails here, not in the middle of a session.
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error = message ? message : "dlopen failed";
        return false;
    }
    return true;
}

void* SharedLibrary::Find(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

void* SharedLibrary::FindOrdinal(unsigned) const {
    return nullptr;
}

} // namespace trovanda::host
