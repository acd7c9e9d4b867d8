/*
 * Builds the list of steps a scripted caller takes, either through chained calls in code or from a
 * text with one step per line, and puts single steps into words. Parse adds its steps through the
 * same builder methods that code calls, so both ways give the same steps. Each step carries at
 * most one condition. In code the condition call comes after its step; in a text the "when" line
 * comes before it.
 */
#include "caller_script.h"

#include <cstdlib>

#include "escaped_text.h"
#include "session_record.h"

namespace trovanda::host {

namespace {

// "^C" is Ctrl-C; otherwise one character after unescaping.
bool ParseKey(std::string_view text, char& key) {
    // The characters '@' to '_' map to the codes 0 to 31: for "^C", 67 - 64 = 3. A single "^" is
    // too short for this form and goes on to the unescaping below.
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

// Accepts a decimal number of zero or more that fills the whole text: "12x" fails because strtol
// stops at the 'x', and an empty text is refused explicitly.
bool ParseCount(std::string_view text, int& count) {
    // strtol needs a terminating zero, which a view into the middle of a script does not have.
    std::string digits(text);
    char* end = nullptr;
    long value = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != 0 || value < 0)
        return false;
    count = static_cast<int>(value);
    return true;
}

} // namespace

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
    // Reached only by a kind outside the cases above.
    return "";
}

// The step comes first, then its condition: a Yes step given AfterDelay(500) reads "yes after 500
// ms".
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
    // Without this test a step that has no condition would end in a stray blank.
    if (step.when.kind != ConditionKind::None) {
        text += ' ';
        text += DescribeCondition(step.when);
    }
    return text;
}

// Returns the script itself, which is what lets steps and their conditions be chained in one
// expression.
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

// The condition of the step added last. With no step yet, the caller gets a dummy that belongs to
// no script, so a condition set too early is dropped without an error. Use the reference at once:
// a later Add may move the steps.
StepCondition& CallerScript::LastCondition() {
    static StepCondition ignored;
    return steps_.empty() ? ignored : steps_.back().when;
}

// A step holds one condition, so a second condition call on the same step replaces the kind set by
// the first.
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
    // The same field holds the yield number in AtYield; the kind tells which of the two it is.
    condition.count = milliseconds;
    return *this;
}

CallerScript& CallerScript::WhenOpen(Latch& latch) {
    StepCondition& condition = LastCondition();
    condition.kind = ConditionKind::Latch;
    // Only the address is kept, so the latch must outlive the script and its copies.
    condition.latch = &latch;
    return *this;
}

// Stops at the first bad line, with the reason in error and no script returned. A "when" line adds
// no step itself: its condition waits in pending until the next step line has been parsed.
std::optional<CallerScript> CallerScript::Parse(std::string_view text, std::string& error,
                                                const std::function<Latch*(int)>& nodeEnded) {
    CallerScript script;
    std::optional<StepCondition> pending;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed leaves the text empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // In a text with CR LF line ends the CR would otherwise stick to the argument, or turn
        // "yes" into an unknown word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#')
            continue;
        line.remove_prefix(start);
        size_t blank = line.find(' ');
        std::string_view word = line.substr(0, blank);
        // Only the first blank separates, so any others belong to the argument: "line  hi" with
        // two blanks gives " hi". Blanks at the end are kept too.
        std::string_view rest =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // The number counts blank and comment lines as well, so it matches what an editor shows.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        };
        std::string unescaped;
        char key = 0;
        if (word == "when") {
            size_t split = rest.find(' ');
            std::string_view what = rest.substr(0, split);
            std::string_view argument =
                split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
            StepCondition condition;
            if (what == "screen" || what == "frame") {
                // A condition needs at least one character of text.
                if (!UnescapeBytes(argument, kEscapeNoExtras, condition.text) ||
                    condition.text.empty())
                    return fail("bad text");
                condition.kind = what == "screen" ? ConditionKind::Screen : ConditionKind::Frame;
            } else if (what == "yield" || what == "delay") {
                if (!ParseCount(argument, condition.count))
                    return fail("bad number");
                condition.kind = what == "yield" ? ConditionKind::Yield : ConditionKind::Delay;
            } else if (what == "ended") {
                int node = 0;
                if (!ParseCount(argument, node))
                    return fail("bad number");
                // An empty function must not be called, so it counts the same as one that knows no
                // such node. The latch stays the property of whoever supplied it.
                condition.latch = nodeEnded ? nodeEnded(node) : nullptr;
                if (!condition.latch)
                    return fail("no node's end to wait for here");
                condition.kind = ConditionKind::Latch;
            } else {
                return fail("unknown condition \"" + std::string(what) + "\"");
            }
            // A second "when" line before the step replaces the first; the two are not combined.
            pending = condition;
            continue;
        }
        if (word == "hotkey" || word == "key") {
            if (!ParseKey(rest, key))
                return fail("bad key");
            word == "hotkey" ? script.HotKey(key) : script.Key(key);
        } else if (word == "line") {
            if (!UnescapeBytes(rest, kEscapeNoExtras, unescaped))
                return fail("bad text");
            script.Line(unescaped);
        } else if (word == "yes" && rest.empty()) {
            script.Yes();
        } else if (word == "no" && rest.empty()) {
            script.No();
        } else if (word == "hangup" && rest.empty()) {
            script.Hangup();
        } else if (word == "frame") {
            size_t split = rest.find(' ');
            int code = 0;
            // With no blank in rest, all of it is the code and the text is empty: "frame 12" gives
            // 12 and "", "frame 12 a b" gives 12 and "a b".
            if (!ParseCount(rest.substr(0, split), code))
                return fail("bad frame code");
            std::string_view frameText =
                split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
            if (!UnescapeBytes(frameText, kEscapeNoExtras, unescaped))
                return fail("bad text");
            script.Frame(code, unescaped);
        } else {
            return fail("unknown step \"" + std::string(word) + "\"");
        }
        if (pending) {
            // Each branch that gets here has just added a step, so back() is that step. Clearing
            // pending keeps the condition from spreading to the next one.
            script.steps_.back().when = *pending;
            pending.reset();
        }
    }
    if (pending) {
        error = "a \"when\" line with no step after it";
        return std::nullopt;
    }
    // A text of nothing but blank lines and comments gives an empty script, not an error.
    return script;
}

} // namespace trovanda::host
