#include "door_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <trovanda_platform.h>

namespace door_test {

namespace {

// A directory of its own as the Windows directory, whose TROVAN.INI sets only a loopback
// DefaultServer: every other setting is the door's default, and no test shows or could search a
// public host name. Removed when the process ends.
struct EmptyWindowsDirectory {
    std::string path;
    EmptyWindowsDirectory() {
        char pattern[] = "/tmp/trovanda-door-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/nonexistent";
        std::ofstream(path + "/TROVAN.INI") << "[TROVANDA]\r\nDefaultServer=127.0.0.1:2323\r\n";
    }
    ~EmptyWindowsDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void UseEmptyWindowsDirectory() {
    static EmptyWindowsDirectory directory;
    PlatformSetWindowsDirectory(directory.path.c_str());
}

} // namespace

const DoorPlugin& Plugin() {
    static std::unique_ptr<DoorPlugin> plugin = [] {
        UseEmptyWindowsDirectory();
        std::string error;
        std::unique_ptr<DoorPlugin> loaded = DoorPlugin::Load(TROVANDA_DOOR_PLUGIN, error);
        if (!loaded) {
            ADD_FAILURE() << "cannot load " << TROVANDA_DOOR_PLUGIN << ": " << error;
            std::abort();
        }
        return loaded;
    }();
    return *plugin;
}

std::string TurnedAwayRecord() {
    return "call POWERBBS_MAIN\n"
           "log \"* Trovanda - start\"\n"
           "print \"Too many Trovanda users currently online, try again later\"\n"
           "print \"\\r\"\n"
           "log \"Too many Trovanda users currently online, try again later\"\n"
           "log \"* Trovanda - stop\"\n"
           "return POWERBBS_MAIN 0\n"
           "call POWERBBS_END\n"
           "log \"* Trovanda - stop\"\n"
           "return POWERBBS_END 0\n";
}

int LiveWindowCount() {
    int count = 0;
    for (uintptr_t handle = 1; handle <= 65535; ++handle)
        count += IsWindow(reinterpret_cast<HWND>(handle)) ? 1 : 0;
    return count;
}

void StartTextNode(SessionRunner& runner, int nodeNumber, ScriptedCaller& caller) {
    NodePlan plan;
    plan.nodeNumber = nodeNumber;
    plan.terminal = &caller;
    runner.Start(plan);
}

} // namespace door_test
