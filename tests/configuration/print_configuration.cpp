// Prints the configuration record read from each TROVAN.INI of the configuration tests, one
// "name=[value]" line per field. Built natively and with mingw: the Wine test compares the two
// transcripts, so the POSIX profile functions must read these files as Windows does.
#include <cstdio>
#include <string>

#include "configuration.h"
#include "configuration_cases.h"
#include "windows_directory.h"

int main() {
    std::string directory;
    if (!PrepareWindowsDirectory(directory)) {
        std::fprintf(stderr, "print_configuration: no Windows directory to write TROVAN.INI to\n");
        return 1;
    }
    int status = 0;
    for (const IniCase& c : IniCases()) {
        if (!WriteConfigurationFile(directory, c.text)) {
            std::fprintf(stderr, "print_configuration: cannot write %s/TROVAN.INI\n",
                         directory.c_str());
            status = 1;
            break;
        }
        // Read twice: a second read of the same file must not change anything.
        ReadConfiguration();
        ReadConfiguration();
        std::printf("== %s\n", c.name);
        for (const auto& [name, value] : DescribeConfiguration(doorConfig))
            std::printf("%s=[%s]\n", name.c_str(), Escape(value).c_str());
    }
    WriteConfigurationFile(directory, nullptr);
    ReleaseWindowsDirectory(directory);
    return status;
}
