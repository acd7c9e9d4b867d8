// The gather command of a build made without libcurl: it says so, and what to install.
#include "archie/gather/gather_command.h"

#include <cstdio>

namespace trovanda::archie::gather {

const char* const kGatherUsage =
    "  trovanda-archie gather ... (this build has no libcurl: Debian libcurl4-openssl-dev)\n";

int GatherCommand(const std::vector<std::string>&) {
    std::fprintf(stderr, "trovanda-archie: this build cannot gather: it was made without libcurl "
                         "(Debian: libcurl4-openssl-dev); fetch the listings by hand (see the "
                         "sysop guide)\n");
    return 1;
}

} // namespace trovanda::archie::gather
