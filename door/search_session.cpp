// One Archie search of one node, in the order it runs:
//
//   look-up     RunSearch: a dotted address is used at once, a name is looked up (MSG_LOOKUP_DONE)
//   connect     MSG_CONNECT: socket and connect; FD_CONNECT logs "connected to" the server
//   login       ReceiveBlock: through a proxy, the target line at its prompt; then "archie" at the
//               login question and an empty line at the password question
//   set ...     kCommandSteps, one row per Archie prompt: set match_domain, set match_path,
//               set search, set sortby, unset pager
//   find        the last row: the capture starts and "find" goes out
//   relay       every block to the caller's screen, the capture (results file or frames), the trace
//   quit        MSG_FINISH at the prompt after the answer: "quit", and the end of the search
//   afterwards  text mode: the download question (OfferResults); GUI mode: the end frame was all
//
// RunSearch starts it; from then on the node's transfer window moves it on, one message at a time:
// Windows Sockets posts its notifications there, and each step sends the next one to it. Every end
// of a search, whatever its reason, goes through EndSearch.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "command_lines.h"
#include "configuration.h"
#include "exports.h"
#include "frames.h"
#include "host_commands.h"
#include "results_file_name.h"
#include "search_messages.h"
#include "session_steps.h"
#include "session_table.h"
#include "telnet.h"
#include "text_buffers.h"
#include "winsock_services.h"

enum {
    kReceiveSize = 246,      // one recv per FD_READ; a filtered block fits frame 1200242
    kCtrlC = 3,              // the caller's key that aborts a search
    kLogLineSize = 256,      // "connected to " and a server name
    kMostStaleMessages = 64, // bound of the queue sweep at a search's start
};

// Shows a text the search's way: a line on the caller's screen, or a frame to the GUI client.
static void ShowText(NodeSession DOOR_FAR* session, const char DOOR_FAR* frameCode,
                     const char DOOR_FAR* text) {
    if (session->textMode)
        PrintLine(session->hostWindow, text);
    else
        SendFrame(session->hostWindow, frameCode, text);
}

static void SendStep(HWND window, UINT step) {
    SendMessage(window, step, 0, 0);
}

// A look-up that answers after the end must not connect an ended search, and a socket of an ended
// search is closed at once.
static void ReleaseConnection(NodeSession DOOR_FAR* session) {
    if (session->resolveTask != 0) {
        WSACancelAsyncRequest(session->resolveTask);
        session->resolveTask = 0;
    }
    if (session->socket != INVALID_SOCKET) {
        closesocket(session->socket);
        session->socket = INVALID_SOCKET;
    }
}

static ResultsBuffer DOOR_FAR* ResultsBufferOf(NodeSession DOOR_FAR* session) {
    return &ResultsBuffers[session - SessionTable];
}

// Closes the results file if this search opened one, dropping what its buffer still holds: GUI
// mode's mark 0 is no file, and a slot that a GUI search left holding it must not close the
// host's descriptor 0.
static void CloseResultsFile(NodeSession DOOR_FAR* session) {
    if (session->ownsResultsFile) {
        _close(session->resultsFile);
        session->ownsResultsFile = 0;
    }
    session->resultsFile = -1;
    ResultsBufferOf(session)->length = 0;
}

// Closes a results file that this search opened and deletes it; its name is forgotten either way.
static void DeleteResultsFile(NodeSession DOOR_FAR* session) {
    DoorInt hadResultsFile = session->ownsResultsFile;
    CloseResultsFile(session);
    if (hadResultsFile && session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
    session->resultsFileName[0] = 0;
}

static void FinishResultsFile(NodeSession DOOR_FAR* session);

void EndSearch(NodeSession DOOR_FAR* session, SearchEnd reason) {
    HWND hostWindow = session->hostWindow;
    switch (reason) {
    case kEndQuit:
        FinishResultsFile(session);
        if (!session->finished) {
            SendText(session->socket, "quit\n");
            session->nextStep = 0; // the mark of a search that ended with its quit
        }
        ReleaseConnection(session);
        session->finished = 1;
        SendFrame(hostWindow, kFrameSearchEndDigits, " ");
        break;
    case kEndStopped:
    case kEndCtrlC:
        session->finished = 1;
        SendStep(session->transferWindow, MSG_FINISH); // runs kEndQuit, now without quit
        if (reason == kEndCtrlC)
            PrintLine(hostWindow, "");
        break;
    case kEndCallerGone:
        session->finished = 1;
        break;
    case kEndServerClosed:
        // Not an error: the caller or client just sees it end.
        ReleaseConnection(session);
        session->finished = 1;
        if (session->textMode)
            PrintLine(hostWindow, "connection closed");
        else
            SendFrame(hostWindow, kFrameSearchEndDigits, " ");
        break;
    case kEndFailed:
        ReleaseConnection(session);
        session->finished = 1;
        ShowText(session, kFrameSearchEndDigits, lastErrorText);
        HostLog(hostWindow, lastErrorText);
        break;
    case kEndSuperseded:
        ReleaseConnection(session);
        DeleteResultsFile(session);
        break;
    case kEndWindowGone:
        ReleaseConnection(session);
        break;
    }
}

// Ends the search with a Windows Sockets error, whose name fills the format's %s.
static void FailSearch(NodeSession DOOR_FAR* session, const char DOOR_FAR* format, DoorLong code) {
    wsprintf(lastErrorText, format, SocketErrorName(code));
    EndSearch(session, kEndFailed);
}

// Name and port of the first connection: the proxy, or the Archie server. The port is read from a
// copy, so that server keeps its ":port" for the menu and the node's next search.
static void ChooseTarget(NodeSession DOOR_FAR* session, char DOOR_FAR* name) {
    if (doorConfig.proxyAddress[0] != 0) {
        session->proxyLoginPending = 1;
        CopyText(name, doorConfig.proxyAddress, kServerSize);
        return;
    }
    session->proxyLoginPending = 0;
    CopyText(name, session->settings.server, kServerSize);
    DoorLong port = CutPortFromName(name);
    session->serverPort = htons((u_short)(port & 0xFFFF));
}

// A dotted address is connected at once; a name is looked up first, and the layer posts the answer
// as MSG_LOOKUP_DONE.
static void FindServerAddress(NodeSession DOOR_FAR* session, const char DOOR_FAR* name) {
    session->serverAddress.sin_addr.s_addr = inet_addr(name);
    if (session->serverAddress.sin_addr.s_addr != INADDR_NONE) {
        SendStep(session->transferWindow, MSG_CONNECT);
        return;
    }
    CopyText(lastErrorText, "looking up host name", kLastErrorTextSize);
    ShowText(session, kFrameProgressDigits, lastErrorText);
    session->resolveTask = WSAAsyncGetHostByName(session->transferWindow, MSG_LOOKUP_DONE, name,
                                                 session->hostEntryBuffer, kHostEntrySize);
    if (session->resolveTask == 0)
        FailSearch(session, "Error %s while resolving address", WSAGetLastError());
}

static void HandleLookupDone(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam,
                             LPARAM lParam) {
    // Only the answer to the look-up the node is waiting for counts; a cancelled or replaced
    // look-up must not connect a search that has ended or overwrite a newer search's socket.
    if (session->resolveTask == 0 || (HANDLE)wParam != session->resolveTask)
        return;
    session->resolveTask = 0;
    DoorLong error = WSAGETASYNCERROR(lParam);
    const struct hostent DOOR_FAR* entry = (const struct hostent DOOR_FAR*)session->hostEntryBuffer;
    if (error == 0 && (entry->h_addr_list == 0 || entry->h_addr_list[0] == 0))
        error = WSANO_DATA;
    if (error != 0) {
        FailSearch(session, "Error %s while resolving address", error);
        return;
    }
    CopyBytes((char DOOR_FAR*)&session->serverAddress.sin_addr, entry->h_addr_list[0], 4);
    SendStep(window, MSG_CONNECT);
}

static void ConnectionFailed(NodeSession DOOR_FAR* session, DoorLong error) {
    FailSearch(session, "Error %s occurred while connecting socket", error);
}

static void Connect(NodeSession DOOR_FAR* session, HWND window) {
    session->resolveTask = 0;
    if (session->finished)
        return; // the search ended while its address was being found
    ReleaseConnection(session);
    session->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (session->socket == INVALID_SOCKET) {
        FailSearch(session, "Error %s occurred while creating socket", WSAGetLastError());
        return;
    }
    SetOutOfBandInline(session->socket);
    session->serverAddress.sin_family = AF_INET;
    session->serverAddress.sin_port =
        session->proxyLoginPending ? doorConfig.proxyPort : session->serverPort;
    ShowText(session, kFrameProgressDigits, "connecting");
    WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CONNECT | FD_CLOSE);
    if (connect(session->socket, (const struct sockaddr DOOR_FAR*)&session->serverAddress,
                sizeof session->serverAddress) != SOCKET_ERROR)
        return;
    // A connect that fails at once (an address or port no connection can have) posts no
    // FD_CONNECT: without this the search would wait for ever. WSAEWOULDBLOCK alone means the
    // connection is under way (in Windows Sockets 1.1 WSAEINPROGRESS is another blocking call).
    DoorLong error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK)
        ConnectionFailed(session, error);
}

static void ConnectionMade(NodeSession DOOR_FAR* session) {
    if (!session->textMode)
        SendFrame(session->hostWindow, kFrameProgressDigits, "logging in");
    char line[kLogLineSize];
    CopyText(line, "connected to ", kLogLineSize);
    AppendText(line, session->settings.server, kLogLineSize);
    HostLog(session->hostWindow, line);
}

// What a received block says to the search. The rules read the block behind the line it
// continues (the carried tail of earlier blocks, lineTail) and count a pattern when it ends in
// the block: one that lies wholly in the block is found as the block alone shows it, one that a
// block boundary has cut is found in the block that completes it, and none is found twice. All
// patterns are case-sensitive.
struct BlockSigns {
    DoorInt lastLogin;       // "ast " ends in the block: a "Last login" line, not a login question
    DoorInt lastLoginOnLine; // "ast " in the carried start of the line the block continues
    DoorInt loginOnLine;     // "ogin: " ends in the block on that line, before the block's first LF
    DoorInt loginAfterLine;  // "ogin: " ends in the block after its first line feed
    DoorInt passwordPrompt;  // "assword: " ends in the block
    DoorInt archiePrompt;    // the Archie prompt's ">" is in the block (see ReadBlockSigns)
    DoorInt lastLineStart;   // where the text's last line begins: after its last LF, or 0
};

static DoorInt StartsWith(const char DOOR_FAR* text, const char DOOR_FAR* pattern) {
    while (*pattern) {
        if (*text++ != *pattern++)
            return 0;
    }
    return 1;
}

// The login patterns that begin at `at`, each counted by where it ends (see BlockSigns): "ogin: "
// where `at` holds an 'o', "ast " and "assword: " where it holds an 'a'.
static void ReadLoginSignsAt(const char DOOR_FAR* at, const char DOOR_FAR* block,
                             DoorInt blockLineEnded, BlockSigns DOOR_FAR* signs) {
    if (*at == 'o') {
        if (at + 6 > block && StartsWith(at, "ogin: ")) {
            if (blockLineEnded)
                signs->loginAfterLine = 1;
            else
                signs->loginOnLine = 1;
        }
        return;
    }
    if (StartsWith(at, "ast ")) {
        if (at + 4 > block)
            signs->lastLogin = 1;
        else
            signs->lastLoginOnLine = 1;
    }
    if (at + 9 > block && StartsWith(at, "assword: "))
        signs->passwordPrompt = 1;
}

// What makes the last "rchie" a prompt, read from the text behind it: a ">" before any line feed
// or blank. A ">" in the carried tail was seen with its own block.
static DoorInt PromptMarkFollows(const char DOOR_FAR* after, const char DOOR_FAR* block) {
    for (; *after; ++after) {
        if (*after == '>')
            return after >= block;
        if (*after == '\n' || *after == ' ' || *after == '\t')
            return 0;
    }
    return 0;
}

// One pass over text (the carried tail, blockStart bytes, then the block) finds every pattern:
// the relay runs this on every block of the answer.
//
// The Archie prompt: behind the last "rchie" a ">" comes before any line feed, and nothing from
// the start of that line to the ">" is a blank. A prompt is the first thing on its line ("archie>
// ", "FUNET-archie> ", with or without the echo of a command after it), while the same letters
// inside a line of text are not a prompt: the answer's "# Search type: sub, Domain: de:archie>."
// or a listed file named "x.archie>y". A line starts after a line feed, or where the server
// writes again after a line of the door's (ForgetLineTail), behind the blanks that still end the
// prompt answered. A line whose start was lost has run too long to be a prompt's. lineStart says
// how the text's first line began (a kLineStart value).
static void ReadBlockSigns(const char DOOR_FAR* text, DoorInt blockStart, DoorInt lineStart,
                           BlockSigns DOOR_FAR* signs) {
    signs->lastLogin = 0;
    signs->lastLoginOnLine = 0;
    signs->loginOnLine = 0;
    signs->loginAfterLine = 0;
    signs->passwordPrompt = 0;
    signs->archiePrompt = 0;
    signs->lastLineStart = 0;
    const char DOOR_FAR* block = text + blockStart;
    const char DOOR_FAR* lastArchie = 0;
    DoorInt blankOnLine = lineStart == kLineStartLost; // a blank between the line's start and here
    DoorInt promptEndOpens = lineStart == kLineStartAfterDoorLine; // nothing else on the line yet
    DoorInt blankBeforeArchie = 1;
    DoorInt blockLineEnded = 0; // the block's first line feed lies behind
    for (const char DOOR_FAR* at = text; *at; ++at) {
        if (promptEndOpens && (*at == ' ' || *at == '\t'))
            continue;
        promptEndOpens = 0;
        switch (*at) {
        case '\n':
            blankOnLine = 0;
            signs->lastLineStart = (DoorInt)(at - text) + 1;
            if (at >= block)
                blockLineEnded = 1;
            break;
        case ' ':
        case '\t':
            blankOnLine = 1;
            break;
        case 'a':
        case 'o':
            ReadLoginSignsAt(at, block, blockLineEnded, signs);
            break;
        case 'r':
            if (StartsWith(at, "rchie")) {
                lastArchie = at;
                blankBeforeArchie = blankOnLine;
            }
            break;
        default:
            break;
        }
    }
    if (lastArchie != 0 && !blankBeforeArchie)
        signs->archiePrompt = PromptMarkFollows(lastArchie + 5, block);
}

// The login question of the block: "ogin: " where no "ast " marks a "Last login" line. A
// "Last login" line cut by the block boundary is still that line: an "ast " in its carried start
// counts for an "ogin: " on the same line.
static DoorInt AsksForLogin(const BlockSigns DOOR_FAR* signs) {
    if (signs->lastLogin)
        return 0;
    return signs->loginAfterLine || (signs->loginOnLine && !signs->lastLoginOnLine);
}

// Puts the carried line tail at the start of text, where the block is then received behind it, so
// that the rules read both as one; returns the tail's length.
static DoorInt PutLineTail(const NodeSession DOOR_FAR* session, char DOOR_FAR* text) {
    DoorInt tailLength = 0;
    while (tailLength < kLineTailSize - 1 && session->lineTail[tailLength])
        ++tailLength;
    CopyBytes(text, session->lineTail, tailLength);
    return tailLength;
}

// Carries the line the text ends in over to the next block: the text after its last line feed,
// or the whole line so far when the block had none, cut to the last kLineTailSize - 1 bytes and
// marked when its start no longer fits.
static void CarryLineTail(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length,
                          DoorInt lastLineStart) {
    DoorInt lineStart = lastLineStart == 0 ? session->lineTailStart : (DoorInt)kLineStartKept;
    DoorInt start = lastLineStart;
    if (length - start > kLineTailSize - 1) {
        start = length - (kLineTailSize - 1);
        lineStart = kLineStartLost;
    }
    CopyBytes(session->lineTail, text + start, length - start);
    session->lineTail[length - start] = 0;
    session->lineTailStart = lineStart;
}

// A line the door sends ends the line in progress: what the server writes after it begins a new
// one, even where it echoes nothing and starts with no line feed ("login: " and then "archie> ").
// The start of a search begins a line too (lineStart kLineStartKept).
static void ForgetLineTail(NodeSession DOOR_FAR* session, DoorInt lineStart) {
    session->lineTail[0] = 0;
    session->lineTailStart = lineStart;
}

// Tells the proxy which Archie server to connect to, at the first of its blocks that holds its
// prompt: "ProxyPrefix server" and CR LF, in one send.
static void AnswerProxy(NodeSession DOOR_FAR* session, const char DOOR_FAR* block) {
    if (FindText(block, doorConfig.proxyPrompt) == 0)
        return;
    char prefix[kShortTextSize + 1];
    prefix[0] = 0;
    if (doorConfig.proxyPrefix[0] != 0) {
        CopyText(prefix, doorConfig.proxyPrefix, kShortTextSize + 1);
        AppendText(prefix, " ", kShortTextSize + 1);
    }
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, prefix, session->settings.server, "\r\n");
    SendText(session->socket, line);
    session->proxyLoginPending = 0;
}

// The login ends at the first Archie prompt, which runs the first command step. Only until then
// are "ogin: " and "assword: " questions: after it the server echoes the door's own commands and
// lists names the door did not choose.
static DoorInt InLogin(const NodeSession DOOR_FAR* session) {
    return session->nextStep == MSG_SET_DOMAIN;
}

// Answers the block's login questions: "archie" to the login name, an empty line to the password.
// 1 = every answer due went out.
static DoorInt AnswerLogin(NodeSession DOOR_FAR* session, const BlockSigns DOOR_FAR* signs) {
    DoorInt sent = 1;
    if (AsksForLogin(signs)) {
        ForgetLineTail(session, kLineStartAfterDoorLine);
        if (!SendText(session->socket, "archie\r\n"))
            sent = 0;
    }
    if (signs->passwordPrompt) {
        ForgetLineTail(session, kLineStartAfterDoorLine);
        if (!SendText(session->socket, "\r\n"))
            sent = 0;
    }
    return sent;
}

// A results file that takes less than what was written to it (a full disk, a failed write) holds
// a cut answer: the capture stops, the caller and the host log are told, and the file is deleted
// and its name forgotten, so that the end of the search offers no download of it. The search goes
// on to its quit.
static void ResultsNotWritten(NodeSession DOOR_FAR* session) {
    CloseResultsFile(session);
    _unlink(session->resultsFileName);
    CopyText(lastErrorText, "Could not write the results file ", kLastErrorTextSize);
    AppendText(lastErrorText, session->resultsFileName, kLastErrorTextSize);
    PrintLine(session->hostWindow, "");
    PrintLine(session->hostWindow, lastErrorText);
    HostLog(session->hostWindow, lastErrorText);
    session->resultsFileName[0] = 0;
}

// Writes what the slot's buffer holds to the results file; 0 when the file did not take all of
// it, which has then been reported and the file deleted.
static DoorInt WriteResultsBuffer(NodeSession DOOR_FAR* session) {
    ResultsBuffer DOOR_FAR* buffer = ResultsBufferOf(session);
    DoorInt length = buffer->length;
    buffer->length = 0;
    if (length == 0 || _write(session->resultsFile, buffer->bytes, (unsigned)length) == length)
        return 1;
    ResultsNotWritten(session);
    return 0;
}

// The text goes into the slot's buffer; each time the buffer is full, it is written whole.
static void WriteResults(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length) {
    ResultsBuffer DOOR_FAR* buffer = ResultsBufferOf(session);
    while (length > 0) {
        DoorInt room = kResultsBufferSize - buffer->length;
        DoorInt part = length < room ? length : room;
        CopyBytes(buffer->bytes + buffer->length, text, part);
        buffer->length += part;
        text += part;
        length -= part;
        if (buffer->length == kResultsBufferSize && !WriteResultsBuffer(session))
            return;
    }
}

// The end of a capture: for a search that ends with its quit, whose file is offered, the rest of
// the answer goes into the file before it is closed, and a write that fails now is told and
// leaves no file, as one during the answer does. A search stopped short keeps no file.
static void FinishResultsFile(NodeSession DOOR_FAR* session) {
    if (session->ownsResultsFile && !session->finished)
        WriteResultsBuffer(session);
    CloseResultsFile(session);
}

static void WriteTrace(const char DOOR_FAR* text, DoorInt length) {
    _write(traceLog, "<--\r\n", 5);
    _write(traceLog, text, (unsigned)length);
    _write(traceLog, "---\r\n", 5);
}

// The caller's screen (text mode), the capture once find has started it (the results file, or a
// frame to the client), and the trace log.
static void RelayBlock(NodeSession DOOR_FAR* session, const char DOOR_FAR* block, DoorInt length) {
    if (session->textMode)
        PrintText(session->hostWindow, block);
    if (session->resultsFile != -1) {
        if (session->textMode)
            WriteResults(session, block, length);
        else
            SendFrame(session->hostWindow, kFrameResultTextDigits, block);
    }
    if (traceLog != -1)
        WriteTrace(block, length);
}

// One recv into block, then the telnet filter, which strips the commands and answers the options:
// the length of the text that remains, terminated in place; 0 when none does (a receive error or
// the server's close has then ended the search).
static DoorInt ReceiveText(NodeSession DOOR_FAR* session, char DOOR_FAR* block) {
    int received = recv(session->socket, block, kReceiveSize, 0);
    if (received == SOCKET_ERROR) {
        DoorLong error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) // then there was nothing to read; a later FD_READ brings it
            FailSearch(session, "Error %s from the recv() function", error);
        return 0;
    }
    if (received == 0) {
        EndSearch(session, kEndServerClosed);
        return 0;
    }
    DoorInt length = TelnetReceive(&session->telnet, block, received);
    if (length <= 0)
        return 0;
    block[length] = 0;
    return length;
}

// One FD_READ: the text goes to its readers, then moves the search on: the login answers, and at
// an Archie prompt the step in nextStep.
static void ReceiveBlock(NodeSession DOOR_FAR* session, HWND window) {
    char text[kLineTailSize - 1 + kReceiveSize + 1];
    DoorInt tailLength = PutLineTail(session, text);
    char DOOR_FAR* block = text + tailLength;
    DoorInt length = ReceiveText(session, block);
    if (length == 0)
        return;
    // The proxy's own blocks are its business: neither shown, captured nor traced.
    if (session->proxyLoginPending) {
        AnswerProxy(session, block);
        return;
    }
    RelayBlock(session, block, length);

    BlockSigns signs;
    ReadBlockSigns(text, tailLength, session->lineTailStart, &signs);
    CarryLineTail(session, text, tailLength + length, signs.lastLineStart);
    DoorInt answered = !InLogin(session) || AnswerLogin(session, &signs);
    if (!answered || session->finished) {
        EndSearch(session, kEndStopped);
        return;
    }
    if (signs.archiePrompt && session->nextStep != 0)
        SendStep(window, (UINT)session->nextStep);
}

static void HandleSocketEvent(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam,
                              LPARAM lParam) {
    // A notification posted for a socket that is no longer the node's (closed by a finished
    // search, or by a new search that replaced it) belongs to nothing: it is dropped.
    if (session->socket == INVALID_SOCKET || (SOCKET)wParam != session->socket)
        return;
    WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, 0);
    DoorLong event = WSAGETSELECTEVENT(lParam);
    DoorLong error = WSAGETSELECTERROR(lParam);
    if (event == FD_CONNECT) {
        if (error == 0)
            ConnectionMade(session);
        else
            ConnectionFailed(session, error);
    } else if (event == FD_READ) {
        ReceiveBlock(session, window);
    } else if (event == FD_CLOSE) {
        EndSearch(session, kEndServerClosed);
    }
    if (session->socket != INVALID_SOCKET)
        WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CLOSE);
}

// Text mode: the answer goes into the node's results file. A file that cannot be made is reported
// now and its name forgotten, so that the end of the search offers no download of a file that
// does not exist. GUI mode: the answer goes to the client as frames.
static void StartCapture(NodeSession DOOR_FAR* session) {
    if (!session->textMode) {
        session->resultsFile = 0;
        return;
    }
    NameResultsFile(session);
    session->resultsFile = _open(session->resultsFileName,
                                 _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (session->resultsFile != -1) {
        session->ownsResultsFile = 1;
        ResultsBufferOf(session)->length = 0;
        return;
    }
    CopyText(lastErrorText, "Could not create the results file ", kLastErrorTextSize);
    AppendText(lastErrorText, session->resultsFileName, kLastErrorTextSize);
    PrintLine(session->hostWindow, lastErrorText);
    HostLog(session->hostWindow, lastErrorText);
    session->resultsFileName[0] = 0;
}

// The value of the search form that a command step sends.
typedef const char DOOR_FAR* (*StepValue)(const SearchSettings DOOR_FAR* settings);

static const char DOOR_FAR* DomainFilter(const SearchSettings DOOR_FAR* settings) {
    return settings->domain;
}

static const char DOOR_FAR* PathFilter(const SearchSettings DOOR_FAR* settings) {
    return settings->path;
}

// The Archie keywords of the method and the sort order (the first one for a value out of range).
static const char DOOR_FAR* SearchMethod(const SearchSettings DOOR_FAR* settings) {
    DoorInt method = settings->method;
    return (method >= 0 && method < kMethodCount) ? kMethodKeywords[method] : kMethodKeywords[0];
}

static const char DOOR_FAR* SortOrder(const SearchSettings DOOR_FAR* settings) {
    DoorInt sortOrder = settings->sortOrder;
    return (sortOrder >= 0 && sortOrder < kSortOrderCount) ? kSortKeywords[sortOrder]
                                                           : kSortKeywords[0];
}

static const char DOOR_FAR* NoValue(const SearchSettings DOOR_FAR*) {
    return "";
}

static const char DOOR_FAR* SearchText(const SearchSettings DOOR_FAR* settings) {
    return settings->findText;
}

// Whether the answer to a row's command is the search's result.
enum AnswerCapture {
    kNoCapture,
    kCapture, // the capture starts before the command goes out
};

// What ends a row and runs its next step.
enum StepEnd {
    kAtPrompt,    // the Archie prompt after the command's answer
    kEmptyAtOnce, // as kAtPrompt; but with an empty value nothing is sent, the next step runs now
};

struct CommandStep {
    DoorMessage step;             // the transfer window's message that runs the row
    const char DOOR_FAR* command; // the line's start; the value, made safe, and CR LF follow
    StepValue value;              // from the node's search form
    AnswerCapture capture;        // kNoCapture or kCapture
    DoorMessage nextStep;         // the step that runs when this one ends
    StepEnd endsAt;               // kAtPrompt or kEmptyAtOnce
};

// One row per Archie prompt, in the order the search runs them: the first prompt runs the first
// row, and the prompt after the answer to find runs MSG_FINISH.
// clang-format off
static const CommandStep kCommandSteps[] = {
    // step           command              value         capture     next step        ends
    {MSG_SET_DOMAIN,  "set match_domain ", DomainFilter, kNoCapture, MSG_SET_PATH,    kEmptyAtOnce},
    {MSG_SET_PATH,    "set match_path ",   PathFilter,   kNoCapture, MSG_SET_SEARCH,  kEmptyAtOnce},
    {MSG_SET_SEARCH,  "set search ",       SearchMethod, kNoCapture, MSG_SET_SORT,    kAtPrompt},
    {MSG_SET_SORT,    "set sortby ",       SortOrder,    kNoCapture, MSG_UNSET_PAGER, kAtPrompt},
    {MSG_UNSET_PAGER, "unset pager",       NoValue,      kNoCapture, MSG_FIND,        kAtPrompt},
    {MSG_FIND,        "find ",             SearchText,   kCapture,   MSG_FINISH,      kAtPrompt},
};
// clang-format on

enum { kCommandStepCount = sizeof kCommandSteps / sizeof kCommandSteps[0] };

// The row a message runs; 0 for a message that is no command step.
static const CommandStep DOOR_FAR* FindCommandStep(DoorMessage message) {
    for (DoorInt i = 0; i < kCommandStepCount; ++i) {
        if (kCommandSteps[i].step == message)
            return &kCommandSteps[i];
    }
    return 0;
}

// The rule of every row: nothing goes out once the search has ended (nor does the capture start);
// a command that cannot be sent ends the search; a sent command waits for the next prompt.
static void RunCommandStep(NodeSession DOOR_FAR* session, const CommandStep DOOR_FAR* row) {
    const char DOOR_FAR* value = row->value(&session->settings);
    if (row->endsAt == kEmptyAtOnce && value[0] == 0) {
        SendStep(session->transferWindow, row->nextStep);
        return;
    }
    if (row->capture == kCapture && !session->finished)
        StartCapture(session);
    if (session->finished) {
        EndSearch(session, kEndStopped);
        return;
    }
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, row->command, value, "\r\n");
    if (!SendText(session->socket, line)) {
        EndSearch(session, kEndStopped);
        return;
    }
    ForgetLineTail(session, kLineStartAfterDoorLine);
    session->nextStep = (DoorInt)row->nextStep;
}

LRESULT WINAPI TransferProc(DoorWindow window, DoorMessage message, DoorWParam wParam,
                            LPARAM lParam) {
    DoorInt slot = window != 0 ? FindSessionByTransferWindow(window) : -1;
    if (slot < 0)
        return DefWindowProc(window, message, wParam, lParam);
    NodeSession DOOR_FAR* session = &SessionTable[slot];
    if (message == MSG_SOCKET_EVENT) {
        HandleSocketEvent(session, window, wParam, lParam);
    } else if (message == MSG_LOOKUP_DONE) {
        HandleLookupDone(session, window, wParam, lParam);
    } else if (message == MSG_CONNECT) {
        Connect(session, window);
    } else if (message == MSG_FINISH) {
        EndSearch(session, kEndQuit);
    } else if (message == WM_DESTROY) {
        session->transferWindow = 0;
        EndSearch(session, kEndWindowGone);
    } else {
        const CommandStep DOOR_FAR* row = FindCommandStep(message);
        if (row != 0)
            RunCommandStep(session, row);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// The search runs while the door waits here; Ctrl-C or the loss of the caller ends it.
static void WaitForSearch(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    while (!session->finished) {
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            EndSearch(session, kEndCallerGone);
        if (HostKeyWaiting(hostWindow) && HostReadKey(hostWindow) == kCtrlC)
            EndSearch(session, kEndCtrlC);
    }
}

// The download of the captured answer, for a search that ended with its quit and whose results
// file exists; the file is deleted either way.
static void OfferResults(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    CloseResultsFile(session);
    if (session->nextStep != 0 || session->resultsFileName[0] == 0) {
        HostPause(hostWindow);
    } else {
        PrintLine(hostWindow, "");
        PrintText(hostWindow, doorConfig.getByZ);
        if (HostAskYesNo(hostWindow))
            HostSendFile(hostWindow, session->resultsFileName);
        PrintLine(hostWindow, "");
    }
    if (session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
    session->resultsFileName[0] = 0; // another node may take the name now
}

// Notifications that a closed socket or a cancelled look-up of an earlier search had already
// queued are dropped before the new search begins: its socket may well get the old one's number,
// and would take an old FD_CLOSE or FD_CONNECT for its own.
static void DropQueuedNotifications(HWND window) {
    if (window == 0)
        return;
    MSG message;
    for (DoorInt i = 0; i < kMostStaleMessages; ++i) {
        if (!PeekMessage(&message, window, MSG_SOCKET_EVENT, MSG_LOOKUP_DONE, PM_REMOVE))
            break;
    }
}

// Text mode shows the server and the abort key; a board that dials up does so now, asking the
// caller to wait.
static void ShowSearchStart(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    if (session->textMode) {
        ShowScreenHeader(hostWindow);
        PrintText(hostWindow, "Server: ");
        PrintLine(hostWindow, session->settings.server);
        PrintLine(hostWindow, "<ctrl-c> = disconnect");
    }
    if (doorConfig.dialUp[0] != 0) {
        ShowText(session, kFrameProgressDigits, doorConfig.pleaseWait);
        HostDialUp(hostWindow, doorConfig.dialUp);
    }
}

void ClearSearchState(NodeSession DOOR_FAR* session) {
    EndSearch(session, kEndSuperseded);
    session->proxyLoginPending = 0;
    session->nextStep = 0;
    session->finished = 0;
    ForgetLineTail(session, kLineStartKept);
}

void RunSearch(NodeSession DOOR_FAR* session) {
    EndSearch(session, kEndSuperseded); // what an earlier search left
    DropQueuedNotifications(session->transferWindow);
    ShowSearchStart(session);

    char name[kServerSize];
    ChooseTarget(session, name);
    TelnetReset(&session->telnet);
    ForgetLineTail(session, kLineStartKept);
    session->finished = 0;
    session->nextStep = MSG_SET_DOMAIN;
    FindServerAddress(session, name);

    if (session->textMode) {
        WaitForSearch(session);
        OfferResults(session);
    }
    AdvanceSearchCounter(&session->settings);
}
