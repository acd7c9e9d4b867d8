// trovanda-rc SCRIPT.rc OUTPUT.cpp [DEPFILE]: reads a resource script and writes the C++ source
// that links its resources into a POSIX module (see cmake/TrovandaResources.cmake). A script it
// cannot read fails with "file:line: what was expected" and exit status 1.
#include "resource_script.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: trovanda-rc SCRIPT.rc OUTPUT.cpp [DEPFILE]\n");
        return 2;
    }
    trovanda::resources::ResourceScript script;
    std::string error;
    if (!trovanda::resources::ReadResourceScript(argv[1], script, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::string source = trovanda::resources::GenerateResourceSource(script, argv[1]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
        fprintf(stderr, "trovanda-rc: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        std::ofstream deps(argv[3], std::ios::trunc);
        deps << argv[2] << ":";
        for (const std::string& input : script.inputs)
            deps << " \\\n  " << input;
        deps << "\n";
        if (!deps.flush()) {
            fprintf(stderr, "trovanda-rc: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    return 0;
}
