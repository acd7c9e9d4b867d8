/*
 * Loads a DLL and looks up its exports by name or ordinal, keeping the module handle as a void
 * pointer.
 */
#include "shared_library.h"

#include <windows.h>

namespace trovanda::host {

bool SharedLibrary::Open(const std::string& fileName, std::string& error) {
    HMODULE module = LoadLibraryA(fileName.c_str());
    if (module == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    // Stored only on success, so a failed Open leaves handle_ as it was.
    handle_ = reinterpret_cast<void*>(module);
    return true;
}

void* SharedLibrary::Find(const char* name) const {
    if (handle_ == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* SharedLibrary::FindOrdinal(unsigned ordinal) const {
    if (handle_ == nullptr)
        return nullptr;
    // GetProcAddress takes an ordinal in place of the name pointer, in its low 16 bits: ordinal 5
    // is passed as pointer value 5.
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
}

} // namespace trovanda::host
