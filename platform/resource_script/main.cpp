// trovanda-rc [-I DIR]... SCRIPT.rc OUTPUT.cpp [DEPFILE]: reads a resource script (its quoted
// includes looked up beside it, then in each DIR) and writes the C++ source
// that links its resources into a POSIX module (see cmake/TrovandaResources.cmake). A script it
// cannot read fails with "file:line: what was expected" and exit status 1.
#include "resource_script.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> includeDirs;
    // "-I DIR" or "-IDIR", as a compiler takes them.
    while (argc >= 2 && std::strncmp(argv[1], "-I", 2) == 0) {
        int words = argv[1][2] ? 1 : 2;
        if (argc < 1 + words)
            break;
        includeDirs.push_back(words == 1 ? argv[1] + 2 : argv[2]);
        argc -= words;
        argv += words;
    }
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: trovanda-rc [-I DIR]... SCRIPT.rc OUTPUT.cpp [DEPFILE]\n");
        return 2;
    }
    trovanda::resources::ResourceScript script;
    std::string error;
    if (!trovanda::resources::ReadResourceScript(argv[1], script, error, includeDirs)) {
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
