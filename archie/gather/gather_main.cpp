// trovanda-archie-gather: the gather command as a program of its own, which `trovanda-archie
// gather` runs in its place. It links libcurl, whose thirty-odd libraries trovanda-archie would
// otherwise load at every start, every one-shot find included.
#include "archie/gather/gather_command.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return trovanda::archie::gather::GatherCommand(
            std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovanda-archie: %s\n", e.what());
        return 1;
    }
}
