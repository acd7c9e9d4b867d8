#include "plugin_location.h"

// The installed tree's plug-in folder relative to its bin/ folder, set by the build; none for
// builds that install nothing in that shape.
#ifndef TROVANDA_INSTALLED_PLUGIN_DIR
#define TROVANDA_INSTALLED_PLUGIN_DIR ""
#endif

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

std::string FindPlugin(const std::string& name, const std::string& buildFolder) {
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return name;
    std::error_code error;
    for (const fs::path& folder :
         {ProgramDirectory(), InstalledFolder(TROVANDA_INSTALLED_PLUGIN_DIR),
          fs::path(buildFolder)}) {
        if (!folder.empty() && fs::exists(folder / name, error))
            return (folder / name).string();
    }
    return name;
}

} // namespace trovanda::host
