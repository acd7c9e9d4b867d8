// Loading a shared library by file name and finding its exports: dlopen/dlsym on POSIX,
// LoadLibrary/GetProcAddress on Windows (one source file per platform, chosen by CMake).
#pragma once

#include <string>

namespace trovanda::host {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    // Never unloads: see DoorPlugin.
    ~SharedLibrary() = default;

    // Loads the library; false with the system's message in error.
    bool Open(const std::string& fileName, std::string& error);
    // The export's address, or null.
    void* Find(const char* name) const;
    // The export with that ordinal, or null; a POSIX shared object has no ordinals (always null).
    void* FindOrdinal(unsigned ordinal) const;
    bool IsOpen() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
};

} // namespace trovanda::host
