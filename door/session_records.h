// The door's per-node records and the program-wide session table. Field order and widths are part
// of the door's contract with its 16-bit twin: do not reorder.
#pragma once

#include "build_profile.h"
#include "door_platform.h"

enum {
    kSessionSlots = 6,          // nodes one loaded door serves at once
    kServerSize = 200,          // server: 199 characters and the terminator
    kFieldSize = 101,           // domain, path, findText: 100 characters and the terminator
    kResultsFileNameSize = 100, // expanded "TRV|NODE#|%d.txt"
    kHostEntrySize = 1024,      // MAXGETHOSTSTRUCT of Windows Sockets 1.1
    kTelnetTableSize = 256,     // one entry per option code
    // The received text after the last line feed that the next block's rules also read, so that
    // a prompt cut by a block boundary is still found: 63 bytes and the terminator. The longest
    // pattern ("assword: ", 9 bytes) needs 8 of them; the rest is for the Archie prompt, whose
    // line must be seen from its start to its ">" (a site's prompt word such as "FUNET-archie" is
    // 12 bytes). A line that has run longer than this before its ">" is an answer line, not a
    // prompt.
    kLineTailSize = 64,
    kResultsBufferSize = DOOR_RESULTS_BUFFER_SIZE, // see build_profile.h
};

// Where the line in lineTail began (lineTailStart).
enum {
    kLineStartKept = 0, // after a line feed, or where the search began: lineTail holds it whole
    kLineStartLost = 1, // the line has run longer than lineTail: its start is lost
    // Where a line of the door's ended: blanks that open it are the end of the prompt the door
    // answered, written after the door's answer left, not blanks of the new line.
    kLineStartAfterDoorLine = 2,
};

struct NodeSession;

// Telnet state of one node's connection to the Archie server (see telnet.h).
struct TelnetState {
    DoorInt parseState;                            // Data, AfterIac, InSubnegotiation or 240..254
    unsigned char options[kTelnetTableSize];       // localOn/localAgreed/remoteOn/remoteAgreed bits
    unsigned char remotePending[kTelnetTableSize]; // WILL/WONT answers still expected per option
    unsigned char localPending[kTelnetTableSize];  // DO/DONT answers still expected per option
    unsigned char subBuffer[kTelnetTableSize];     // current subnegotiation, from its option code
    DoorInt subLength;                             // bytes in subBuffer, never above its size
    DoorInt subIac;                                // nonzero after a lone IAC inside SB
    DoorInt terminalTypeEnabled;                   // nonzero lets the door agree to TERMINAL-TYPE
    DoorInt windowWidth;                           // sent in the NAWS subnegotiation
    DoorInt windowHeight;                          // sent in the NAWS subnegotiation
    NodeSession DOOR_FAR* session;                 // owner; its socket carries every reply
};

// The node's search form.
struct SearchSettings {
    DoorInt searchCounter;     // number of the next search; numbers the results file
    char server[kServerSize];  // host name or dotted address, optionally ":" and a port
    char domain[kFieldSize];   // domain filter, empty = none
    char path[kFieldSize];     // path filter, empty = none
    char findText[kFieldSize]; // search text; a text-mode search needs it non-empty
    DoorInt method;            // 0..6, see search_choices.h
    DoorInt sortOrder;         // 0..8, see search_choices.h
};

// One node's slot in the session table. A slot is free while hostWindow is 0.
struct NodeSession {
    DoorWindow hostWindow;     // the node; receives every host command; 0 = free
    DoorWindow transferWindow; // hidden ArchieTransfer window; 0 = none
    DoorInt textMode;          // 1 = POWERBBS_MAIN session, 0 = GUI session
    DoorInt proxyLoginPending; // nonzero until the proxy has been told the target
    DoorInt nextStep;          // message to send at the next Archie prompt; 0 = none
    DoorInt finished;          // nonzero once the current search has ended
    DoorSocket socket;         // connection to the Archie server or proxy; INVALID_SOCKET = none
    SearchSettings settings;   // the search form
    TelnetState telnet;        // telnet state of socket
    uint16_t serverPort;       // Archie server's port, network byte order
    DoorTask resolveTask;      // running WSAAsyncGetHostByName; 0 = none
    // Receives the look-up's host entry, which is read in place: aligned for it, which the
    // 16-bit profile's narrow fields before it would not otherwise give.
    alignas(struct hostent) char hostEntryBuffer[kHostEntrySize];
    struct sockaddr_in serverAddress;           // the address connected
    DoorFile resultsFile;                       // -1 = no capture; text mode: open file; GUI: 0
    char resultsFileName[kResultsFileNameSize]; // expanded results file name

    // Kept by this door beyond the shared record, so that every start and reference is released
    // exactly once however the session ends.
    DoorInt winsockStarted;       // a WSAStartup of this slot not yet cleaned up
    DoorInt holdsTraceLog;        // this slot counts among the trace log's users
    DoorInt ownsResultsFile;      // resultsFile is a results file this search opened
    char lineTail[kLineTailSize]; // the last received text after a line feed, cut to fit
    DoorInt lineTailStart;        // where that line began: a kLineStart value
};

extern NodeSession SessionTable[kSessionSlots];

// The results text of one slot's capture that is not yet in its results file: the file is written
// a whole buffer at a time and at the capture's end, never once per received block. Kept beside
// the session table rather than in the slot, so that the slot's record stays the same in both
// builds' contract.
struct ResultsBuffer {
    DoorInt length; // bytes held, never above kResultsBufferSize
    char bytes[kResultsBufferSize];
};

extern ResultsBuffer ResultsBuffers[kSessionSlots]; // by slot, as SessionTable
