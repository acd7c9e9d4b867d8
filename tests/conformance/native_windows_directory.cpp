// The POSIX build's stand-in for the host: the layer's Windows directory is chosen by whoever
// runs the program (conformance-test.sh gives a fresh one), as Windows has its own.
#include <stdlib.h>

#include <trovanda_platform.h>

namespace {

struct WindowsDirectoryFromEnvironment {
    WindowsDirectoryFromEnvironment() {
        const char* directory = getenv("TROVANDA_CONFORMANCE_WINDOWS_DIR");
        if (directory != nullptr && directory[0] != 0)
            PlatformSetWindowsDirectory(directory);
    }
} windowsDirectoryFromEnvironment;

} // namespace
