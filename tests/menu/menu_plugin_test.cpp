// The menu as a host shows it: trovan32 loaded as a plug-in, a text session per run. Each session
// start reads TROVAN.INI again, so a changed file shows at the next session.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "door_plugin.h"
#include "menu_screens.h"
#include "scripted_caller.h"
#include "session_runner.h"

using namespace trovanda::host;

namespace {

// Loads the door library once, on first use, and keeps it for the whole test program, so both
// sessions below run in the same loaded door. Each run plays a key script as node 1 and hands back
// its record, from which the menu screens are taken and compared. The configuration directory must
// exist before the session starts.
const DoorPlugin& Plugin() {
    static std::unique_ptr<DoorPlugin> plugin = [] {
        std::string error;
        std::unique_ptr<DoorPlugin> loaded = DoorPlugin::Load(TROVANDA_MENU_PLUGIN, error);
        if (!loaded)
            ADD_FAILURE() << "cannot load " << TROVANDA_MENU_PLUGIN << ": " << error;
        return loaded;
    }();
    return *plugin;
}

SessionRecord RunTextSession(CallerScript script) {
    ScriptedCaller caller(std::move(script), std::chrono::seconds(10));
    {
        // The inner block ends the runner before the record is copied out and while the caller it
        // points to still exists.
        SessionRunner runner(Plugin());
        runner.Start(NodePlan{.nodeNumber = 1, .terminal = &caller});
        EXPECT_TRUE(runner.WaitAll(std::chrono::seconds(30)));
    }
    return caller.record();
}

TEST(MenuPlugin, SessionShowsTheMenuOfTheFileReadAtItsStart) {
    std::string ini = std::string("[TROVANDA]\nDefaultServer=") + kTestServer + "\n";
    {
        ConfigurationDirectory directory(ini);
        SessionRecord record = RunTextSession(CallerScript().HotKey('B'));
        std::vector<Screen> screens = Screens(record);
        // Stops here unless there is exactly one screen, since screens[0] is read next.
        ASSERT_EQ(screens.size(), 1u) << record.Text();
        EXPECT_EQ(screens[0], DefaultMenuScreen(kTestServer, "", "", "exact", "none", ""));
        EXPECT_EQ(record.Count(EventKind::HotKey), 1u) << record.Text();
    }
    {
        // The added lines still belong to [TROVANDA], the only section in ini.
        ConfigurationDirectory directory(ini + "Back=[B]ye\nBackKey=y\nServer=[S]ite\n");
        SessionRecord record = RunTextSession(CallerScript().HotKey('Y'));
        std::vector<Screen> screens = Screens(record);
        ASSERT_EQ(screens.size(), 1u) << record.Text();
        EXPECT_EQ(screens[0][2], std::string("[S]ite                  : ") + kTestServer);
        EXPECT_EQ(screens[0][9], "Search [N]ow!   [H]elp   [B]ye");
        // A single Y ends the session: the key comes from BackKey=y, whatever its case, and not
        // from the B in the [B]ye label.
        EXPECT_EQ(record.Texts(EventKind::HotKey), std::vector<std::string>{"Y"});
    }
}

} // namespace
