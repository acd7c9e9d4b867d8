// `trovanda-archie gather`: the command line, the run, what is shown, the index and the exit
// status (0: every site is up to date; 1: a site failed or the index could not be written;
// 2: the command line or the sites file is wrong).
#pragma once

#include <string>
#include <vector>

namespace trovanda::archie::gather {

extern const char* const kGatherUsage;

// `arguments` are those after "gather".
int GatherCommand(const std::vector<std::string>& arguments);

} // namespace trovanda::archie::gather
