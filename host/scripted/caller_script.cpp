/*
 * Builds a caller's script, a queue of steps that each carry at most one condition, and turns
 * steps and conditions into words for messages. Code builds it through chained calls, where a
 * condition applies to the step added just before it. Parse builds it from text, where the order
 * is reversed: a "when" line comes first and its condition is held until the next step line has
 * added its step. The parsing helpers return a reason as text, empty for success, and Parse puts
 * the line number in front of it.
 */
#include "caller_script.h"

#include <cstdlib>

#include "escaped_text.h"
#include "session_record.h"

namespace trovanda::host {

namespace {

// "^C" is Ctrl-C; otherwise one character after unescaping.
bool ParseKey(std::string_view text, char& key) {
    // '@' to '_' are the codes 64 to 95, so taking '@' away gives the control codes 0 to 31: "^C"
    // is 67 - 64 = 3. A small letter, as in "^c", is outside the range and goes on to the
    // unescaping below.
    if (text.size() == 2 && text[0] == '^' && text[1] >= '@' && text[1] <= '_') {
        key = static_cast<char>(text[1] - '@');
        return true;
    }
    std::string unescaped;
    if (!UnescapeBytes(text, kEscapeNoExtras, unescaped) || unescaped.size() != 1)
        return false;
    key = unescaped[0];
    return true;
}

bool ParseCount(std::string_view text, int& count) {
    std::string digits(text);
    char* end = nullptr;
    long value = std::strtol(digits.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "12x" leaves end at the 'x' and is
    // refused. An empty text needs its own test, because there strtol gives 0 with end at the
    // terminator, just as a good number would.
    if (digits.empty() || *end != 0 || value < 0)
        return false;
    count = static_cast<int>(value);
    return true;
}

} // namespace

// Worded to follow a step's description, as in "yes after 200 ms"; a step without a condition
// gives an empty text.
std::string DescribeCondition(const StepCondition& condition) {
    switch (condition.kind) {
    case ConditionKind::None:
        return "";
    case ConditionKind::Screen:
        return "when the screen shows " + QuoteText(condition.text);
    case ConditionKind::Frame:
        return "when a frame starts with " + QuoteText(condition.text);
    case ConditionKind::Yield:
        return "at yield " + std::to_string(condition.count);
    case ConditionKind::Delay:
        return "after " + std::to_string(condition.count) + " ms";
    case ConditionKind::Latch:
        return "when the latch opens";
    }
    return "";
}

std::string DescribeStep(const ScriptStep& step) {
    std::string text;
    switch (step.kind) {
    case StepKind::HotKey:
        text = "hot key " + QuoteText(std::string(1, step.key));
        break;
    case StepKind::Line:
        text = "line " + QuoteText(step.text);
        break;
    case StepKind::Yes:
        text = "yes";
        break;
    case StepKind::No:
        text = "no";
        break;
    case StepKind::Key:
        text = "key " + QuoteText(std::string(1, step.key));
        break;
    case StepKind::Hangup:
        text = "hang-up";
        break;
    case StepKind::Frame:
        text = "frame " + std::to_string(step.code) + " " + QuoteText(step.text);
        break;
    }
    // Tested here so that an unconditional step does not end in a stray blank.
    if (step.when.kind != ConditionKind::None) {
        text += ' ';
        text += DescribeCondition(step.when);
    }
    return text;
}

CallerScript& CallerScript::Add(ScriptStep step) {
    steps_.push_back(std::move(step));
    return *this;
}

CallerScript& CallerScript::HotKey(char key) {
    ScriptStep step;
    step.kind = StepKind::HotKey;
    step.key = key;
    return Add(std::move(step));
}

CallerScript& CallerScript::Line(std::string text) {
    ScriptStep step;
    step.kind = StepKind::Line;
    step.text = std::move(text);
    return Add(std::move(step));
}

CallerScript& CallerScript::Yes() {
    ScriptStep step;
    step.kind = StepKind::Yes;
    return Add(std::move(step));
}

CallerScript& CallerScript::No() {
    ScriptStep step;
    step.kind = StepKind::No;
    return Add(std::move(step));
}

CallerScript& CallerScript::Key(char key) {
    ScriptStep step;
    step.kind = StepKind::Key;
    step.key = key;
    return Add(std::move(step));
}

CallerScript& CallerScript::Hangup() {
    ScriptStep step;
    step.kind = StepKind::Hangup;
    return Add(std::move(step));
}

CallerScript& CallerScript::Frame(int32_t code, std::string text) {
    ScriptStep step;
    step.kind = StepKind::Frame;
    step.code = code;
    step.text = std::move(text);
    return Add(std::move(step));
}

// The reference points into the last step and is for immediate use by the condition setters. With
// no step yet they write to a shared dummy, so a condition given before the first step has no
// effect on the script.
StepCondition& CallerScript::LastCondition() {
    static StepCondition ignored;
    return steps_.empty() ? ignored : steps_.back().when;
}

// A step has room for one kind of condition, so a second setter called on the same step replaces
// the first one's kind rather than adding to it.
CallerScript& CallerScript::WhenScreenShows(std::string text) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Screen;
    condition.text = std::move(text);
    return *this;
}

CallerScript& CallerScript::WhenFrame(std::string prefix) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Frame;
    condition.text = std::move(prefix);
    return *this;
}

CallerScript& CallerScript::AtYield(int count) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Yield;
    condition.count = count;
    return *this;
}

CallerScript& CallerScript::AfterDelay(int milliseconds) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Delay;
    condition.count = milliseconds;
    return *this;
}

CallerScript& CallerScript::WhenOpen(Latch& latch) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Latch;
    // Only the address is kept: the latch must live for as long as the script, or a copy of it,
    // may still test this step.
    condition.latch = &latch;
    return *this;
}

namespace {

// A line's first word and what follows the blank after it.
struct Split {
    std::string_view word;
    std::string_view rest;
};

// Only the first blank separates; later ones belong to rest. "frame 5 a b" gives "frame" and "5 a
// b", and splitting that rest again gives "5" and "a b". A line of one word has an empty rest.
Split SplitFirstWord(std::string_view line) {
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {line, std::string_view()};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// Takes the next line off text: no line end, no leading blanks; false at the end.
bool NextLine(std::string_view& text, std::string_view& line) {
    if (text.empty())
        return false;
    size_t end = text.find('\n');
    // Without a line end, end is npos and substr takes all that is left, so a last line needs no
    // newline. After a final newline the text is empty and no extra line is reported.
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blanks at the end stay, since they may be part of a step's text; only the carriage return of
    // a CR LF line end goes.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    size_t start = line.find_first_not_of(" \t");
    line.remove_prefix(start == std::string_view::npos ? line.size() : start);
    return true;
}

// The condition of a "when" line (what follows "when "); an empty result is a good condition.
std::string ParseCondition(std::string_view text, const std::function<Latch*(int)>& nodeEnded,
                           StepCondition& condition) {
    auto [what, argument] = SplitFirstWord(text);
    if (what == "screen" || what == "frame") {
        // An empty text is refused because it would be found in any screen and at the start of any
        // frame, making the condition true at once.
        if (!UnescapeBytes(argument, kEscapeNoExtras, condition.text) || condition.text.empty())
            return "bad text";
        condition.kind = what == "screen" ? ConditionKind::Screen : ConditionKind::Frame;
    } else if (what == "yield" || what == "delay") {
        if (!ParseCount(argument, condition.count))
            return "bad number";
        condition.kind = what == "yield" ? ConditionKind::Yield : ConditionKind::Delay;
    } else if (what == "ended") {
        int node = 0;
        if (!ParseCount(argument, node))
            return "bad number";
        // Both a missing nodeEnded and a null latch from it are refused here, so a condition of
        // kind Latch that comes from Parse has a latch to test.
        condition.latch = nodeEnded ? nodeEnded(node) : nullptr;
        if (!condition.latch)
            return "no node's end to wait for here";
        condition.kind = ConditionKind::Latch;
    } else {
        return "unknown condition \"" + std::string(what) + "\"";
    }
    return "";
}

// Adds the step a line names to the script; an empty result is a good step.
std::string ParseStep(std::string_view word, std::string_view rest, CallerScript& script) {
    std::string unescaped;
    char key = 0;
    if (word == "hotkey" || word == "key") {
        if (!ParseKey(rest, key))
            return "bad key";
        word == "hotkey" ? script.HotKey(key) : script.Key(key);
    } else if (word == "line") {
        if (!UnescapeBytes(rest, kEscapeNoExtras, unescaped))
            return "bad text";
        script.Line(unescaped);
    } else if (word == "yes" && rest.empty()) {
        script.Yes();
    } else if (word == "no" && rest.empty()) {
        script.No();
    } else if (word == "hangup" && rest.empty()) {
        script.Hangup();
    } else if (word == "frame") {
        // "frame 1200242 archie.example:1525" gives code 1200242 and the text after it. The text
        // may be empty, but the code may not be, nor may it be negative.
        auto [codeText, frameText] = SplitFirstWord(rest);
        int code = 0;
        if (!ParseCount(codeText, code))
            return "bad frame code";
        if (!UnescapeBytes(frameText, kEscapeNoExtras, unescaped))
            return "bad text";
        script.Frame(code, unescaped);
    } else {
        return "unknown step \"" + std::string(word) + "\"";
    }
    return "";
}

} // namespace

// Stops at the first bad line and gives up the whole script; error is written only in that case.
std::optional<CallerScript> CallerScript::Parse(std::string_view text, std::string& error,
                                                const std::function<Latch*(int)>& nodeEnded) {
    CallerScript script;
    std::optional<StepCondition> pending; // a "when" line's condition, for the next step
    int lineNumber = 0;
    std::string_view line;
    while (NextLine(text, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's place in the text.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        auto [word, rest] = SplitFirstWord(line);
        std::string why;
        if (word == "when") {
            StepCondition condition;
            why = ParseCondition(rest, nodeEnded, condition);
            // Of two "when" lines in a row the later one counts.
            if (why.empty())
                pending = condition;
        } else {
            why = ParseStep(word, rest, script);
            if (why.empty() && pending) {
                // A good ParseStep has added exactly one step, so the last step is the one this
                // line named. The reset keeps the condition from spreading to the steps that
                // follow.
                script.steps_.back().when = *pending;
                pending.reset();
            }
        }
        if (!why.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
    }
    // A condition left over has no step to govern, so it is reported as an error instead of being
    // dropped.
    if (pending) {
        error = "a \"when\" line with no step after it";
        return std::nullopt;
    }
    return script;
}

} // namespace trovanda::host
