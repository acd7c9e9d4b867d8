/*
 * Plays a script as the caller's side of a session and records what the door asks and does.
 * Requests that need an answer go through TakeStep, which first lets NoticeHangup end the call,
 * then checks the kind and condition of the script's first step and consumes it. KeyWaiting,
 * InputReady and NextClientFrame test that step without waiting. Consume moves the marks from
 * which the next step's screen, frame and delay conditions are measured. Once gone_ is set no step
 * is taken, and requests get empty, zero or "no" answers.
 */
#include "scripted_caller.h"

#include "host_platform.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace trovanda::host {

namespace {

std::string KeyText(char key) {
    return QuoteText(std::string(1, key));
}

// Yes and No share one wording, which lets TakeStep name just the first of the two kinds it
// accepts.
const char* StepKindName(StepKind kind) {
    switch (kind) {
    case StepKind::HotKey:
        return "a hot key";
    case StepKind::Line:
        return "a line";
    case StepKind::Yes:
    case StepKind::No:
        return "a yes/no answer";
    case StepKind::Key:
        return "a key";
    case StepKind::Hangup:
        return "a hang-up";
    case StepKind::Frame:
        return "a client frame";
    }
    return "a step";
}

// The key as it stands in the allowed list (letters match without regard to case), or 0.
char OfferedKey(char key, std::string_view allowedKeys) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // An exact match goes first, so a list holding both cases of a letter gives back the one that
    // was pressed: with "aA", 'A' gives 'A' and not 'a'.
    for (char allowed : allowedKeys) {
        if (allowed == key)
            return allowed;
    }
    for (char allowed : allowedKeys) {
        if (lower(allowed) == lower(key))
            return allowed;
    }
    return 0;
}

} // namespace

// Both clocks start here, so a delay on the first step and the idle limit count from construction,
// not from the door's first call.
ScriptedCaller::ScriptedCaller(CallerScript script, std::chrono::milliseconds idleLimit)
    : script_(std::move(script)), idleLimit_(idleLimit), lastTaken_(Clock::now()),
      lastActivity_(Clock::now()) {}

// Each recorded event also restarts the idle time. Calls that record nothing, such as a key poll
// answered "no", let it run on.
void ScriptedCaller::Record(EventKind kind, std::string text, std::string line) {
    lastActivity_ = Clock::now();
    record_.Add(kind, std::move(text), std::move(line));
}

void ScriptedCaller::HangUp(const std::string& why) {
    // The first reason stands; later ones are neither recorded nor allowed to change anything.
    if (gone_)
        return;
    gone_ = true;
    Record(EventKind::Note, why, "caller hangs up: " + why);
}

bool ScriptedCaller::HeadIs(StepKind kind) const {
    return !script_.steps().empty() && script_.steps().front().kind == kind;
}

// Tests without waiting and without taking the step, so it can be asked repeatedly.
bool ScriptedCaller::Ready(const ScriptStep& step) const {
    const StepCondition& when = step.when;
    switch (when.kind) {
    case ConditionKind::None:
        return true;
    case ConditionKind::Screen:
        // The search starts where the screen ended when the last step was taken. With a mark of
        // 100, a "matches" at 40 is old output and does not count, while one at 120 does.
        return record_.Screen().find(when.text, screenMark_) != std::string::npos;
    case ConditionKind::Frame:
        for (size_t i = frameMark_; i < frames_.size(); ++i) {
            // A frame shorter than the wanted beginning compares unequal, so no length test is
            // needed.
            if (frames_[i].compare(0, when.text.size(), when.text) == 0)
                return true;
        }
        return false;
    case ConditionKind::Yield:
        // The count runs from the start and Consume does not reset it: "yield 3" is true at once
        // if three yields came before the previous step was taken.
        return yieldCount_ >= when.count;
    case ConditionKind::Delay:
        return Clock::now() - lastTaken_ >= std::chrono::milliseconds(when.count);
    case ConditionKind::Latch:
        return when.latch->IsOpen();
    }
    return false;
}

// The script must not be empty. The step is copied to taken_ before it leaves the queue, because
// callers go on using it; the copy holds until the next Consume.
void ScriptedCaller::Consume() {
    taken_ = script_.steps().front();
    script_.steps().pop_front();
    screenMark_ = record_.Screen().size();
    frameMark_ = frames_.size();
    lastTaken_ = Clock::now();
    lastActivity_ = lastTaken_;
}

void ScriptedCaller::NoticeHangup() {
    if (gone_)
        return;
    if (HeadIs(StepKind::Hangup) && Ready(script_.steps().front())) {
        // Copied, since Consume removes the step from the queue and its condition is still needed
        // for the reason.
        ScriptStep step = script_.steps().front();
        Consume();
        HangUp(step.when.kind == ConditionKind::None ? "as the script says"
                                                     : DescribeCondition(step.when));
        return;
    }
    // Tested after the scripted hang-up, so when both are due the record gives the script's
    // reason. The limit must be exceeded, not just reached, and the message drops fractions: 1500
    // ms reads as "1 s".
    if (Clock::now() - lastActivity_ > idleLimit_) {
        HangUp(
            "nothing happened for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(idleLimit_).count()) +
            " s");
    }
}

// Returns the step taken, or null when the caller is gone, perhaps through this very call. A
// request that accepts one kind passes it twice. The pointer is to taken_, so it must be used
// before another step is consumed.
const ScriptStep* ScriptedCaller::TakeStep(const char* request, StepKind first, StepKind second) {
    NoticeHangup();
    if (gone_)
        return nullptr;
    if (script_.steps().empty()) {
        HangUp(std::string("the script has no answer for ") + request);
        return nullptr;
    }
    const ScriptStep& head = script_.steps().front();
    if (head.kind != first && head.kind != second) {
        HangUp(std::string("the script has ") + DescribeStep(head) + " where " + request +
               " wants " + StepKindName(first));
        return nullptr;
    }
    // Only a latch or a delay can come true while the door stands still in this call. Screen,
    // frame and yield conditions need the door itself to go on, so waiting for them would never
    // end and the caller hangs up instead.
    if (!Ready(head)) {
        bool cameTrue = false;
        if (head.when.kind == ConditionKind::Latch) {
            cameTrue = head.when.latch->WaitFor(idleLimit_);
        } else if (head.when.kind == ConditionKind::Delay) {
            // Time already gone since the last step counts: with a delay of 200 ms asked for after
            // 150 ms, this sleeps for about 50. Unlike the latch, the sleep is not bounded by
            // idleLimit_.
            std::this_thread::sleep_until(lastTaken_ + std::chrono::milliseconds(head.when.count));
            cameTrue = true;
        }
        if (!cameTrue) {
            HangUp(DescribeStep(head) + " cannot come while " + request + " waits");
            return nullptr;
        }
    }
    Consume();
    return &taken_;
}

void ScriptedCaller::PrintText(std::string_view text) {
    Record(EventKind::Print, std::string(text), "print " + QuoteText(text));
}

void ScriptedCaller::Pause() {
    Record(EventKind::Pause, "", "pause");
}

std::string ScriptedCaller::InputLine(int maxLength) {
    const ScriptStep* step = TakeStep("HostInputLine", StepKind::Line, StepKind::Line);
    std::string line = step ? step->text : std::string();
    // A scripted line longer than the door allows is cut, 10 characters to 8 for a maxLength of 8,
    // and the record shows the cut line.
    if (line.size() > static_cast<size_t>(maxLength))
        line.resize(maxLength);
    Record(EventKind::InputLine, line,
           "input line " + std::to_string(maxLength) + " -> " + QuoteText(line));
    return line;
}

void ScriptedCaller::ClearScreen() {
    Record(EventKind::ClearScreen, "", "clear screen");
}

bool ScriptedCaller::AskYesNo() {
    const ScriptStep* step = TakeStep("HostAskYesNo", StepKind::Yes, StepKind::No);
    // A caller who is gone has no step and so answers no.
    bool yes = step && step->kind == StepKind::Yes;
    Record(EventKind::YesNo, yes ? "yes" : "no",
           std::string("ask yes/no -> ") + (yes ? "yes" : "no"));
    return yes;
}

char ScriptedCaller::GetHotKey(std::string_view allowedKeys) {
    const ScriptStep* step = TakeStep("HostGetHotKey", StepKind::HotKey, StepKind::HotKey);
    char key = 0;
    if (step) {
        // The door gets the key as its own list spells it: a scripted 'f' against "FNB" comes back
        // as 'F'.
        key = OfferedKey(step->key, allowedKeys);
        if (key == 0) {
            // A key outside the list is still handed over, with a note in the record, so the door
            // can receive a key it did not offer. Without a step the key stays 0.
            key = step->key;
            Record(EventKind::Note, "",
                   "script: " + KeyText(key) + " is not among " + QuoteText(allowedKeys) +
                       ", given as it is");
        }
    }
    Record(EventKind::HotKey, std::string(1, key),
           "hot key " + QuoteText(allowedKeys) + " -> " + KeyText(key));
    return key;
}

void ScriptedCaller::ShowFile(const std::string& fileName) {
    Record(EventKind::ShowFile, fileName, "show file " + QuoteText(fileName));
}

char ScriptedCaller::ReadKey() {
    const ScriptStep* step = TakeStep("HostReadKey", StepKind::Key, StepKind::Key);
    char key = step ? step->key : 0;
    Record(EventKind::ReadKey, std::string(1, key), "read key -> " + KeyText(key));
    return key;
}

// Only a "yes" is recorded. A "no" leaves no event, so a door that merely polls the carrier does
// not put off the idle limit.
bool ScriptedCaller::CarrierLost() {
    NoticeHangup();
    if (gone_)
        Record(EventKind::CarrierLost, "yes", "carrier lost -> yes");
    return gone_;
}

void ScriptedCaller::DialUp(const std::string& command) {
    Record(EventKind::DialUp, command, "dial up " + QuoteText(command));
}

// Leaves the step in the queue: ReadKey takes it. Until then, further calls say yes again.
bool ScriptedCaller::KeyWaiting() {
    NoticeHangup();
    bool waiting = !gone_ && HeadIs(StepKind::Key) && Ready(script_.steps().front());
    if (waiting)
        Record(EventKind::KeyWaiting, "yes", "key waiting -> yes");
    return waiting;
}

void ScriptedCaller::Log(std::string_view text) {
    Record(EventKind::Log, std::string(text), "log " + QuoteText(text));
}

void ScriptedCaller::MacrosExpanded(std::string_view before, std::string_view after) {
    Record(EventKind::Macros, std::string(after),
           "macros " + QuoteText(before) + " -> " + QuoteText(after));
}

// Reads the whole file at once, so the record keeps what was sent even if the file is changed or
// deleted afterwards. A file that cannot be opened counts as missing; an empty one shows as 0
// bytes.
void ScriptedCaller::SendFile(int count, const std::string& fileName) {
    SentFile sent;
    sent.count = count;
    sent.name = fileName;
    std::ifstream file(fileName, std::ios::binary);
    sent.existed = static_cast<bool>(file);
    if (file)
        sent.content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::string size = sent.existed ? std::to_string(sent.content.size()) + " bytes" : "missing";
    record_.sentFiles().push_back(sent);
    Record(EventKind::SendFile, fileName,
           "send file " + std::to_string(count) + " " + QuoteText(fileName) + " (" + size + ")");
}

void ScriptedCaller::SetActivity(std::string_view text) {
    Record(EventKind::Activity, std::string(text), "activity " + QuoteText(text));
}

void ScriptedCaller::SendFrame(std::string_view frame) {
    // Kept apart from the record as well, because frame conditions search this list and the queue
    // check counts it.
    frames_.emplace_back(frame);
    Record(EventKind::Frame, std::string(frame), "frame " + QuoteText(frame));
}

void ScriptedCaller::EndGui(int32_t sessionTag) {
    Record(EventKind::EndGui, std::to_string(sessionTag), "end gui " + std::to_string(sessionTag));
}

void ScriptedCaller::PeekedWithoutRemoving(HWND window, unsigned first, unsigned last,
                                           unsigned flags) {
    std::string arguments = window == nullptr ? "no window" : "a window";
    arguments += ", " + std::to_string(first) + ".." + std::to_string(last) + ", ";
    arguments += flags == PM_NOREMOVE ? "PM_NOREMOVE" : "flags " + std::to_string(flags);
    Record(EventKind::Peek, arguments, "peek message (" + arguments + ")");
}

// Not recorded, so a door that does nothing but yield still runs into the idle limit.
void ScriptedCaller::Yielded() {
    ++yieldCount_;
}

bool ScriptedCaller::InputReady() {
    NoticeHangup();
    // A caller who is gone counts as input, so a door waiting for something to happen is not left
    // waiting.
    if (gone_)
        return true;
    if (script_.steps().empty())
        return false;
    const ScriptStep& head = script_.steps().front();
    // These steps arrive by themselves. Hot keys, lines and yes/no answers exist only as replies
    // to a request, so they are not reported as waiting input.
    bool asynchronous =
        head.kind == StepKind::Key || head.kind == StepKind::Hangup || head.kind == StepKind::Frame;
    return asynchronous && Ready(head);
}

// Never waits: nothing is returned while the first step is of another kind or its condition is not
// yet true. The record joins code and text with a semicolon, as in "1200242;archie.example:1525".
std::optional<ClientFrame> ScriptedCaller::NextClientFrame() {
    NoticeHangup();
    if (gone_ || !HeadIs(StepKind::Frame) || !Ready(script_.steps().front()))
        return std::nullopt;
    Consume();
    Record(EventKind::ClientFrame, std::to_string(taken_.code) + ";" + taken_.text,
           "client frame " + std::to_string(taken_.code) + " " + QuoteText(taken_.text));
    return ClientFrame{taken_.code, taken_.text};
}

namespace {

constexpr UINT kQueueMarker = WM_USER + 0x7F00; // a thread message nobody else posts
constexpr int kQueueMarkers = 3;

bool QueueChecked(std::string_view exportName) {
    return exportName == "POWERBBS_DLLGUI" || exportName == "POWERBBS_FRAME";
}

} // namespace

// For the two exports checked, posts markers numbered 1 to 3 to this thread's own queue and notes
// the current peek and frame counts. ExportReturned compares against these, so it must follow on
// the same thread.
void ScriptedCaller::ExportCalled(std::string_view name) {
    Record(EventKind::Export, std::string(name), "call " + std::string(name));
    if (!checkQueue_ || !QueueChecked(name))
        return;
    for (int i = 1; i <= kQueueMarkers; ++i)
        PostThreadMessageA(GetCurrentThreadId(), kQueueMarker, static_cast<WPARAM>(i), 0);
    peeksBefore_ = PeeksWithoutRemoving();
    framesBefore_ = frames_.size();
}

void ScriptedCaller::ExportReturned(std::string_view name, intptr_t result) {
    Record(EventKind::Return, std::string(name),
           "return " + std::string(name) + " " + std::to_string(result));
    if (!checkQueue_ || !QueueChecked(name))
        return;
    std::string left;
    MSG message;
    // Takes out the markers still queued and lists their numbers: " 1 2 3" if the export removed
    // none, " 2 3" if it took the first. The bound of 6 ends the loop even if more markers than
    // expected are queued.
    for (int i = 0; i < 2 * kQueueMarkers &&
                    PeekMessageA(&message, nullptr, kQueueMarker, kQueueMarker, PM_REMOVE);
         ++i)
        left.append(" ").append(std::to_string(message.wParam));
    // The counts are differences since ExportCalled, giving a note such as "queue: 2 frames, 5
    // peeks, left: 1 2 3", or "left: none" when no marker remains.
    std::string note = "queue: ";
    note.append(std::to_string(frames_.size() - framesBefore_))
        .append(" frames, ")
        .append(std::to_string(PeeksWithoutRemoving() - peeksBefore_))
        .append(" peeks, left:")
        .append(left.empty() ? " none" : left);
    Record(EventKind::Note, note, note);
}

void ScriptedCaller::GuiCodesReported(int32_t firstCode, int32_t lastCode) {
    Record(EventKind::GuiCodes, "",
           "gui codes " + std::to_string(firstCode) + ".." + std::to_string(lastCode));
}

} // namespace trovanda::host
