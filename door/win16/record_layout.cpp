// The records of trovan, checked when it is built: every field in its order with the width of the
// 16-bit profile. The sizes hold for 32-bit processes (4-byte pointers, the Windows build) and for
// 64-bit ones (the POSIX build), which differ in the pointer back to the owning session and in the
// alignment of hostEntryBuffer (that of the host entry it holds).
#include <stddef.h>

#include "configuration.h"
#include "session_records.h"

// Checks order, not adjacency: padding or another field between the two still passes. The chain of
// these lines and the size check closing each record together pin the layout.
#define FIELD_AFTER(record, field, before)                                                         \
    static_assert(offsetof(record, field) > offsetof(record, before), #field " after " #before)
// The operand of sizeof is not evaluated, so the null pointer is never followed. For an array
// field the result is the whole array, not a pointer to it.
#define WIDTH(record, field, bytes)                                                                \
    static_assert(sizeof(((record*)0)->field) == bytes, #field " is " #bytes " bytes")

WIDTH(TelnetState, parseState, 2);
WIDTH(TelnetState, options, 256);
WIDTH(TelnetState, remotePending, 256);
WIDTH(TelnetState, localPending, 256);
WIDTH(TelnetState, subBuffer, 256);
WIDTH(TelnetState, subLength, 2);
WIDTH(TelnetState, subIac, 2);
WIDTH(TelnetState, terminalTypeEnabled, 2);
WIDTH(TelnetState, windowWidth, 2);
WIDTH(TelnetState, windowHeight, 2);
// The one field here whose width follows the process: 4 or 8 bytes.
WIDTH(TelnetState, session, sizeof(void*));
FIELD_AFTER(TelnetState, options, parseState);
FIELD_AFTER(TelnetState, remotePending, options);
FIELD_AFTER(TelnetState, localPending, remotePending);
FIELD_AFTER(TelnetState, subBuffer, localPending);
FIELD_AFTER(TelnetState, subLength, subBuffer);
FIELD_AFTER(TelnetState, subIac, subLength);
FIELD_AFTER(TelnetState, terminalTypeEnabled, subIac);
FIELD_AFTER(TelnetState, windowWidth, terminalTypeEnabled);
FIELD_AFTER(TelnetState, windowHeight, windowWidth);
FIELD_AFTER(TelnetState, session, windowHeight);
// The fields before session take 2 + 4 * 256 + 5 * 2 = 1036 bytes. A 4-byte pointer fits there at
// once (1040); an 8-byte one is first aligned to 1040 (1048). A two-byte field added before
// session would vanish in that 64-bit padding, but it would make the 32-bit size 1044.
static_assert(sizeof(TelnetState) == (sizeof(void*) == 8 ? 1048 : 1040), "TelnetState size");

WIDTH(SearchSettings, searchCounter, 2);
WIDTH(SearchSettings, server, 200);
WIDTH(SearchSettings, domain, 101);
WIDTH(SearchSettings, path, 101);
WIDTH(SearchSettings, findText, 101);
WIDTH(SearchSettings, method, 2);
WIDTH(SearchSettings, sortOrder, 2);
FIELD_AFTER(SearchSettings, server, searchCounter);
FIELD_AFTER(SearchSettings, domain, server);
FIELD_AFTER(SearchSettings, path, domain);
FIELD_AFTER(SearchSettings, findText, path);
FIELD_AFTER(SearchSettings, method, findText);
FIELD_AFTER(SearchSettings, sortOrder, method);
// 2 + 200 + 3 * 101 = 505 bytes, then one byte of padding so that method starts at an even offset,
// 506; method and sortOrder bring the end to 510.
static_assert(sizeof(SearchSettings) == 510, "SearchSettings size");

WIDTH(NodeSession, hostWindow, 2);
WIDTH(NodeSession, transferWindow, 2);
WIDTH(NodeSession, textMode, 2);
WIDTH(NodeSession, proxyLoginPending, 2);
WIDTH(NodeSession, nextStep, 2);
WIDTH(NodeSession, finished, 2);
WIDTH(NodeSession, socket, 2);
WIDTH(NodeSession, settings, sizeof(SearchSettings));
WIDTH(NodeSession, telnet, sizeof(TelnetState));
WIDTH(NodeSession, serverPort, 2);
WIDTH(NodeSession, resolveTask, 2);
WIDTH(NodeSession, hostEntryBuffer, 1024);
WIDTH(NodeSession, serverAddress, 16);
WIDTH(NodeSession, resultsFile, 2);
WIDTH(NodeSession, resultsFileName, 100);
WIDTH(NodeSession, winsockStarted, 2);
WIDTH(NodeSession, holdsTraceLog, 2);
FIELD_AFTER(NodeSession, transferWindow, hostWindow);
FIELD_AFTER(NodeSession, textMode, transferWindow);
FIELD_AFTER(NodeSession, proxyLoginPending, textMode);
FIELD_AFTER(NodeSession, nextStep, proxyLoginPending);
FIELD_AFTER(NodeSession, finished, nextStep);
FIELD_AFTER(NodeSession, socket, finished);
FIELD_AFTER(NodeSession, settings, socket);
FIELD_AFTER(NodeSession, telnet, settings);
FIELD_AFTER(NodeSession, serverPort, telnet);
FIELD_AFTER(NodeSession, resolveTask, serverPort);
FIELD_AFTER(NodeSession, hostEntryBuffer, resolveTask);
FIELD_AFTER(NodeSession, serverAddress, hostEntryBuffer);
FIELD_AFTER(NodeSession, resultsFile, serverAddress);
FIELD_AFTER(NodeSession, resultsFileName, resultsFile);
FIELD_AFTER(NodeSession, winsockStarted, resultsFileName);
FIELD_AFTER(NodeSession, holdsTraceLog, winsockStarted);
WIDTH(NodeSession, ownsResultsFile, 2);
WIDTH(NodeSession, lineTail, 64);
WIDTH(NodeSession, lineTailStart, 2);
FIELD_AFTER(NodeSession, ownsResultsFile, holdsTraceLog);
FIELD_AFTER(NodeSession, lineTail, ownsResultsFile);
FIELD_AFTER(NodeSession, lineTailStart, lineTail);
static_assert(sizeof(NodeSession) == (sizeof(void*) == 8 ? 2800 : 2784), "NodeSession size");

// A 16-bit library's static data shares one 64 KB segment with its stack and local heap: the
// session table, the results buffers and the configuration, the bulk of it, stay under 48 KB.
static_assert(sizeof(ResultsBuffer) == 2 + 4096, "ResultsBuffer size");
static_assert(sizeof(NodeSession) * kSessionSlots + sizeof(ResultsBuffer) * kSessionSlots +
                      sizeof(DoorConfig) <
                  48 * 1024,
              "trovan's static data well within 64 KB");
