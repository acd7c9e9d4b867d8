// POSIX: a temporary directory of its own, made the layer's Windows directory.
#include "windows_directory.h"

#include <cstdlib>
#include <filesystem>

#include "trovanda_platform.h"

bool PrepareWindowsDirectory(std::string& directory) {
    char pattern[] = "/tmp/trovanda-print-configuration-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    directory = pattern;
    PlatformSetWindowsDirectory(directory.c_str());
    return true;
}

void ReleaseWindowsDirectory(const std::string& directory) {
    PlatformSetWindowsDirectory(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}
