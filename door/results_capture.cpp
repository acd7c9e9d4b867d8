#include "results_capture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include "host_commands.h"
#include "results_file_name.h"
#include "session_table.h"
#include "text_buffers.h"
#include "winsock_services.h"

static ResultsBuffer DOOR_FAR* ResultsBufferOf(NodeSession DOOR_FAR* session) {
    return &ResultsBuffers[session - SessionTable];
}

void CloseResultsFile(NodeSession DOOR_FAR* session) {
    if (session->ownsResultsFile) {
        _close(session->resultsFile);
        session->ownsResultsFile = 0;
    }
    session->resultsFile = -1;
    ResultsBufferOf(session)->length = 0;
}

void DeleteResultsFile(NodeSession DOOR_FAR* session) {
    DoorInt hadResultsFile = session->ownsResultsFile;
    CloseResultsFile(session);
    if (hadResultsFile && session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
    session->resultsFileName[0] = 0;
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

void WriteResults(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length) {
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

void FinishResultsFile(NodeSession DOOR_FAR* session) {
    if (session->ownsResultsFile && !session->finished)
        WriteResultsBuffer(session);
    CloseResultsFile(session);
}

void StartCapture(NodeSession DOOR_FAR* session) {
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
