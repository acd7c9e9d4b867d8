// The faults a search meets, as one table: each row makes one fault happen to a text-mode search
// of node 1 (through the layer's fault switches, trovanda-archie's, the node's own socket, the
// caller, or the file system under the results file) and then checks the message the caller saw,
// that nothing is left behind (no results file, no socket, the node's slot free at the end), and
// that the next search on the same node gets its whole answer.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include <trovanda_platform.h>

#include "support/loopback.h"
#include "search_messages.h"
#include "support/search_peers.h"

using namespace trovanda::host;
using namespace trovanda::test;
using Strings = std::vector<std::string>;

namespace {

// A caller whose carrier is lost while the door's download runs (the transfer itself never
// starts: the receiver is gone).
class CallerLostInTransfer : public HookedCaller {
  public:
    using HookedCaller::HookedCaller;
    void SendFile(int count, const std::string& fileName) override {
        (void)count;
        (void)fileName;
        lost_ = true;
    }
    bool CarrierLost() override { return lost_ || HookedCaller::CarrierLost(); }

  private:
    bool lost_ = false;
};

// A small file system mounted under the test's folder, where the results files are made; gone
// with the object. available() is false where the test may not mount one.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& at, bool readOnly, bool full) : at_(at) {
        mkdir(at.c_str(), 0700);
        if (mount("trovanda-fault", at.c_str(), "tmpfs", 0, "size=64k") != 0) {
            reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (full) {
            std::ofstream filler(at + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler; ++i)
                filler << block;
        }
        if (readOnly && mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            reason_ = std::string("cannot make it read-only: ") + std::strerror(errno);
            return;
        }
        available_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_)
            umount2(at_.c_str(), MNT_DETACH);
        rmdir(at_.c_str());
    }
    bool available() const { return available_; }
    const std::string& reason() const { return reason_; }
    // The results files the door left there (the filler aside).
    Strings Left() const {
        Strings left;
        for (const char* name : {"TRV11.txt", "TRV12.txt"})
            if (access((at_ + "/" + name).c_str(), F_OK) == 0)
                left.push_back(name);
        return left;
    }

  private:
    std::string at_;
    std::string reason_;
    bool mounted_ = false;
    bool available_ = false;
};

// The sockets this process holds open (the door's are real descriptors of the layer).
int OpenSockets() {
    int count = 0;
    char target[64];
    for (int fd = 0; fd < 1024; ++fd) {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind("socket:", 0) == 0)
            ++count;
    }
    return count;
}

enum class Folder { Plain, ReadOnly, Full };
enum class Then { Menu, SessionEnds };

struct Row {
    const char* name;
    int faults = 0;                            // the layer's, for the first search only
    Strings serverOptions;                     // a trovanda-archie of the row's own, when not empty
    std::string firstServer;                   // "" = that server (or the good one); else as given
    std::function<void(CallerScript&)> during; // steps of the first search after N
    bool closeSocketUnderIt = false;           // a receive error on the node's socket
    Folder folder = Folder::Plain;
    Then then = Then::Menu;
    std::string shown; // what the caller sees of the fault ("" = no message of its own)
};

class FaultMatrix : public ::testing::Test {
  protected:
    void SetUp() override { PlatformSetFaults(kFaultNone); }
    void TearDown() override { PlatformSetFaults(kFaultNone); }
};

TEST_F(FaultMatrix, EachFaultIsToldLeavesNothingAndTheNextSearchWorks) {
    ArchieServer good;
    RefusingLoopbackPort refusing;
    const Row rows[] = {
        {.name = "refused connection",
         .firstServer = refusing.address(),
         .shown = "Error CONNREFUSED occurred while connecting socket"},
        {.name = "look-up failure",
         .faults = kFaultLookupAnswer,
         .firstServer = "localhost:" + std::to_string(good.port()),
         .shown = "Error HOST_NOT_FOUND while resolving address"},
        {.name = "server closes mid-answer",
         .serverOptions = {"--fault-close-after", "200"},
         .shown = "connection closed"},
        {.name = "recv error",
         .serverOptions = {"--fault-stall-prompt", "1500@1"},
         .closeSocketUnderIt = true,
         .shown = "Error NOTSOCK from the recv() function"},
        {.name = "stalled prompt (the search waits, then ends)",
         .serverOptions = {"--fault-stall-prompt", "1500@5"},
         .during = [](CallerScript& s) { s.No(); },
         .shown = "# Search type: sub."},
        {.name = "Ctrl-C mid-answer",
         .serverOptions = {"--fault-stall-prompt", "4000@5"},
         .during = [](CallerScript& s) { s.Key('\x03').WhenScreenShows("# Search type"); },
         .shown = "# Search type: sub."},
        {.name = "carrier lost mid-search",
         .serverOptions = {"--fault-stall-prompt", "3000@5"},
         .during = [](CallerScript& s) { s.Hangup().WhenScreenShows("# Search type"); },
         .then = Then::SessionEnds,
         .shown = "# Search type: sub."},
        {.name = "carrier lost mid-ZModem",
         .during = [](CallerScript& s) { s.Yes(); },
         .then = Then::SessionEnds,
         .shown = "# Search type: sub."},
        {.name = "results folder read-only",
         .during = [](CallerScript& s) { s.No(); },
         .folder = Folder::ReadOnly,
         .shown = "Could not create the results file TRV11.txt"},
        {.name = "work folder on a full file system",
         .during = [](CallerScript& s) { s.No(); },
         .folder = Folder::Full,
         .shown = "Could not write the results file TRV11.txt"},
        {.name = "Windows Sockets start failure",
         .faults = kFaultStartup,
         .then = Then::SessionEnds,
         .shown = "Could not initialise Windows Socket DLL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ArchieServer> own;
        if (!row.serverOptions.empty())
            own = std::make_unique<ArchieServer>(row.serverOptions);
        const std::string firstServer = !row.firstServer.empty() ? row.firstServer
                                        : own                    ? own->address()
                                                                 : good.address();
        TestDirectory directory(Ini(firstServer));
        const int socketsBefore = OpenSockets();
        std::unique_ptr<SmallFileSystem> small;
        std::string previous;
        if (row.folder != Folder::Plain) {
            small = std::make_unique<SmallFileSystem>(directory.path() + "/results",
                                                      row.folder == Folder::ReadOnly,
                                                      row.folder == Folder::Full);
            if (!small->available()) {
                std::printf("[ SKIPPED ] %s: %s\n", row.name, small->reason().c_str());
                continue;
            }
            previous = directory.path();
            ASSERT_EQ(chdir((directory.path() + "/results").c_str()), 0);
        }

        // The first search meets the fault; then the form gets the good server and searches
        // again (in a new session on the same node when the fault ended this one).
        CallerScript script;
        if (row.then == Then::Menu || row.faults != kFaultStartup)
            script.HotKey('M').HotKey('F').Line("zip").HotKey('N');
        if (row.during)
            row.during(script);
        if (row.then == Then::Menu)
            script.HotKey('S').Line(good.address()).HotKey('N').No().HotKey('B');
        CallerLostInTransfer caller(std::move(script), directory.path());
        bool closed = false;
        caller.onYield = [&](HookedCaller& c) {
            NodeSession* slot = c.slot();
            if (!row.closeSocketUnderIt || closed || slot == nullptr ||
                !c.ScreenShows("has the value") || slot->socket == INVALID_SOCKET)
                return;
            closed = true;
            closesocket(slot->socket);
            PostMessage(slot->transferWindow, MSG_SOCKET_EVENT, (WPARAM)slot->socket,
                        WSAMAKESELECTREPLY(FD_READ, 0));
        };
        caller.onPause = [](HookedCaller&) { PlatformSetFaults(kFaultNone); };
        PlatformSetFaults(row.faults);
        ASSERT_TRUE(RunNode(caller, {SessionPlan{}}));
        PlatformSetFaults(kFaultNone);
        const SessionRecord& first = caller.record();
        EXPECT_TRUE(Contains(first.Screen(), row.shown)) << first.Text();

        std::string secondScreen = first.Screen();
        if (row.then == Then::SessionEnds) {
            HookedCaller next(std::move(CallerScript()
                                            .HotKey('M')
                                            .HotKey('S')
                                            .Line(good.address())
                                            .HotKey('F')
                                            .Line("zip")
                                            .HotKey('N')
                                            .No()
                                            .HotKey('B')),
                              directory.path());
            ASSERT_TRUE(RunNode(next, {SessionPlan{}}));
            secondScreen = next.record().Screen();
        }
        // The next search: the good server's answer, up to its last prompt.
        const size_t at = secondScreen.rfind("Server: " + good.address());
        ASSERT_NE(at, std::string::npos) << secondScreen;
        EXPECT_TRUE(Contains(secondScreen.substr(at), "# Search type: sub.")) << secondScreen;

        // Nothing left: no results file, no socket, every slot free.
        EXPECT_TRUE(directory.FilesStartingWith("TRV").empty());
        if (small)
            EXPECT_EQ(small->Left(), Strings{});
        for (const NodeSession* slot = DoorSessions(); slot != DoorSessions() + kSessionSlots;
             ++slot)
            EXPECT_EQ(slot->hostWindow, nullptr);
        EXPECT_EQ(OpenSockets(), socketsBefore);
        if (!previous.empty())
            ASSERT_EQ(chdir(previous.c_str()), 0);
    }
}

} // namespace
