// The caller of a node in the tests: answers the door from a CallerScript and records everything
// the door did (session_record.h).
//
//   CallerScript script;
//   script.HotKey('B');
//   ScriptedCaller caller(std::move(script));
//   SessionRunner runner(*plugin);
//   runner.Start(NodePlan{.nodeNumber = 1, .terminal = &caller});
//   runner.WaitAll(std::chrono::seconds(20));
//   EXPECT_EQ(caller.record().Text(), expected);
//
// A caller that gets nothing to react to (no step taken, nothing recorded) for idleLimit hangs
// up, so no test waits for ever on a door that has stopped.
#pragma once

#include <chrono>
#include <string>

#include "caller_script.h"
#include "caller_terminal.h"
#include "session_record.h"

namespace trovanda::host {

class ScriptedCaller : public CallerTerminal {
  public:
    explicit ScriptedCaller(CallerScript script = {},
                            std::chrono::milliseconds idleLimit = std::chrono::seconds(20));

    // GUI sessions: the host posts three messages to the node's queue before each POWERBBS_DLLGUI
    // and POWERBBS_FRAME and takes them out when it returns, and the record says what was left
    // of them and how many peeks without removal saw them ("queue: ..." notes): a door that
    // yields by peeking must leave them all, in order.
    void CheckQueueAroundExports() { checkQueue_ = true; }

    const SessionRecord& record() const { return record_; }
    SessionRecord& record() { return record_; }
    bool gone() const { return gone_; }
    int yieldCount() const { return yieldCount_; }
    // Steps not taken.
    const std::deque<ScriptStep>& remainingSteps() const { return script_.steps(); }

    void PrintText(std::string_view text) override;
    void Pause() override;
    std::string InputLine(int maxLength) override;
    void ClearScreen() override;
    bool AskYesNo() override;
    char GetHotKey(std::string_view allowedKeys) override;
    void ShowFile(const std::string& fileName) override;
    char ReadKey() override;
    bool CarrierLost() override;
    void DialUp(const std::string& command) override;
    bool KeyWaiting() override;
    void Log(std::string_view text) override;
    void MacrosExpanded(std::string_view before, std::string_view after) override;
    void SendFile(int count, const std::string& fileName) override;
    void SetActivity(std::string_view text) override;
    void SendFrame(std::string_view frame) override;
    void EndGui(int32_t sessionTag) override;
    void PeekedWithoutRemoving(HWND window, unsigned first, unsigned last, unsigned flags) override;
    void Yielded() override;
    bool InputReady() override;
    std::optional<ClientFrame> NextClientFrame() override;
    void ExportCalled(std::string_view name) override;
    void ExportReturned(std::string_view name, intptr_t result) override;
    void GuiCodesReported(int32_t firstCode, int32_t lastCode) override;

  private:
    using Clock = std::chrono::steady_clock;

    bool checkQueue_ = false;
    int peeksBefore_ = 0;
    size_t framesBefore_ = 0;

    void Record(EventKind kind, std::string text, std::string line);
    void HangUp(const std::string& why);
    bool Ready(const ScriptStep& step) const;
    // A hang-up step that is due is taken now; a caller idle too long hangs up.
    void NoticeHangup();
    // The next step for a command that waits for the caller: of one of the kinds asked for
    // (second may repeat first), waited for when its condition can still come true; null when the
    // caller is or goes away (the record says why).
    const ScriptStep* TakeStep(const char* request, StepKind first, StepKind second);
    void Consume();
    bool HeadIs(StepKind kind) const;

    CallerScript script_;
    std::chrono::milliseconds idleLimit_;
    SessionRecord record_;
    ScriptStep taken_;
    bool gone_ = false;
    int yieldCount_ = 0;
    size_t screenMark_ = 0;
    size_t frameMark_ = 0;
    std::vector<std::string> frames_;
    Clock::time_point lastTaken_;
    Clock::time_point lastActivity_;
};

} // namespace trovanda::host
