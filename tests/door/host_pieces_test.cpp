// The host's own pieces that need no door: macro expansion within the door's buffers, the text
// form of caller scripts, the node window's answer to each host command as its row in the list of
// host commands describes it, and the single runner's turns.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "baton.h"
#include "caller_script.h"
#include "caller_terminal.h"
#include "host_command_ids.h"
#include "macro_expansion.h"
#include "node_window.h"
#include "session_record.h"

namespace {

using namespace trovanda::host;

// The macro's numbers follow the PC colour order, where 1 is blue and 4 is red, so they become 34
// and 31. From 8 on the colour is bright: 14 is 8 + 6 and gives "1;33". Anything that is not a
// closed macro with a number from 0 to 15 stays as it stands. The node number stops at 9999999,
// seven digits, which is as long as the macro |NODE#| itself.
TEST(MacroExpansion, ColoursAndNodeNumber) {
    struct Case {
        const char* text;
        int node;
        const char* expanded;
    };
    const Case cases[] = {
        {"@7@", 1, "\x1b[0;37m"},
        {"@0@", 1, "\x1b[0;30m"},
        {"@1@", 1, "\x1b[0;34m"},
        {"@4@", 1, "\x1b[0;31m"},
        {"@14@", 1, "\x1b[1;33m"},
        {"@15@", 1, "\x1b[1;37m"},
        {"@07@", 1, "\x1b[0;37m"},
        {"@16@", 1, "@16@"},
        {"@7", 1, "@7"},
        {"@@7@", 1, "@\x1b[0;37m"},
        {"@123@", 1, "@123@"},
        {"@x@", 1, "@x@"},
        {"|NODE#|", 12, "12"},
        {"TRV|NODE#|%d.txt", 3, "TRV3%d.txt"},
        {"|NODE#|", 123456789, "9999999"},
        {"|NODE#", 3, "|NODE#"},
        {"|node#|", 3, "|node#|"},
        {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandMacros(c.text, c.node), c.expanded) << QuoteText(c.text);
}

// ExpandMacrosInPlace is not told the size of the buffer, so it has to bound the result itself. A
// colour macro grows from 3 to 7 characters, and two of them would need 14 where a 12-byte buffer
// holds 11. The node macro cannot grow: seven characters give at most seven digits, so the 16
// characters of the third case stay 16.
TEST(MacroExpansion, InPlaceNeverPassesTheDoorsBuffer) {
    struct Case {
        const char* text;
        size_t buffer; // what the door passes
        int node;
        const char* expanded;
    };
    const Case cases[] = {
        {"@7@", 12, 1, "\x1b[0;37m"},
        {"@7@@7@", 12, 1, "\x1b[0;37m\x1b[0;"}, // cut at 11 characters
        {"TRV|NODE#|%d.txt", 100, 1234567, "TRV1234567%d.txt"},
        // 99 characters with the macro at the end: the node number is cut to what fits.
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
         "xxxxxxxxxxxxxxxxx@9@",
         100, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QuoteText(c.text));
        std::string text = c.text;
        // The front is dropped, not the end, because the macro that would grow stands at the end.
        // A text of 99 characters ending in @9@ would become 103.
        if (text.size() >= c.buffer)
            text = text.substr(text.size() - (c.buffer - 1)); // what fits the door's buffer
        // Eight guard bytes follow the door's buffer. Anything written past its end changes them.
        std::string storage(c.buffer + 8, '#');
        // The extra byte copies the terminator, without which the text would run on into the fill.
        std::memcpy(storage.data(), text.c_str(), text.size() + 1);
        size_t length = ExpandMacrosInPlace(storage.data(), c.node);
        EXPECT_LE(length, c.buffer - 1);
        EXPECT_EQ(std::strlen(storage.c_str()), length);
        EXPECT_EQ(storage.substr(c.buffer), std::string(8, '#')) << "written past the buffer";
        // The last case leaves its expected text null, so for it only the bounds, the returned
        // length and the guard are checked.
        if (c.expanded) {
            EXPECT_EQ(std::string(storage.c_str()), c.expanded);
        }
    }
}

TEST(SessionRecordScreen, LinesEndAtCrLfOrEither) {
    SessionRecord record;
    // The prints are cut at awkward places on purpose: "\nc\r" followed by "\n" splits one line
    // end over two prints, and it must still count once.
    for (const char* text : {"Trovanda 1.5", "\r", "", "\r", "a\r\nb", "\nc\r", "\n", "tail"})
        record.Add(EventKind::Print, text, "");
    // The screen is the prints joined with nothing changed. Only ScreenLines interprets the line
    // ends, and it keeps the last line although nothing ends it.
    EXPECT_EQ(record.Screen(), "Trovanda 1.5\r\ra\r\nb\nc\r\ntail");
    EXPECT_EQ(record.ScreenLines(),
              (std::vector<std::string>{"Trovanda 1.5", "", "a", "b", "c", "tail"}));
}

TEST(CallerScriptText, StepsAndConditions) {
    std::string error;
    // A "when" line applies to the one step after it: "yes" follows the hang-up at yield 3 and has
    // no condition. Leading blanks and a CR before the line feed are ignored. The frame line ends
    // in two blanks, of which the first separates the code and the second is the frame's text.
    auto script = CallerScript::Parse("# a caller\n"
                                      "hotkey f\n"
                                      "line ls-lR\\r\n"
                                      "line\n"
                                      "when screen matches\n"
                                      "key ^C\n"
                                      "when yield 3\n"
                                      "hangup\n"
                                      "  yes\r\n"
                                      "no\n"
                                      "when frame 1200243;\n"
                                      "frame 1200241  \n"
                                      "when delay 20\n"
                                      "key \\x1b\n",
                                      error);
    ASSERT_TRUE(script) << error;
    // The steps are compared through their descriptions, so a mistake in the kind, the text or the
    // condition of a step shows up in one comparison.
    std::string described;
    for (const ScriptStep& step : script->steps())
        described += DescribeStep(step) + "\n";
    EXPECT_EQ(described, "hot key \"f\"\n"
                         "line \"ls-lR\\r\"\n"
                         "line \"\"\n"
                         "key \"\\x03\" when the screen shows \"matches\"\n"
                         "hang-up at yield 3\n"
                         "yes\n"
                         "no\n"
                         "frame 1200241 \" \" when a frame starts with \"1200243;\"\n"
                         "key \"\\x1b\" after 20 ms\n");
}

TEST(CallerScriptText, WaitForAnotherNodesEnd) {
    Latch seventhEnded;
    std::string error;
    // The script knows nodes only by number, and the function passed in turns a number into that
    // node's latch. The step keeps the pointer, so the latch has to outlive the script.
    auto script = CallerScript::Parse("when ended 7\nhotkey B\n", error, [&](int node) {
        return node == 7 ? &seventhEnded : nullptr;
    });
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->steps().size(), 1u);
    EXPECT_EQ(script->steps()[0].when.latch, &seventhEnded);
    // A null latch makes the whole parse fail. Otherwise the step would have nothing to wait for.
    EXPECT_FALSE(CallerScript::Parse("when ended 6\nhotkey B\n", error, [&](int node) {
        return node == 7 ? &seventhEnded : nullptr;
    }));
}

// Lines are counted from 1, and a bad condition is reported at the "when" line, not at its step. A
// "when" with no step after it is noticed only at the end of the text, so that message has no
// number. The last case is refused because this call passes no function to look up latches.
TEST(CallerScriptText, MistakesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"hotkey\n", "line 1: bad key"},
        {"hotkey ab\n", "line 1: bad key"},
        {"yes\nkey \\q\n", "line 2: bad key"},
        {"when sometime\nyes\n", "line 1: unknown condition \"sometime\""},
        {"when yield x\nyes\n", "line 1: bad number"},
        {"press B\n", "line 1: unknown step \"press\""},
        {"frame abc text\n", "line 1: bad frame code"},
        {"yes\nwhen screen x\n", "a \"when\" line with no step after it"},
        {"when ended 7\nyes\n", "line 1: no node's end to wait for here"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(CallerScript::Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A caller who never has anything for the door.
class QuietTerminal : public CallerTerminal {
  public:
    void PrintText(std::string_view) override {}
    void Pause() override {}
    std::string InputLine(int) override { return std::string(); }
    void ClearScreen() override {}
    bool AskYesNo() override { return false; }
    char GetHotKey(std::string_view) override { return 0; }
    void ShowFile(const std::string&) override {}
    char ReadKey() override { return 0; }
    bool CarrierLost() override { return false; }
    void DialUp(const std::string&) override {}
    bool KeyWaiting() override { return false; }
    void Log(std::string_view) override {}
    void MacrosExpanded(std::string_view, std::string_view) override {}
    void SendFile(int, const std::string&) override {}
    void SetActivity(std::string_view) override {}
    void SendFrame(std::string_view) override {}
    void EndGui(int32_t) override {}
    bool InputReady() override { return false; }
};

// A caller who answers every command at once, with every answer as long or as "yes" as it can be,
// and notes whether the node held the baton at each call.
class BatonWatchingTerminal : public CallerTerminal {
  public:
    // Only a reference is kept, so the baton must outlive the terminal.
    explicit BatonWatchingTerminal(Baton& baton) : baton_(baton) {}

    // Tests set this to zero before a command to see whether the command reached the caller. Flush
    // does not count here.
    int calls = 0;
    bool heldAtLastCall = false;
    int flushesWithoutBaton = 0;

    void PrintText(std::string_view) override { Called(); }
    void Pause() override { Called(); }
    // The comma operator notes the call first and then gives the answer. The 300 characters stay
    // below the 999 that DoorArgument puts in a line buffer.
    std::string InputLine(int) override { return Called(), std::string(300, 'l'); }
    void ClearScreen() override { Called(); }
    bool AskYesNo() override { return Called(), true; }
    char GetHotKey(std::string_view) override { return Called(), 'k'; }
    void ShowFile(const std::string&) override { Called(); }
    char ReadKey() override { return Called(), 'r'; }
    bool CarrierLost() override { return Called(), true; }
    void DialUp(const std::string&) override { Called(); }
    bool KeyWaiting() override { return Called(), true; }
    void Log(std::string_view) override { Called(); }
    void MacrosExpanded(std::string_view, std::string_view) override { Called(); }
    void SendFile(int, const std::string&) override { Called(); }
    void SetActivity(std::string_view) override { Called(); }
    void SendFrame(std::string_view) override { Called(); }
    void EndGui(int32_t) override { Called(); }
    // With no other node waiting, a yield that returns at once flushes holding the baton; one
    // that waits gives the baton up and flushes before it waits.
    void Flush() override { flushesWithoutBaton += !baton_.HeldByThisThread(); }
    bool InputReady() override { return false; }

  private:
    // The baton is looked at during the call itself, because by the time the command returns the
    // node holds it again. Each call overwrites the note of the one before.
    void Called() {
        ++calls;
        heldAtLastCall = baton_.HeldByThisThread();
    }
    Baton& baton_;
};

// The door's side of one command: an argument of the command's kind, in buffers with a guard
// after them.
class DoorArgument {
  public:
    static constexpr size_t kGuard = 8;

    // The buffer is made for every kind, but value() hands it out only to kinds that use one. Line
    // commands go in with the text "999" and the others with a colour macro, which gives an
    // in-place command something to expand.
    DoorArgument(const HostCommand& command, size_t answerSize) : kind_(command.argument) {
        size_ = kind_ == kHostArgumentLine     ? size_t(kHostLineBufferSize)
                : kind_ == kHostArgumentAnswer ? answerSize
                                               : kSmallestMacroBuffer;
        buffer_.assign(size_ + kGuard, '#');
        const char* text = kind_ == kHostArgumentLine ? "999" : "@7@";
        std::memcpy(buffer_.data(), text, std::strlen(text) + 1);
    }
    // The pointer leads into this object's own buffer, so the object must live until the command
    // has returned. The tag is negative to show whether its sign survives the trip through the
    // message.
    LPARAM value() {
        switch (kind_) {
        case kHostArgumentNone:
            return 0;
        case kHostArgumentText:
            return reinterpret_cast<LPARAM>("1~TRV1.txt");
        case kHostArgumentTag:
            return -42;
        default:
            return reinterpret_cast<LPARAM>(buffer_.data());
        }
    }
    // These are the kinds that fall to the default case of value(), and the two lists must stay in
    // step.
    bool HasBuffer() const {
        return kind_ == kHostArgumentLine || kind_ == kHostArgumentAnswer ||
               kind_ == kHostArgumentInPlace;
    }
    // The whole buffer is returned, not just the text up to the first terminator, so that padding
    // and terminator can be compared too.
    std::string Filled() const { return buffer_.substr(0, size_); }
    std::string Guard() const { return buffer_.substr(size_); }

  private:
    HostArgument kind_;
    std::string buffer_;
    size_t size_ = 0;
};

// The command's id travels in wParam and its argument in lParam. SendMessageA returns only after
// the window has handled the message, so the buffer and the terminal's notes can be read at once.
LRESULT Send(const NodeWindow& window, DoorLong id, LPARAM value) {
    return SendMessageA(window.handle(), WM_COMMAND, static_cast<WPARAM>(id), value);
}

TEST(HostCommandList, EachCommandIsAnsweredAsItsRowSays) {
    // Two sizes show that the node window fills the answer size it was built with and not a fixed
    // one.
    for (size_t answerSize : {size_t(6), size_t(8)}) {
        Baton baton;
        baton.Acquire();
        BatonWatchingTerminal terminal(baton);
        NodeWindow window(1, terminal, baton, 1, answerSize);
        for (const HostCommand& command : kHostCommands) {
            SCOPED_TRACE(std::string(command.name) + ", answer size " + std::to_string(answerSize));
            DoorArgument argument(command, answerSize);
            // With a null argument a command that answers in a buffer must return before it asks
            // the caller, or an answer would be taken and lost.
            if (argument.HasBuffer()) {
                terminal.calls = 0;
                EXPECT_EQ(Send(window, command.id, 0), 0);
                EXPECT_EQ(terminal.calls, 0) << "answered without a buffer to answer in";
            }
            terminal.calls = 0;
            // The result is 0 for every command. Answers come back only through the buffer.
            EXPECT_EQ(Send(window, command.id, argument.value()), 0);
            // Commands that wait give the baton up in between, so this checks that they take it
            // back before they return to the door.
            EXPECT_TRUE(baton.HeldByThisThread());
            // A yield asks the caller nothing, so there is no call to count and no note of the
            // baton to check.
            if (command.pace != kHostYields) {
                EXPECT_EQ(terminal.calls, 1);
                EXPECT_EQ(terminal.heldAtLastCall, command.pace != kHostWaits)
                    << "a node waits for its caller with the baton given up, and only then";
            }
            if (!argument.HasBuffer())
                continue;
            EXPECT_EQ(argument.Guard(), std::string(DoorArgument::kGuard, '#'))
                << "written past the door's buffer";
            std::string filled = argument.Filled();
            if (command.argument == kHostArgumentAnswer) {
                // For size 6 this is 'Y', four blanks and the terminator: the answer is padded to
                // fill the buffer exactly.
                EXPECT_EQ(filled, "Y" + std::string(answerSize - 2, ' ') + '\0');
            } else if (command.argument == kHostArgumentLine) {
                // The copy has a terminator of its own behind it, so a length equal to the size
                // means the door's buffer held none.
                EXPECT_LT(std::strlen(filled.c_str()), filled.size()) << "not terminated within";
            }
        }
        // The list includes the command that takes a tag, so by now the end has been requested
        // with the tag value() gives.
        EXPECT_TRUE(window.endRequested());
        EXPECT_EQ(window.endTag(), -42) << "the tag keeps its sign";
        baton.Release();
    }
}

// A door that loops on HostYield while a search waits polls the caller between its yields: only
// the polls leave the loop asleep, anything else the door does makes the next yield return at
// once.
TEST(HostCommandList, OnlyPollsLetAYieldLoopSleep) {
    Baton baton;
    baton.Acquire();
    BatonWatchingTerminal terminal(baton);
    NodeWindow window(1, terminal, baton, 1);
    for (const HostCommand& command : kHostCommands) {
        SCOPED_TRACE(command.name);
        DoorArgument argument(command, kHostAnswerSize);
        // This yield uses up whatever the previous round left behind, so the next one depends on
        // the tested command alone.
        Send(window, kHostYield, 0); // idle from here on
        Send(window, command.id, argument.value());
        // Reset after the command and not before it, so that only flushes of the yield below are
        // counted.
        terminal.flushesWithoutBaton = 0;
        Send(window, kHostYield, 0);
        // A yield that returns at once flushes with the baton in hand, so a flush without it shows
        // that this one waited.
        bool slept = terminal.flushesWithoutBaton > 0;
        EXPECT_EQ(slept, command.pace == kHostPolls || command.pace == kHostYields);
    }
    baton.Release();
}

// A node whose thread always has a message to dispatch (a socket that keeps having data) yields
// again and again without ever waiting: another node that wants the baton must still get it.
TEST(SingleRunner, ABusyNodeHandsTheBatonOnAtItsNextYield) {
    // The limit ends the busy loop if the baton is never handed on, so the test fails instead of
    // hanging.
    constexpr int kMostYields = 100000;
    Baton baton;
    std::atomic<int> yields{0};
    // A negative value means the other thread has not had the baton yet. Any count it stores, even
    // 0, ends the busy loop.
    std::atomic<int> yieldsBeforeOtherRan{-1};
    std::thread busy([&] {
        // The baton is taken and the window made on this thread, because posted messages go to the
        // queue of the thread that created the window.
        baton.Acquire();
        QuietTerminal terminal;
        NodeWindow window(1, terminal, baton, 20);
        for (int i = 0; i < kMostYields && yieldsBeforeOtherRan < 0; ++i) {
            // A fresh message before each yield means there is always something to dispatch, so
            // the yield has no cause to wait.
            PostMessageA(window.handle(), WM_USER, 0, 0);
            window.HostYield();
            ++yields;
        }
        baton.Release();
    });
    // Waits up to about a second, 500 times 2 ms, for the first yield. By then the busy node has
    // the baton, and the other thread really has to compete for it.
    for (int i = 0; i < 500 && yields == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::thread other([&] {
        baton.Acquire();
        // If the baton came only after the busy loop had run out, this reads 100000, which the
        // check at the end refuses.
        yieldsBeforeOtherRan = yields.load();
        baton.Release();
    });
    other.join();
    busy.join();
    EXPECT_LT(yieldsBeforeOtherRan, kMostYields)
        << "the other node ran only once the busy one ended";
}

// Nodes that pass the baton on take their turns in the order they asked for them, one at a time,
// and every release wakes the next one: a wake-up that went to the wrong waiter, or to none,
// would stop the round (and the test's time bound would end it).
TEST(SingleRunner, TurnsGoRoundInTicketOrderOneAtATime) {
    constexpr int kNodes = 6;
    constexpr int kRounds = 200;
    Baton baton;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> nodes;
    // The baton's holder lets the others line up in a known order before the first turn.
    baton.Acquire();
    std::vector<uint64_t> tickets;
    for (int n = 0; n < kNodes; ++n)
        tickets.push_back(baton.TakeTicket());
    for (int n = 0; n < kNodes; ++n) {
        nodes.emplace_back([&, n] {
            uint64_t ticket = tickets[n];
            for (int round = 0; round < kRounds; ++round) {
                baton.WaitForTurn(ticket);
                overlaps += inside++ != 0;
                order.push_back(n);
                --inside;
                ticket = baton.TakeTicket(); // in line again before handing on
                baton.Release();
            }
            baton.WaitForTurn(ticket);
            baton.Release();
        });
    }
    baton.Release();
    for (std::thread& node : nodes)
        node.join();
    EXPECT_EQ(overlaps, 0);
    ASSERT_EQ(order.size(), static_cast<size_t>(kNodes * kRounds));
    for (size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], static_cast<int>(i % kNodes)) << "turn " << i;
}

} // namespace
