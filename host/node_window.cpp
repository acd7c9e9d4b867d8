#include "node_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "host_command_ids.h"
#include "macro_expansion.h"
#include "host_platform.h"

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

LRESULT NodeWindow::Answer(unsigned id, LPARAM argument) {
    // Door code runs only on the thread holding the baton; a command from anywhere else means two
    // of the door's flows run at once, which the door does not survive.
    if (!baton_.HeldByThisThread()) {
        fprintf(stderr, "trovanda host: node %d got %s without holding the baton\n", nodeNumber_,
                HostCommandName(id) ? HostCommandName(id) : "a command");
        std::abort();
    }
    char* buffer = reinterpret_cast<char*>(argument);
    bool answersInBuffer = id == kHostInputLine || id == kHostAskYesNo || id == kHostGetHotKey ||
                           id == kHostReadKey || id == kHostCarrierLost || id == kHostKeyWaiting ||
                           id == kHostExpandMacros;
    if (answersInBuffer && buffer == nullptr)
        return 0; // nowhere to answer: the door passes a buffer for each of these
    if (id != kHostYield && id != kHostKeyWaiting && id != kHostCarrierLost)
        idleYieldSeen_ = false;
    switch (id) {
    case kHostPrintText:
        terminal_.PrintText(TextArgument(argument));
        break;
    case kHostPause: {
        BatonReleased released(baton_);
        terminal_.Pause();
        break;
    }
    case kHostInputLine: {
        int maxLength = std::atoi(std::string(BufferText(buffer, kHostLineBufferSize)).c_str());
        if (maxLength < 0)
            maxLength = 0;
        if (maxLength > (int)kHostLineBufferSize - 1)
            maxLength = kHostLineBufferSize - 1;
        std::string line;
        {
            BatonReleased released(baton_);
            line = terminal_.InputLine(maxLength);
        }
        if (line.size() > (size_t)maxLength)
            line.resize(maxLength);
        memcpy(buffer, line.data(), line.size());
        buffer[line.size()] = 0;
        break;
    }
    case kHostClearScreen:
        terminal_.ClearScreen();
        break;
    case kHostAskYesNo: {
        bool yes;
        {
            BatonReleased released(baton_);
            yes = terminal_.AskYesNo();
        }
        WriteAnswer(buffer, answerSize_, yes);
        break;
    }
    case kHostGetHotKey: {
        std::string allowed(BufferText(buffer, kHostLineBufferSize - 1));
        char key;
        {
            BatonReleased released(baton_);
            key = terminal_.GetHotKey(allowed);
        }
        buffer[0] = key;
        buffer[1] = 0;
        break;
    }
    case kHostShowFile: {
        std::string fileName(TextArgument(argument));
        BatonReleased released(baton_);
        terminal_.ShowFile(fileName);
        break;
    }
    case kHostReadKey: {
        char key;
        {
            BatonReleased released(baton_);
            key = terminal_.ReadKey();
        }
        buffer[0] = key;
        buffer[1] = 0;
        break;
    }
    case kHostCarrierLost:
        WriteAnswer(buffer, answerSize_, terminal_.CarrierLost());
        break;
    case kHostDialUp: {
        std::string command(TextArgument(argument));
        BatonReleased released(baton_);
        terminal_.DialUp(command);
        break;
    }
    case kHostKeyWaiting:
        WriteAnswer(buffer, answerSize_, terminal_.KeyWaiting());
        break;
    case kHostYield:
        HostYield();
        break;
    case kHostLog:
        terminal_.Log(TextArgument(argument));
        break;
    case kHostExpandMacros: {
        std::string before(buffer);
        ExpandMacrosInPlace(buffer, nodeNumber_);
        terminal_.MacrosExpanded(before, buffer);
        break;
    }
    case kHostSendFile: {
        int count = 0;
        std::string fileName;
        SplitSendFileArgument(TextArgument(argument), count, fileName);
        BatonReleased released(baton_);
        terminal_.SendFile(count, fileName);
        break;
    }
    case kHostSetActivity:
        terminal_.SetActivity(TextArgument(argument));
        break;
    case kHostSendFrame:
        terminal_.SendFrame(TextArgument(argument));
        break;
    case kHostEndGui:
        endRequested_ = true;
        endTag_ = static_cast<int32_t>(argument);
        terminal_.EndGui(endTag_);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace trovanda::host
