// Windows (Wine in the tests): the system's own Windows directory, as a real host would have it.
#include "windows_directory.h"

#include <windows.h>

bool PrepareWindowsDirectory(std::string& directory) {
    char buffer[MAX_PATH];
    UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    directory.assign(buffer, length);
    return true;
}

void ReleaseWindowsDirectory(const std::string&) {}
