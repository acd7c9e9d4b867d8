// The door's own functions beneath the exports, linked in directly: the session table's claim,
// the host command wrappers as the host's node window answers them, the print routines, frames,
// and the Windows Sockets services.
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frames.h"
#include "host_commands.h"
#include "node_window.h"
#include "scripted_caller.h"
#include "session_table.h"
#include "support/loopback.h"
#include "winsock_services.h"

namespace {

using namespace trovanda::host;

// A node window of the host on this thread, answering the door's commands from a script.
class HostedNode {
  public:
    // The baton is taken before the window is built and stays with this thread for the life of the
    // object. The node number is 3, which the macro test below sees again when TRV|NODE#| becomes
    // TRV3.
    explicit HostedNode(CallerScript script = {}) : caller_(std::move(script)) {
        baton_.Acquire();
        window_ = std::make_unique<NodeWindow>(3, caller_, baton_, 10);
    }
    // The window goes first, while this thread still holds the baton. Leaving it to the member
    // destructors would end it only after the release.
    ~HostedNode() {
        window_.reset();
        baton_.Release();
    }
    HWND hwnd() const { return window_->handle(); }
    NodeWindow& window() { return *window_; }
    const SessionRecord& record() const { return caller_.record(); }
    std::vector<std::string> Prints() const { return record().Texts(EventKind::Print); }

  private:
    // The order of these members matters: the window is given the baton and the caller, so both
    // are declared before it and outlive it.
    Baton baton_;
    ScriptedCaller caller_;
    std::unique_ptr<NodeWindow> window_;
};

// A zero hostWindow is what marks a slot as free. The other fields keep their old contents, so
// clearing them is the business of the next claim. The table is shared by the whole process, so
// each table test calls this at its start and end.
void FreeAllSlots() {
    for (NodeSession& slot : SessionTable)
        slot.hostWindow = 0;
}

// The number stands in for a handle and belongs to no window that was created. The table tests
// need only distinct values that are not zero.
HWND FakeHostWindow(uintptr_t number) {
    return reinterpret_cast<HWND>(number);
}

TEST(SessionTable, ClaimedSlotIsWhollyClearedOfItsFormerNode) {
    FreeAllSlots();
    std::memset(&SessionTable[0], 0xA5, sizeof(NodeSession)); // everything a former node left
    // The fill also set the owner field, and a slot with an owner is not free. Without this line
    // the claim would pass over slot 0.
    SessionTable[0].hostWindow = 0;
    ASSERT_EQ(ClaimSession(FakeHostWindow(901)), 0);

    NodeSession expected;
    // The memset also zeroes any padding between the fields, which the byte comparison below would
    // otherwise read as stray values.
    std::memset(&expected, 0, sizeof expected);
    expected.hostWindow = FakeHostWindow(901);
    // The pointer leads back to the slot in the table, so the expected value is the address of the
    // table entry and not that of the local copy.
    expected.telnet.session = &SessionTable[0];
    // For the socket and the results file, "none" is not zero, so a claim that only zeroed the
    // slot would fail here.
    expected.socket = INVALID_SOCKET;
    expected.resultsFile = -1;
    const unsigned char* got = reinterpret_cast<const unsigned char*>(&SessionTable[0]);
    const unsigned char* want = reinterpret_cast<const unsigned char*>(&expected);
    // Comparing bytes instead of fields also covers fields added to NodeSession later. One that
    // starts with a value other than zero must be added to the expected copy above.
    for (size_t i = 0; i < sizeof(NodeSession); ++i)
        ASSERT_EQ(got[i], want[i]) << "byte " << i << " of the slot survived the claim";
    FreeAllSlots();
}

TEST(SessionTable, NodeThatOwnsASlotGetsItBackUnchanged) {
    FreeAllSlots();
    ASSERT_EQ(ClaimSession(FakeHostWindow(901)), 0);
    ASSERT_EQ(ClaimSession(FakeHostWindow(902)), 1);
    // These values are written after the claim, so they survive the second claim only if the
    // search for an existing owner comes before the clearing of a free slot.
    SessionTable[1].settings.searchCounter = 7;
    std::strcpy(SessionTable[1].settings.domain, "example.org");
    EXPECT_EQ(ClaimSession(FakeHostWindow(902)), 1);
    EXPECT_EQ(SessionTable[1].settings.searchCounter, 7);
    EXPECT_STREQ(SessionTable[1].settings.domain, "example.org");

    // Nodes 901 and 902 hold slots 0 and 1, so these four fill the remaining slots of six and the
    // table is full for 907.
    for (uintptr_t node = 903; node <= 906; ++node)
        EXPECT_GE(ClaimSession(FakeHostWindow(node)), 0);
    EXPECT_EQ(ClaimSession(FakeHostWindow(907)), -1) << "a seventh node got a slot";
    EXPECT_EQ(FindSessionByHostWindow(FakeHostWindow(907)), -1);
    // The transfer window is a second key to the same slot, looked up apart from the host window.
    SessionTable[4].transferWindow = FakeHostWindow(4444);
    EXPECT_EQ(FindSessionByTransferWindow(FakeHostWindow(4444)), 4);
    // FreeAllSlots resets only the owner, so this handle would otherwise stay behind in the slot.
    SessionTable[4].transferWindow = 0;
    FreeAllSlots();
    EXPECT_EQ(ClaimSession(FakeHostWindow(907)), 0) << "a freed slot is claimed again";
    FreeAllSlots();
}

// The pieces end with the first one shorter than 250 characters. A text of exactly 250 is
// therefore followed by an empty piece, and an empty text still makes one print.
TEST(HostCommands, PrintTextHandsOverPiecesOf250) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {0, {0}}, {249, {249}}, {250, {250, 0}}, {500, {250, 250, 0}}, {600, {250, 250, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        // Each length gets a node of its own, so the record holds the prints of this case alone.
        HostedNode node;
        std::string text(c.length, 'x');
        // The alphabet repeats every 26 characters, which does not divide 250: the second piece
        // starts with 'q' where the first starts with 'a'. Pieces that were swapped or sent twice
        // would therefore show in the joined text.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        PrintText(node.hwnd(), text.c_str());
        std::vector<std::string> prints = node.Prints();
        ASSERT_EQ(prints.size(), c.pieces.size());
        std::string joined;
        for (size_t i = 0; i < prints.size(); ++i) {
            EXPECT_EQ(prints[i].size(), c.pieces[i]);
            joined += prints[i];
        }
        EXPECT_EQ(joined, text);
    }
    HostedNode node;
    // The line end is a print of its own, a single carriage return after the text.
    PrintLine(node.hwnd(), "a line");
    EXPECT_EQ(node.Prints(), (std::vector<std::string>{"a line", "\r"}));
}

TEST(HostCommands, AnswersComeBackInTheDoorsBuffers) {
    HostedNode node(CallerScript().Line("abcdefgh"));
    char answer[kHostLineBufferSize];
    HostInputLine(node.hwnd(), 5, answer, sizeof answer);
    EXPECT_STREQ(answer, "abcde") << "the line is cut to the maximum length";
    // The script held one line and the call above used it up, although only five of its eight
    // characters came back. The rest is not kept for this call.
    HostInputLine(node.hwnd(), 5, answer, 3);
    EXPECT_STREQ(answer, "") << "no line left in the script: the caller hung up";

    // The steps are used up in the order written, so the calls below must keep to it: hot key,
    // yes, no, one key, hang-up.
    HostedNode keys(CallerScript().HotKey('d').Yes().No().Key('\x03').Hangup());
    EXPECT_EQ(HostGetHotKey(keys.hwnd(), "SDP"), 'D') << "given as the allowed list has it";
    EXPECT_EQ(HostAskYesNo(keys.hwnd()), 1);
    EXPECT_EQ(HostAskYesNo(keys.hwnd()), 0);
    // Asking whether a key waits does not take it: the key is still there for HostReadKey, and
    // only then does the answer turn to 0.
    EXPECT_EQ(HostKeyWaiting(keys.hwnd()), 1);
    // The hang-up is the next step of the script but does not count yet, because the key before it
    // has not been read.
    EXPECT_EQ(HostCarrierLost(keys.hwnd()), 0);
    EXPECT_EQ(HostReadKey(keys.hwnd()), 3);
    EXPECT_EQ(HostKeyWaiting(keys.hwnd()), 0);
    EXPECT_EQ(HostCarrierLost(keys.hwnd()), 1);
    // The exact value after a hang-up is left open. What matters is that it matches none of the
    // offered letters, so the door cannot take it for a choice.
    EXPECT_EQ(std::string("SDP").find(HostGetHotKey(keys.hwnd(), "SDP")), std::string::npos)
        << "a caller who is gone gives no offered key";

    HostSendFile(keys.hwnd(), "TRV3_1.txt");
    HostDialUp(keys.hwnd(), "dial.cmd");
    EXPECT_EQ(keys.record().Texts(EventKind::SendFile), std::vector<std::string>{"TRV3_1.txt"});
    EXPECT_EQ(keys.record().sentFiles().at(0).count, 1);
    EXPECT_EQ(keys.record().Texts(EventKind::DialUp), std::vector<std::string>{"dial.cmd"});
}

TEST(HostCommands, MacrosAreExpandedWithinTheDoorsBuffers) {
    HostedNode node;
    // Twelve bytes are the door's buffer and the last four are a guard. The colour sequence needs
    // 7 characters and a terminator, so it fits and the guard must keep its fill.
    char colour[12 + 4];
    std::memset(colour, '#', sizeof colour);
    std::strcpy(colour, "@7@");
    HostExpandMacros(node.hwnd(), colour);
    EXPECT_STREQ(colour, "\x1b[0;37m");
    EXPECT_EQ(std::string(colour + 12, 4), "####");

    char name[100];
    // Only the node macro is replaced. The %d must come through untouched.
    std::strcpy(name, "TRV|NODE#|%d.txt");
    HostExpandMacros(node.hwnd(), name);
    EXPECT_STREQ(name, "TRV3%d.txt");
}

TEST(Frames, FrameIsCodeSemicolonText) {
    HostedNode node;
    SendFrame(node.hwnd(), kFrameProgressDigits, "connecting");
    SendFrame(node.hwnd(), kFrameSearchEndDigits, " ");
    // The code and its semicolon take 8 characters. A 256-byte buffer holds 255 and a terminator,
    // so 247 of the 300 are left in the frame.
    std::string longText(300, 'r');
    SendFrame(node.hwnd(), kFrameResultTextDigits, longText.c_str());
    std::vector<std::string> frames = node.record().Texts(EventKind::Frame);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "1200244;connecting");
    EXPECT_EQ(frames[1], "1200243; ") << "a normal end carries one blank";
    EXPECT_EQ(frames[2], "1200242;" + std::string(255 - 8, 'r')) << "cut to the 256-byte buffer";
}

TEST(Frames, GuiEndRequestIsPostedNotSent) {
    HostedNode node;
    RequestGuiEnd(node.hwnd(), 42);
    // A sent message would have been handled before RequestGuiEnd returned. A posted one waits in
    // the queue until DispatchPending runs it, and only then are the flag, the tag and the record
    // set.
    EXPECT_FALSE(node.window().endRequested()) << "the request ran inside the door's call";
    EXPECT_EQ(node.record().Count(EventKind::EndGui), 0u);
    node.window().DispatchPending();
    EXPECT_TRUE(node.window().endRequested());
    EXPECT_EQ(node.window().endTag(), 42);
    EXPECT_EQ(node.record().Texts(EventKind::EndGui), std::vector<std::string>{"42"});
}

TEST(WinsockServices, SocketErrorNames) {
    struct Case {
        DoorLong code;
        const char* name;
    };
    // Names are not unique: 10103 and 10111 are both CANCELLED, so a name cannot be turned back
    // into its code.
    const Case named[] = {
        {10004, "INTR"},
        {10009, "BADF"},
        {10013, "ACCES"},
        {10014, "FAULT"},
        {10022, "INVAL"},
        {10024, "MFILE"},
        {10035, "WOULDBLOCK"},
        {10036, "INPROGRESS"},
        {10037, "ALREADY"},
        {10038, "NOTSOCK"},
        {10039, "DESTADDRREQ"},
        {10040, "MSGSIZE"},
        {10041, "PROTOTYPE"},
        {10042, "NOPROTOOPT"},
        {10043, "PROTONOSUPPORT"},
        {10044, "SOCKTNOSUPPORT"},
        {10045, "OPNOTSUPP"},
        {10046, "PFNOSUPPORT"},
        {10047, "AFNOSUPPORT"},
        {10048, "ADDRINUSE"},
        {10049, "ADDRNOTAVAIL"},
        {10050, "NETDOWN"},
        {10051, "NETUNREACH"},
        {10052, "NETRESET"},
        {10053, "CONNABORTED"},
        {10054, "CONNRESET"},
        {10055, "NOBUFS"},
        {10056, "ISCONN"},
        {10057, "NOTCONN"},
        {10058, "SHUTDOWN"},
        {10059, "TOOMANYREFS"},
        {10060, "TIMEDOUT"},
        {10061, "CONNREFUSED"},
        {10062, "LOOP"},
        {10063, "NAMETOOLONG"},
        {10064, "HOSTDOWN"},
        {10065, "HOSTUNREACH"},
        {10066, "NOTEMPTY"},
        {10067, "PROCLIM"},
        {10068, "USERS"},
        {10069, "DQUOT"},
        {10070, "STALE"},
        {10071, "REMOTE"},
        {10091, "SYSNOTREADY"},
        {10092, "VERNOTSUPPORTED"},
        {10093, "NOTINITIALISED"},
        {10101, "DISCON"},
        {10102, "NOMORE"},
        {10103, "CANCELLED"},
        {10104, "INVALIDPROCTABLE"},
        {10105, "INVALIDPROVIDER"},
        {10106, "PROVIDERFAILEDINIT"},
        {10107, "SYSCALLFAILURE"},
        {10108, "SERVICE_NOT_FOUND"},
        {10109, "TYPE_NOT_FOUND"},
        {10110, "NO_MORE"},
        {10111, "CANCELLED"},
        {10112, "REFUSED"},
    };
    // These are the edges. Codes just outside either range, zero and negative codes give an empty
    // text, while 11000 has no name of its own and gives its distance from the start of the second
    // range, "0".
    const Case others[] = {
        {10000, ""},
        {10113, ""},
        {0, ""},
        {-1, ""},
        {-10061, ""},
        {10999, ""},
        {11005, ""},
        {11000, "0"},
        {11001, "HOST_NOT_FOUND"},
        {11002, "TRY_AGAIN"},
        {11003, "NO_RECOVERY"},
        {11004, "NO_DATA"},
    };
    for (const Case& c : named)
        EXPECT_STREQ(SocketErrorName(c.code), c.name) << c.code;
    for (const Case& c : others)
        EXPECT_STREQ(SocketErrorName(c.code), c.name) << c.code;
    // Every other code of the first range is its distance from 10000.
    for (DoorLong code = 10001; code <= 10112; ++code) {
        bool isNamed = false;
        for (const Case& c : named)
            isNamed = isNamed || c.code == code;
        const char* name = SocketErrorName(code);
        // The longest name of this range, PROVIDERFAILEDINIT, has exactly 18 characters.
        EXPECT_LE(std::strlen(name), 18u) << code;
        if (!isNamed) {
            EXPECT_EQ(std::string(name), std::to_string(code - 10000)) << code;
        }
    }
}

// Windows Sockets counts starts for the whole process, and each successful cleanup undoes one. The
// loop runs until a cleanup fails, which means the count is at zero. The limit of 100 keeps it
// from running on if that failure never comes.
void DrainWinsockStarts() {
    for (int i = 0; i < 100 && WSACleanup() == 0; ++i) {
    }
}

TEST(WinsockServices, StopWithoutStartReportsNotInitialised) {
    DrainWinsockStarts();
    std::strcpy(lastErrorText, "sentinel");
    EXPECT_EQ(StopWinsock(), 0);
    EXPECT_STREQ(lastErrorText, "WSACleanup() caused error NOTINITIALISED");
    ASSERT_EQ(StartWinsock(), 1);
    EXPECT_EQ(StopWinsock(), 1);
    EXPECT_EQ(StopWinsock(), 0) << "one cleanup per start";
}

// A connected pair of loopback sockets: the door's end made by Windows Sockets, the peer's by
// POSIX.
class LoopbackPair {
  public:
    // The listener is a member declared first, so it has its port before the body runs. One thread
    // can play both ends, because a connection completes in the listener's queue before it is
    // accepted. Windows Sockets must already be started.
    LoopbackPair() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(listener_.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        door_ = socket(AF_INET, SOCK_STREAM, 0);
        connected_ = connect(door_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        peer_ = listener_.Accept(2000);
    }
    ~LoopbackPair() {
        if (door_ != INVALID_SOCKET)
            closesocket(door_);
        trovanda::test::CloseDescriptor(peer_);
    }
    // A fatal assertion cannot be used in a constructor, so a failed setup is only noted there and
    // each test asserts this first.
    bool ok() const { return connected_ && peer_ >= 0; }
    SOCKET door() const { return door_; }
    int peer() const { return peer_; }
    // Everything the peer can read within a short while.
    size_t DrainPeer() { return trovanda::test::ReadFor(peer_, SIZE_MAX, 100).size(); }

  private:
    trovanda::test::LoopbackListener listener_;
    SOCKET door_ = INVALID_SOCKET;
    int peer_ = -1;
    bool connected_ = false;
};

// Starts and stops Windows Sockets around each test. A LoopbackPair is local to the test body, so
// it closes its sockets before TearDown takes the start back.
class SendBytesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(StartWinsock(), 1); }
    void TearDown() override { StopWinsock(); }
};

TEST_F(SendBytesTest, NoSocketSendsNothingAndSucceeds) {
    // The sentinel shows whether the error text was touched: a missing socket counts as success
    // and must leave it alone.
    std::strcpy(lastErrorText, "sentinel");
    EXPECT_EQ(SendBytes(INVALID_SOCKET, "quit\r\n", 6), 1);
    EXPECT_EQ(SendText(INVALID_SOCKET, "quit\r\n"), 1);
    EXPECT_STREQ(lastErrorText, "sentinel");
}

TEST_F(SendBytesTest, ShortSendStillSucceeds) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok());
    // On a blocking socket the send would wait for room, and nobody reads the other end until it
    // returns. Non-blocking, it takes what fits and comes back short.
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(pair.door(), FIONBIO, &nonBlocking), 0);
    int small = 4096;
    // Small buffers at both ends keep down what the system can take in at once, so that the
    // 8,388,608 bytes below are more than it accepts.
    setsockopt(pair.door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    (::setsockopt)(pair.peer(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<char> bytes(8 << 20, 'z');
    std::strcpy(lastErrorText, "sentinel");
    EXPECT_EQ(SendBytes(pair.door(), bytes.data(), static_cast<DoorInt>(bytes.size())), 1);
    EXPECT_STREQ(lastErrorText, "sentinel");
    size_t arrived = pair.DrainPeer();
    EXPECT_GT(arrived, 0u);
    // Without this check the test would pass even if everything had been sent, and would say
    // nothing about short sends.
    EXPECT_LT(arrived, bytes.size()) << "the send was not short: the case is not made";
    EXPECT_EQ(SendText(pair.door(), ""), 1) << "an empty text is one send of nothing";
}

TEST_F(SendBytesTest, FailedSendNamesTheError) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok());
    // Once the sending side is shut down, the next send fails at this end, without depending on
    // what the peer does.
    ASSERT_EQ(shutdown(pair.door(), SD_SEND), 0);
    std::strcpy(lastErrorText, "sentinel");
    EXPECT_EQ(SendText(pair.door(), "find x\r\n"), 0);
    // The expected text is built from the error still pending after the call, so it also requires
    // that SendText leaves that code in place.
    std::string expected =
        std::string("Error ") + SocketErrorName(WSAGetLastError()) + " from the send() function";
    EXPECT_EQ(std::string(lastErrorText), expected);
    // If the code had no name, both texts would hold the same gap and still be equal. This rules
    // that out.
    EXPECT_NE(std::string(SocketErrorName(WSAGetLastError())), "");
}

} // namespace
