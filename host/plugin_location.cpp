#include "plugin_location.h"

// The installed tree's plug-in folder relative to its bin/ folder, set by the build; none for
// builds that install nothing in that shape.
#ifndef TROVANDA_INSTALLED_PLUGIN_DIR
#define TROVANDA_INSTALLED_PLUGIN_DIR ""
#endif
// The build tree's top folder, set by the build.
#ifndef TROVANDA_BUILD_TREE
#define TROVANDA_BUILD_TREE ""
#endif

#include <algorithm>

namespace fs = std::filesystem;

namespace trovanda::host {

fs::path ProgramDirectory() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

fs::path InstalledFolder(const std::string& relative) {
    return relative.empty() ? fs::path() : (ProgramDirectory() / relative).lexically_normal();
}

bool RunsFromBuildTree() {
    const fs::path tree(TROVANDA_BUILD_TREE);
    if (tree.empty())
        return false;
    std::error_code error;
    const fs::path top = fs::weakly_canonical(tree, error);
    if (error)
        return false;
    // The program's folder comes from /proc/self/exe, which has every link resolved already.
    const fs::path program = ProgramDirectory();
    auto [topEnd, programAt] =
        std::mismatch(top.begin(), top.end(), program.begin(), program.end());
    return topEnd == top.end();
}

std::string FindPlugin(const std::string& name, const std::string& buildFolder) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return name;
    std::error_code error;
    for (const fs::path& folder :
         {ProgramDirectory(), InstalledFolder(TROVANDA_INSTALLED_PLUGIN_DIR),
          RunsFromBuildTree() ? fs::path(buildFolder) : fs::path()}) {
        if (!folder.empty() && fs::exists(folder / name, error))
            return (folder / name).string();
    }
    return name;
}

} // namespace trovanda::host
