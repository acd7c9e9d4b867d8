/*
 * Finds executables by walking PATH and lists this process's children from /proc.
 */
#include "program_lookup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trovanda::test {

bool ProgramInstalled(const std::string& name) {
    const char* path = getenv("PATH");
    // Only an unset PATH gets the default folders; an empty one yields no folder, so nothing is
    // found.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry, as between the colons of "/bin::/usr/bin", means the current folder.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string MissingPrograms(const std::vector<std::string>& names) {
    std::string missing;
    for (const std::string& name : names) {
        if (!ProgramInstalled(name))
            missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

std::vector<int> ChildProcesses() {
    std::vector<int> children;
    std::error_code error;
    // Linux lists children under the thread that started them, so every thread is read; if the
    // folder cannot be opened the result is empty.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        int pid;
        while (list >> pid)
            children.push_back(pid);
    }
    return children;
}

} // namespace trovanda::test
