// Whether the optional programs a test needs are installed, for a clear skip message.
#pragma once

#include <string>
#include <vector>

namespace trovanda::test {

// True when name is an executable file in one of PATH's folders.
bool ProgramInstalled(const std::string& name);
// The programs of the list that are missing, joined with blanks; empty when all are there.
std::string MissingPrograms(const std::vector<std::string>& names);
// The process ids of this process's children, of all its threads.
std::vector<int> ChildProcesses();

} // namespace trovanda::test
