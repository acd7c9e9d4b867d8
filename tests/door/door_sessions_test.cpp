// Whole door sessions through the plug-in of the build tree, loaded by file name and driven by
// the scripted host as PowerBBS drives it: the session table under several nodes at once, the
// Windows Sockets start and its cleanups, and the version query.
#include <functional>
#include <vector>

#include <trovanda_platform.h>
#include <winsock.h>

#include "door_test_support.h"

namespace door_test {
namespace {

const char kTooMany[] = "Too many Trovanda users currently online, try again later";

// Every Windows Sockets start of the process cleaned up, however earlier tests left it.
int DrainWinsockStarts() {
    int cleaned = 0;
    while (cleaned < 100 && WSACleanup() == 0)
        ++cleaned;
    return cleaned;
}

// Six nodes in session at once and a seventh started while they are. Node n of the six gets the
// script made by scriptFor(n, seventhEnded); plans may change a node's sessions.
struct FullTable {
    std::vector<std::unique_ptr<ScriptedCaller>> six;
    ScriptedCaller seventh;
};

void RunFullTable(FullTable& table,
                  const std::function<CallerScript(int node, Latch& seventhEnded)>& scriptFor,
                  const std::function<void(NodePlan&)>& adjustFirst = {}) {
    SessionRunner runner(Plugin());
    Latch& seventhEnded = runner.Ended(7);
    for (int node = 1; node <= 6; ++node) {
        table.six.push_back(std::make_unique<ScriptedCaller>(scriptFor(node, seventhEnded)));
        NodePlan plan;
        plan.nodeNumber = node;
        plan.terminal = table.six.back().get();
        if (node == 1 && adjustFirst)
            adjustFirst(plan);
        runner.Start(plan);
    }
    StartTextNode(runner, 7, table.seventh);
    ASSERT_TRUE(runner.WaitAll(kSessionLimit)) << "the sessions did not end";
}

std::string LastMenu(const std::string& screen) {
    size_t at = screen.rfind("Trovanda 1.5");
    return at == std::string::npos ? std::string() : screen.substr(at);
}

TEST(DoorSessions, SeventhNodeIsTurnedAwayWhileSixGoOnUndisturbed) {
    FullTable table;
    RunFullTable(table, [](int node, Latch& seventhEnded) {
        CallerScript script;
        script.HotKey('F').Line("text of node " + std::to_string(node));
        script.HotKey('M').WhenOpen(seventhEnded); // the next menu comes after the seventh left
        script.HotKey('B');
        return script;
    });

    EXPECT_EQ(table.seventh.record().Text(), TurnedAwayRecord());
    for (int node = 1; node <= 6; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        const ScriptedCaller& caller = *table.six[node - 1];
        EXPECT_FALSE(caller.gone()) << caller.record().Text();
        EXPECT_TRUE(caller.remainingSteps().empty());
        EXPECT_EQ(caller.record().Texts(EventKind::Log),
                  (std::vector<std::string>{"* Trovanda - start", "* Trovanda - stop",
                                            "* Trovanda - stop"}));
        // The menu after the seventh node's visit still holds this node's own form.
        std::string menu = LastMenu(caller.record().Screen());
        EXPECT_NE(
            menu.find("[F]ind what             : text of node " + std::to_string(node) + "\r"),
            std::string::npos)
            << menu;
        EXPECT_NE(menu.find("[M]ethod                : substring\r"), std::string::npos) << menu;
    }
}

TEST(DoorSessions, NodeEnteringAgainWhileOwningItsSlotGetsTheSameSlot) {
    // Node 1 opens a GUI session that the host never ends, then enters the text door: the same
    // HostWindow still owns its slot. Had it taken a second slot, the sixth node would be turned
    // away instead of the seventh.
    FullTable table;
    RunFullTable(
        table,
        [](int node, Latch& seventhEnded) {
            CallerScript script;
            if (node == 1)
                script.Frame(1200241, " ").WhenFrame("1200241;"); // the client window closes
            script.HotKey('B').WhenOpen(seventhEnded);
            return script;
        },
        [](NodePlan& plan) {
            plan.sessions = {SessionPlan{SessionKind::Gui, 5, false}, SessionPlan{}};
        });

    EXPECT_EQ(table.seventh.record().Text(), TurnedAwayRecord());
    for (int node = 1; node <= 6; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        const SessionRecord& record = table.six[node - 1]->record();
        EXPECT_EQ(record.Screen().find(kTooMany), std::string::npos) << record.Text();
        EXPECT_EQ(record.Texts(EventKind::Log).back(), "* Trovanda - stop");
    }
    EXPECT_EQ(table.six[0]->record().Texts(EventKind::EndGui), std::vector<std::string>{"5"});
    // The GUI session's Windows Sockets start and the text session's are both cleaned up.
    EXPECT_EQ(DrainWinsockStarts(), 0);
}

TEST(DoorSessions, EndForNodeWithoutSlotMakesNoCleanupUnderAnotherSession) {
    DrainWinsockStarts();
    ScriptedCaller inSession, withoutSlot;
    {
        SessionRunner runner(Plugin());
        CallerScript script;
        script.HotKey('B').WhenOpen(runner.Ended(2));
        inSession = ScriptedCaller(std::move(script));
        StartTextNode(runner, 1, inSession);
        NodePlan endOnly;
        endOnly.nodeNumber = 2;
        endOnly.terminal = &withoutSlot;
        endOnly.sessions = {SessionPlan{SessionKind::EndOnly}};
        runner.Start(endOnly);
        ASSERT_TRUE(runner.WaitAll(kSessionLimit));
    }
    EXPECT_EQ(withoutSlot.record().Text(),
              "call POWERBBS_END\nlog \"* Trovanda - stop\"\nreturn POWERBBS_END 0\n");
    // Node 1's own cleanup found its start still there: no "WSACleanup() caused error ...".
    EXPECT_EQ(
        inSession.record().Texts(EventKind::Log),
        (std::vector<std::string>{"* Trovanda - start", "* Trovanda - stop", "* Trovanda - stop"}));
    // And nothing is left started.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(DoorSessions, WinsockStartFailureEndsSessionAndFreesEverything) {
    int windowsBefore = LiveWindowCount();
    ScriptedCaller failing;
    {
        SessionRunner runner(Plugin());
        NodePlan plan;
        plan.terminal = &failing;
        plan.sessions = {SessionPlan{SessionKind::Text, 0, false}}; // what POWERBBS_MAIN leaves
        PlatformSetFaults(kFaultStartup);
        runner.Start(plan);
        bool ended = runner.WaitAll(kSessionLimit);
        PlatformSetFaults(kFaultNone);
        ASSERT_TRUE(ended);
    }
    EXPECT_EQ(failing.record().Text(), "call POWERBBS_MAIN\n"
                                       "log \"* Trovanda - start\"\n"
                                       "activity \"Internet: Archie\"\n"
                                       "print \"Could not initialise Windows Socket DLL\"\n"
                                       "print \"\\r\"\n"
                                       "log \"Could not initialise Windows Socket DLL\"\n"
                                       "log \"* Trovanda - stop\"\n"
                                       "return POWERBBS_MAIN 0\n");
    // The transfer window is gone with the node window.
    EXPECT_EQ(LiveWindowCount(), windowsBefore);
    // The slot is free: six nodes find room, and only a seventh is turned away.
    FullTable table;
    RunFullTable(table, [](int, Latch& seventhEnded) {
        CallerScript script;
        script.HotKey('B').WhenOpen(seventhEnded);
        return script;
    });
    EXPECT_EQ(table.seventh.record().Text(), TurnedAwayRecord());
    for (const auto& caller : table.six)
        EXPECT_EQ(caller->record().Screen().find(kTooMany), std::string::npos);
}

// A host serving callers one after another for a long time holds only the threads of the nodes
// in session, not one for every caller it has had.
TEST(DoorSessions, EndedNodesThreadsAreJoined) {
    SessionRunner runner(Plugin());
    std::vector<std::unique_ptr<ScriptedCaller>> callers;
    for (int caller = 0; caller < 20; ++caller) {
        callers.push_back(std::make_unique<ScriptedCaller>(CallerScript().HotKey('B')));
        StartTextNode(runner, 1, *callers.back());
        ASSERT_TRUE(runner.WaitAll(kSessionLimit)) << "caller " << caller << " did not end";
    }
    EXPECT_LE(runner.ThreadsHeld(), 1u);
}

TEST(DoorSessions, ExportsAndVersion) {
    const DoorPlugin& plugin = Plugin();
    if (plugin.sixteenBit()) {
        // trovan: no version query and no library start by name (trovan_widths_test.cpp).
        EXPECT_TRUE(plugin.HasTransferProc() && plugin.HasMain() && plugin.HasDllGui() &&
                    plugin.HasEnd() && plugin.HasFrame());
        EXPECT_FALSE(plugin.HasInfo() || plugin.HasLibMain());
        return;
    }
    EXPECT_TRUE(plugin.HasLibMain() && plugin.HasTransferProc() && plugin.HasMain() &&
                plugin.HasDllGui() && plugin.HasEnd() && plugin.HasFrame() && plugin.HasInfo());
    for (int call = 0; call < 2; ++call) {
        PluginInfo info = plugin.Info();
        EXPECT_EQ(info.version, "1.5");
        EXPECT_EQ(info.product, "Trovanda");
        EXPECT_EQ(info.result, 0);
        EXPECT_EQ(info.versionBytesWritten, 4u) << "\"1.5\" and its terminator, nothing more";
        EXPECT_EQ(info.productBytesWritten, 9u);
    }
}

} // namespace
} // namespace door_test
