// What trovan does with the 16-bit widths of its export table, through the plug-in as a host
// loads it: session tags widen with their sign when they come back in HostEndGui, frame codes
// keep 32 bits, and after every frame the door peeks once at the queue without taking anything.
#include <vector>

#include "door_test_support.h"

namespace door_test {
namespace {

using Strings = std::vector<std::string>;

constexpr int32_t kClosing = 1200241;
constexpr int32_t kServer = 1200242;
constexpr int32_t kFind = 1200246;
const char kPeek[] = "peek message (no window, 0..0, PM_NOREMOVE)";

SessionPlan Gui(int32_t tag) {
    return SessionPlan{.kind = SessionKind::Gui, .sessionTag = tag};
}

// Runs one GUI session with tag on node 1 for caller; false when it did not end in time.
bool RunGuiSession(CallerTerminal& caller, int32_t tag) {
    SessionRunner runner(Plugin());
    NodePlan plan;
    plan.terminal = &caller;
    plan.sessions = {Gui(tag)};
    runner.Start(plan);
    return runner.WaitAll(kSessionLimit);
}

TEST(TrovanWidths, ExportTableIsTheSixteenBitOne) {
    ASSERT_TRUE(Plugin().sixteenBit()) << "this program tests trovan";
    EXPECT_EQ(Plugin().DescribeExports(), "no export LibMain\n"
                                          "no export TransferProc\n"
                                          "export TRANSFERPROC\n"
                                          "export POWERBBS_MAIN\n"
                                          "export POWERBBS_DLLGUI\n"
                                          "export POWERBBS_END\n"
                                          "export POWERBBS_FRAME\n"
                                          "no export POWERBBS_INFO\n");
}

// The host hands trovan the low 16 bits of its tag; HostEndGui brings them back widened with
// their sign: 0x8000 with the upper 16 bits all ones, 0x7FFF with them zero. Both ways to an end
// request: the client's closing frame, and a GUI start that finds the table full. The host takes
// the widened tag for its session's: the session ends at once, not when the caller gives up.
TEST(TrovanWidths, SessionTagComesBackWidenedWithItsSign) {
    struct Row {
        int32_t tag;
        const char* endGui; // as the host reads its 32-bit long parameter
    };
    const Row rows[] = {{0x8000, "-32768"}, {0x7FFF, "32767"}, {0xFFFF, "-1"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        {
            ScriptedCaller caller(CallerScript().Frame(kClosing, " "));
            ASSERT_TRUE(RunGuiSession(caller, row.tag));
            EXPECT_EQ(caller.record().Texts(EventKind::EndGui), Strings{row.endGui});
            EXPECT_EQ(caller.record().Count(EventKind::CarrierLost), 0u) << caller.record().Text();
        }
        {
            SessionRunner runner(Plugin());
            Latch& seventhEnded = runner.Ended(7);
            std::vector<std::unique_ptr<ScriptedCaller>> six;
            for (int node = 1; node <= 6; ++node) {
                CallerScript script;
                script.HotKey('B').WhenOpen(seventhEnded);
                six.push_back(std::make_unique<ScriptedCaller>(std::move(script)));
                StartTextNode(runner, node, *six.back());
            }
            ScriptedCaller seventh;
            NodePlan plan;
            plan.nodeNumber = 7;
            plan.terminal = &seventh;
            plan.sessions = {Gui(row.tag)};
            runner.Start(plan);
            ASSERT_TRUE(runner.WaitAll(kSessionLimit));
            EXPECT_EQ(seventh.record().Texts(EventKind::EndGui), Strings{row.endGui})
                << seventh.record().Text();
            EXPECT_EQ(seventh.record().Count(EventKind::CarrierLost), 0u)
                << seventh.record().Text();
        }
    }
}

// POWERBBS_FRAME compares the whole 32-bit code: a code whose low 16 bits are those of 1200242
// but whose upper bits differ sets no server. The form keeps localhost, so the search looks the
// name up (a server frame of 127.0.0.1:9 would have needed no look-up).
TEST(TrovanWidths, CodeWithOtherUpperBitsIsOutsideTheRange) {
    const int32_t lowBitsOfServer = kServer & 0xFFFF;
    for (int32_t code :
         {lowBitsOfServer, lowBitsOfServer | 0x00130000, lowBitsOfServer | 0x7F120000}) {
        SCOPED_TRACE(code);
        CallerScript script;
        script.Frame(kServer, "localhost:9").Frame(code, "127.0.0.1:9").Frame(kFind, "zip");
        script.Frame(kClosing, " ").WhenFrame("1200243;");
        ScriptedCaller caller(std::move(script));
        ASSERT_TRUE(RunGuiSession(caller, 1));
        Strings frames = caller.record().Texts(EventKind::Frame);
        EXPECT_NE(std::find(frames.begin(), frames.end(), "1200244;looking up host name"),
                  frames.end())
            << caller.record().Text();
    }
}

// Posts three messages to the node's own queue when the door sends its first frame, and at the
// return of POWERBBS_DLLGUI takes out what of them is left.
class QueueWatcher : public ScriptedCaller {
  public:
    using ScriptedCaller::ScriptedCaller;
    static constexpr UINT kMarker = WM_USER + 500;

    void SendFrame(std::string_view frame) override {
        ScriptedCaller::SendFrame(frame);
        if (posted_)
            return;
        posted_ = true;
        for (WPARAM i = 1; i <= 3; ++i)
            PostThreadMessageA(GetCurrentThreadId(), kMarker, i, 0);
    }
    void ExportReturned(std::string_view name, intptr_t result) override {
        ScriptedCaller::ExportReturned(name, result);
        if (name != "POWERBBS_DLLGUI")
            return;
        MSG message;
        while (PeekMessageA(&message, nullptr, kMarker, kMarker, PM_REMOVE))
            left_.push_back(std::to_string(message.wParam));
    }
    const Strings& left() const { return left_; }

  private:
    bool posted_ = false;
    Strings left_;
};

// One PeekMessage (no window, the whole range, PM_NOREMOVE) right after each frame: after the
// first, with the host's three messages waiting, which are all still there in their order; after
// the others with nothing waiting.
TEST(TrovanWidths, OnePeekAfterEveryFrameTakesNothingOut) {
    CallerScript script;
    script.Frame(kServer, "127.0.0.1:9").Frame(kFind, "zip");
    script.Frame(kClosing, " ").WhenFrame("1200243;");
    QueueWatcher caller(std::move(script));
    ASSERT_TRUE(RunGuiSession(caller, 1));
    EXPECT_EQ(caller.left(), (Strings{"1", "2", "3"}));

    const std::vector<RecordEvent>& events = caller.record().events();
    size_t frames = 0;
    size_t peeks = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == EventKind::Frame) {
            ++frames;
            ASSERT_LT(i + 1, events.size());
            EXPECT_EQ(events[i + 1].line, kPeek) << "after " << events[i].line;
        }
        peeks += events[i].kind == EventKind::Peek ? 1 : 0;
    }
    EXPECT_EQ(frames, 3u) << caller.record().Text(); // open, connecting, the error
    EXPECT_EQ(peeks, frames);
}

} // namespace
} // namespace door_test
