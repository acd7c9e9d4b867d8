// Where the host programs look for the plug-ins they load, so that the build tree, an installed
// tree and a tree moved as a whole all work without telling the program where it stands.
#pragma once

#include <filesystem>
#include <string>

namespace trovanda::host {

// The folder of the running program; the current folder when the system does not say.
std::filesystem::path ProgramDirectory();

// A folder of the installed tree given relative to the program's folder (lib/trovanda beside
// bin/ is "../lib/trovanda"); empty when relative is.
std::filesystem::path InstalledFolder(const std::string& relative);

// The running program lies inside the build tree it was built in. Only such a program looks in
// the build's or the source's folders: an installed program must not take a library or a file
// from a folder it was once built in, which may be anyone's by now (a build under /tmp).
bool RunsFromBuildTree();

// A plug-in named without a folder is looked for beside the program, in the installed tree's
// plug-in folder, then, for a program that runs from the build tree, in buildFolder (where the
// build made it; may be empty). A name with a folder, or one found nowhere, comes back as given,
// for the system's own search.
std::string FindPlugin(const std::string& name, const std::string& buildFolder);

} // namespace trovanda::host
