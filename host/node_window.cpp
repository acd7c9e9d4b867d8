#include "node_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host_command_ids.h"
#include "host_platform.h"
#include "macro_expansion.h"

namespace trovanda::host {

namespace {

constexpr char kNodeWindowClass[] = "TrovandaNode";
constexpr int kMostMessagesPerDispatch = 256;

// The node windows by handle: the procedure finds its NodeWindow here (our Win32 subset keeps no
// window data).
struct WindowRegistry {
    std::mutex lock;
    std::map<HWND, NodeWindow*> byHandle;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

NodeWindow* FindNodeWindow(HWND window) {
    std::lock_guard guard(Registry().lock);
    auto found = Registry().byHandle.find(window);
    return found == Registry().byHandle.end() ? nullptr : found->second;
}

void RegisterNodeWindowClass(WNDPROC procedure) {
    static std::once_flag once;
    std::call_once(once, [&] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = HostInstance();
        windowClass.lpszClassName = kNodeWindowClass;
        RegisterClassA(&windowClass);
    });
}

// A text argument of the door: a zero-terminated string, or nothing.
std::string_view TextArgument(LPARAM argument) {
    const char* text = reinterpret_cast<const char*>(argument);
    return text ? std::string_view(text) : std::string_view();
}

// The text in one of the door's fixed buffers, read up to its terminator or its size.
std::string_view BufferText(const char* buffer, size_t size) {
    return std::string_view(buffer, strnlen(buffer, size));
}

// The whole answer buffer: the answer letter, blanks, a terminator. A door that read more than
// the first byte would see the blanks; one whose buffer were smaller would be overrun (and caught
// by the sanitizers).
void WriteAnswer(char* buffer, size_t size, bool yes) {
    memset(buffer, ' ', size - 1);
    buffer[0] = yes ? 'Y' : 'N';
    buffer[size - 1] = 0;
}

// "%d~%s": the count before the first "~", the file name after it; without "~" the whole
// argument is the file name and the count is 1.
void SplitSendFileArgument(std::string_view argument, int& count, std::string& fileName) {
    size_t tilde = argument.find('~');
    if (tilde == std::string_view::npos) {
        count = 1;
        fileName = std::string(argument);
        return;
    }
    count = std::atoi(std::string(argument.substr(0, tilde)).c_str());
    fileName = std::string(argument.substr(tilde + 1));
}

// The node window of this thread: the door code running here is that node's.
thread_local NodeWindow* threadNodeWindow = nullptr;

void NoticePeek(HWND window, UINT first, UINT last, UINT flags) {
    if ((flags & PM_REMOVE) == 0 && threadNodeWindow != nullptr)
        threadNodeWindow->terminal().PeekedWithoutRemoving(window, first, last, flags);
}

} // namespace

NodeWindow::NodeWindow(int nodeNumber, CallerTerminal& terminal, Baton& baton, int yieldWaitMs,
                       size_t answerSize)
    : nodeNumber_(nodeNumber), terminal_(terminal), baton_(baton), yieldWaitMs_(yieldWaitMs),
      answerSize_(answerSize) {
    RegisterNodeWindowClass(&NodeWindow::Procedure);
    ObservePeeks(&NoticePeek);
    threadNodeWindow = this;
    std::string name = "Node " + std::to_string(nodeNumber);
    handle_ =
        CreateWindowExA(0, kNodeWindowClass, name.c_str(), 0, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, HostInstance(), nullptr);
    if (handle_ != nullptr) {
        std::lock_guard guard(Registry().lock);
        Registry().byHandle[handle_] = this;
    }
}

NodeWindow::~NodeWindow() {
    if (threadNodeWindow == this) {
        threadNodeWindow = nullptr;
        StopObservingPeeks();
    }
    if (handle_ == nullptr)
        return;
    {
        std::lock_guard guard(Registry().lock);
        Registry().byHandle.erase(handle_);
    }
    DestroyWindow(handle_);
}

int NodeWindow::DispatchPending() {
    int count = 0;
    MSG message;
    while (count < kMostMessagesPerDispatch && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++count;
    }
    return count;
}

void NodeWindow::WaitForSomething() {
    BatonReleased released(baton_);
    terminal_.Flush();
    WaitForThreadMessage(yieldWaitMs_, terminal_.WakeDescriptor());
}

void NodeWindow::EndTurn() {
    if (!baton_.OthersWaiting()) {
        terminal_.Flush();
        return;
    }
    BatonReleased released(baton_);
    terminal_.Flush();
}

void NodeWindow::HostYield() {
    terminal_.Yielded();
    if (DispatchPending() > 0 || terminal_.InputReady()) {
        idleYieldSeen_ = false;
        EndTurn();
        return;
    }
    if (!idleYieldSeen_) {
        idleYieldSeen_ = true;
        EndTurn();
        return;
    }
    WaitForSomething();
    DispatchPending();
    EndTurn();
}

LRESULT CALLBACK NodeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        if (NodeWindow* node = FindNodeWindow(window))
            return node->Answer(LOWORD(wParam), lParam);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The handler of each host command, named after it. A handler gets the argument as Read decoded
// it and gives back what goes into the door's buffer; Answer does everything that follows from
// the command's row (the baton, the idle yields, the buffer's checks and filling).
struct NodeWindow::Commands {
    struct Argument {
        std::string_view text;  // Text, Line, InPlace; a copy of the door's text when it waits
        char* buffer = nullptr; // Line, Answer, InPlace
        int32_t tag = 0;        // Tag
    };
    struct Reply {
        std::string line; // Line: the line or the key, cut to the buffer
        bool yes = false; // Answer
    };
    using Handler = Reply (*)(NodeWindow& node, const Argument& argument);

    static Reply Key(char key) { return {std::string(1, key)}; }
    static Reply YesOrNo(bool yes) { return {std::string(), yes}; }

    // Decodes the long parameter as the command's argument kind. A command that waits for the
    // caller reads the door's text now, while door code cannot run. False: a buffer is missing,
    // so there is nowhere to answer.
    static bool Read(const HostCommand& command, LPARAM value, Argument& argument,
                     std::string& copy) {
        switch (command.argument) {
        case kHostArgumentNone:
            return true;
        case kHostArgumentTag:
            argument.tag = static_cast<int32_t>(value);
            return true;
        case kHostArgumentText:
            argument.text = TextArgument(value);
            break;
        case kHostArgumentLine:
        case kHostArgumentAnswer:
        case kHostArgumentInPlace:
            argument.buffer = reinterpret_cast<char*>(value);
            if (argument.buffer == nullptr)
                return false;
            if (command.argument == kHostArgumentLine)
                argument.text = BufferText(argument.buffer, kHostLineBufferSize - 1);
            else if (command.argument == kHostArgumentInPlace)
                argument.text = argument.buffer;
            break;
        }
        if (command.pace == kHostWaits) {
            copy.assign(argument.text);
            argument.text = copy;
        }
        return true;
    }

    static void Write(HostArgument kind, const Reply& reply, char* buffer, size_t answerSize) {
        if (kind == kHostArgumentLine) {
            size_t length = std::min(reply.line.size(), size_t(kHostLineBufferSize - 1));
            memcpy(buffer, reply.line.data(), length);
            buffer[length] = 0;
        } else if (kind == kHostArgumentAnswer) {
            WriteAnswer(buffer, answerSize, reply.yes);
        }
    }

    static Reply HostPrintText(NodeWindow& node, const Argument& argument) {
        node.terminal_.PrintText(argument.text);
        return {};
    }
    static Reply HostPause(NodeWindow& node, const Argument&) {
        node.terminal_.Pause();
        return {};
    }
    static Reply HostInputLine(NodeWindow& node, const Argument& argument) {
        int maxLength = std::atoi(std::string(argument.text).c_str());
        maxLength = std::clamp(maxLength, 0, int(kHostLineBufferSize - 1));
        std::string line = node.terminal_.InputLine(maxLength);
        if (line.size() > size_t(maxLength))
            line.resize(maxLength);
        return {std::move(line)};
    }
    static Reply HostClearScreen(NodeWindow& node, const Argument&) {
        node.terminal_.ClearScreen();
        return {};
    }
    static Reply HostAskYesNo(NodeWindow& node, const Argument&) {
        return YesOrNo(node.terminal_.AskYesNo());
    }
    static Reply HostGetHotKey(NodeWindow& node, const Argument& argument) {
        return Key(node.terminal_.GetHotKey(argument.text));
    }
    static Reply HostShowFile(NodeWindow& node, const Argument& argument) {
        node.terminal_.ShowFile(std::string(argument.text));
        return {};
    }
    static Reply HostReadKey(NodeWindow& node, const Argument&) {
        return Key(node.terminal_.ReadKey());
    }
    static Reply HostCarrierLost(NodeWindow& node, const Argument&) {
        return YesOrNo(node.terminal_.CarrierLost());
    }
    static Reply HostDialUp(NodeWindow& node, const Argument& argument) {
        node.terminal_.DialUp(std::string(argument.text));
        return {};
    }
    static Reply HostKeyWaiting(NodeWindow& node, const Argument&) {
        return YesOrNo(node.terminal_.KeyWaiting());
    }
    static Reply HostYield(NodeWindow& node, const Argument&) {
        node.HostYield();
        return {};
    }
    static Reply HostLog(NodeWindow& node, const Argument& argument) {
        node.terminal_.Log(argument.text);
        return {};
    }
    static Reply HostExpandMacros(NodeWindow& node, const Argument& argument) {
        std::string before(argument.text); // the text is about to be rewritten in place
        ExpandMacrosInPlace(argument.buffer, node.nodeNumber_);
        node.terminal_.MacrosExpanded(before, argument.buffer);
        return {};
    }
    static Reply HostSendFile(NodeWindow& node, const Argument& argument) {
        int count = 0;
        std::string fileName;
        SplitSendFileArgument(argument.text, count, fileName);
        node.terminal_.SendFile(count, fileName);
        return {};
    }
    static Reply HostSetActivity(NodeWindow& node, const Argument& argument) {
        node.terminal_.SetActivity(argument.text);
        return {};
    }
    static Reply HostSendFrame(NodeWindow& node, const Argument& argument) {
        node.terminal_.SendFrame(argument.text);
        return {};
    }
    static Reply HostEndGui(NodeWindow& node, const Argument& argument) {
        node.endRequested_ = true;
        node.endTag_ = argument.tag;
        node.terminal_.EndGui(argument.tag);
        return {};
    }

    // In the order of kHostCommands.
    static constexpr Handler kHandlers[kHostCommandCount] = {
#define TROVANDA_HOST_COMMAND_HANDLER(Name, id, argument, delivery, pace) &Commands::Name,
        TROVANDA_HOST_COMMANDS(TROVANDA_HOST_COMMAND_HANDLER)
#undef TROVANDA_HOST_COMMAND_HANDLER
    };
};

LRESULT NodeWindow::Answer(unsigned id, LPARAM value) {
    // Door code runs only on the thread holding the baton; a command from anywhere else means two
    // of the door's flows run at once, which the door does not survive.
    if (!baton_.HeldByThisThread()) {
        fprintf(stderr, "trovanda host: node %d got %s without holding the baton\n", nodeNumber_,
                HostCommandName(id) ? HostCommandName(id) : "a command");
        std::abort();
    }
    int index = FindHostCommand(id);
    if (index < 0) {
        idleYieldSeen_ = false;
        return 0;
    }
    const HostCommand& command = kHostCommands[index];
    Commands::Argument argument;
    std::string copy;
    if (!Commands::Read(command, value, argument, copy))
        return 0;
    if (command.pace != kHostPolls && command.pace != kHostYields)
        idleYieldSeen_ = false;
    Commands::Reply reply;
    if (command.pace == kHostWaits) {
        BatonReleased released(baton_);
        reply = Commands::kHandlers[index](*this, argument);
    } else {
        reply = Commands::kHandlers[index](*this, argument);
    }
    Commands::Write(command.argument, reply, argument.buffer, answerSize_);
    return 0;
}

} // namespace trovanda::host
