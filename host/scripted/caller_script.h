// What a scripted caller does, step by step. Each host command that asks the caller something
// takes the next step, which must be of its kind (a hot key for HostGetHotKey, a line for
// HostInputLine, ...); key presses are found by HostKeyWaiting and taken by HostReadKey, and a
// hang-up is noticed by whichever command comes once it is due. A step may wait for a condition,
// counted from the moment the step before it was taken (or the start):
//   WhenScreenShows(text)  the door has printed text since then;
//   WhenFrame(prefix)      the door has sent a frame starting with prefix since then;
//   AtYield(n)             the door has called HostYield n times in this node (counted from the
//                          node's start);
//   AfterDelay(ms)         that much time has passed;
//   WhenOpen(latch)        another node or the test has opened the latch.
// A step the door asks for before its condition can come true (the screen cannot change while
// the door waits for a hot key) ends the script: the caller hangs up and the record says why.
// When the script has no more steps and the door asks for something, the caller hangs up.
//
//   CallerScript script;
//   script.HotKey('F').Line("ls-lR").HotKey('N')
//         .Key('\x03').WhenScreenShows("matches")   // Ctrl-C during the answer
//         .No()                                     // no download
//         .HotKey('B');
//
// The same script as text (CallerScript::Parse), one step per line, "#" comments, a "when" line
// setting the condition of the step after it, and \r \n \t \\ \xNN escapes in texts:
//   hotkey F            line ls-lR         key ^C    (also "key \x03" or "key x")
//   yes                 no                 hangup
//   frame 1200242 archie.example:1525
//   when screen matches | when frame 1200243 | when yield 3 | when delay 200
//   when ended 7        (node 7's sessions have ended: the latch nodeEnded(7) gives)
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "latch.h"

namespace trovanda::host {

enum class StepKind { HotKey, Line, Yes, No, Key, Hangup, Frame };

enum class ConditionKind { None, Screen, Frame, Yield, Delay, Latch };

struct StepCondition {
    ConditionKind kind = ConditionKind::None;
    std::string text; // Screen: the text; Frame: the frame's beginning
    int count = 0;    // Yield: the HostYield count; Delay: milliseconds
    Latch* latch = nullptr;
};

struct ScriptStep {
    StepKind kind = StepKind::HotKey;
    char key = 0;     // HotKey, Key
    std::string text; // Line, Frame
    int32_t code = 0; // Frame
    StepCondition when;
};

// How a step reads in the record and in messages: "hot key \"B\"", "frame 1200242 \"x\"", ...
std::string DescribeStep(const ScriptStep& step);
std::string DescribeCondition(const StepCondition& condition);

class CallerScript {
  public:
    CallerScript& HotKey(char key);
    CallerScript& Line(std::string text);
    CallerScript& Yes();
    CallerScript& No();
    CallerScript& Key(char key);
    CallerScript& Hangup();
    CallerScript& Frame(int32_t code, std::string text);

    // Conditions of the step added last.
    CallerScript& WhenScreenShows(std::string text);
    CallerScript& WhenFrame(std::string prefix);
    CallerScript& AtYield(int count);
    CallerScript& AfterDelay(int milliseconds);
    CallerScript& WhenOpen(Latch& latch);

    // The text form above; nullopt with the line number and reason in error.
    // nodeEnded gives the latch of "when ended N"; without it that condition is an error.
    static std::optional<CallerScript> Parse(std::string_view text, std::string& error,
                                             const std::function<Latch*(int)>& nodeEnded = {});

    const std::deque<ScriptStep>& steps() const { return steps_; }
    std::deque<ScriptStep>& steps() { return steps_; }

  private:
    CallerScript& Add(ScriptStep step);
    StepCondition& LastCondition();

    std::deque<ScriptStep> steps_;
};

} // namespace trovanda::host
