#include "results_file_name.h"

#include "host_commands.h"
#include "session_table.h"

// Whether a slot other than session's, in session, holds session's results file name. A slot
// holds its name from the start of the capture until its file is deleted.
static DoorInt NameHeldElsewhere(const NodeSession DOOR_FAR* session) {
    for (DoorInt i = 0; i < kSessionSlots; ++i) {
        const NodeSession DOOR_FAR* other = &SessionTable[i];
        if (other != session && other->hostWindow != 0 && other->resultsFileName[0] != 0 &&
            lstrcmpi(other->resultsFileName, session->resultsFileName) == 0)
            return 1;
    }
    return 0;
}

void NameResultsFile(NodeSession DOOR_FAR* session) {
    // The other slots hold one name each, so among kSessionSlots counter values one is free.
    for (DoorInt tries = 0; tries < kSessionSlots; ++tries) {
        if (tries > 0)
            AdvanceSearchCounter(&session->settings);
        wsprintf(session->resultsFileName, "TRV|NODE#|%d.txt",
                 (int)session->settings.searchCounter);
        HostExpandMacros(session->hostWindow, session->resultsFileName);
        session->resultsFileName[kResultsFileNameSize - 1] = 0;
        if (!NameHeldElsewhere(session))
            return;
    }
}
