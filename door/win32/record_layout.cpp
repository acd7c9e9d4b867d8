// The records of trovan32, checked when it is built: every field in its order with the width of the
// 32-bit profile. The sizes hold for 32-bit processes (the Windows build) and for 64-bit ones (the
// POSIX build), where the handles and the pointer back to the owning session are 8 bytes wide.
#include <stddef.h>

#include "session_records.h"

// Compares a field only with the one named before it, so the order of a record is proved by an
// unbroken chain of these lines. A field inserted between two others passes here and shows up in
// the record's total size, unless padding absorbs it.
#define FIELD_AFTER(record, field, before)                                                         \
    static_assert(offsetof(record, field) > offsetof(record, before), #field " after " #before)
// The null pointer is never followed, since sizeof does not evaluate its operand. For an array it
// gives the whole array, not one element.
#define WIDTH(record, field, bytes)                                                                \
    static_assert(sizeof(((record*)0)->field) == bytes, #field " is " #bytes " bytes")

WIDTH(TelnetState, parseState, 4);
WIDTH(TelnetState, options, 256);
WIDTH(TelnetState, remotePending, 256);
WIDTH(TelnetState, localPending, 256);
WIDTH(TelnetState, subBuffer, 256);
WIDTH(TelnetState, subLength, 4);
WIDTH(TelnetState, subIac, 4);
WIDTH(TelnetState, terminalTypeEnabled, 4);
WIDTH(TelnetState, windowWidth, 4);
WIDTH(TelnetState, windowHeight, 4);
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
// 4 + 4 * 256 + 5 * 4 = 1048 bytes before the pointer, already a multiple of 8, so no padding:
// 1052 with a 4-byte pointer, 1056 with an 8-byte one.
static_assert(sizeof(TelnetState) == (sizeof(void*) == 8 ? 1056 : 1052), "TelnetState size");

WIDTH(SearchSettings, searchCounter, 4);
WIDTH(SearchSettings, server, 200);
WIDTH(SearchSettings, domain, 101);
WIDTH(SearchSettings, path, 101);
WIDTH(SearchSettings, findText, 101);
WIDTH(SearchSettings, method, 4);
WIDTH(SearchSettings, sortOrder, 4);
FIELD_AFTER(SearchSettings, server, searchCounter);
FIELD_AFTER(SearchSettings, domain, server);
FIELD_AFTER(SearchSettings, path, domain);
FIELD_AFTER(SearchSettings, findText, path);
FIELD_AFTER(SearchSettings, method, findText);
FIELD_AFTER(SearchSettings, sortOrder, method);
// The texts end at 4 + 200 + 3 * 101 = 507; one byte of padding aligns method at 508, and two
// 4-byte fields make 516.
static_assert(sizeof(SearchSettings) == 516, "SearchSettings size");

WIDTH(NodeSession, hostWindow, sizeof(void*));
WIDTH(NodeSession, transferWindow, sizeof(void*));
WIDTH(NodeSession, textMode, 4);
WIDTH(NodeSession, proxyLoginPending, 4);
WIDTH(NodeSession, nextStep, 4);
WIDTH(NodeSession, finished, 4);
// SOCKET has its own width, separate from the pointers: the 64-bit total below comes out with 4
// bytes here.
WIDTH(NodeSession, socket, sizeof(SOCKET));
WIDTH(NodeSession, settings, sizeof(SearchSettings));
WIDTH(NodeSession, telnet, sizeof(TelnetState));
// Two bytes in this profile as well, so padding follows to align resolveTask: 2 bytes in a 32-bit
// process, 6 in a 64-bit one.
WIDTH(NodeSession, serverPort, 2);
WIDTH(NodeSession, resolveTask, sizeof(void*));
WIDTH(NodeSession, hostEntryBuffer, 1024);
WIDTH(NodeSession, serverAddress, 16);
WIDTH(NodeSession, resultsFile, 4);
WIDTH(NodeSession, resultsFileName, 100);
WIDTH(NodeSession, winsockStarted, 4);
WIDTH(NodeSession, holdsTraceLog, 4);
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
// These three fields join the chain above through holdsTraceLog.
WIDTH(NodeSession, ownsResultsFile, 4);
WIDTH(NodeSession, lineTail, 64);
WIDTH(NodeSession, lineTailStart, 4);
FIELD_AFTER(NodeSession, ownsResultsFile, holdsTraceLog);
FIELD_AFTER(NodeSession, lineTail, ownsResultsFile);
FIELD_AFTER(NodeSession, lineTailStart, lineTail);
// In a 32-bit process telnet starts at 544 and ends at 1596, resolveTask lies at 1600 and
// lineTailStart ends the record at 2828. With 8-byte handles telnet starts at 552 and resolveTask
// at 1616, which gives 2848.
static_assert(sizeof(NodeSession) == (sizeof(void*) == 8 ? 2848 : 2828), "NodeSession size");
static_assert(sizeof(ResultsBuffer) == 4 + 16384, "ResultsBuffer size");
