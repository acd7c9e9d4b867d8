// The capture of a text-mode search's answer into the node's results file, through the slot's
// fixed buffer (ResultsBuffers): written in large pieces, whole at the end, and a file that does
// not take all of it is deleted and reported, so that no cut answer is offered.
#pragma once

#include "build_profile.h"
#include "session_records.h"

// Closes the results file if this search opened one, dropping what its buffer still holds: GUI
// mode's mark 0 is no file, and a slot that a GUI search left holding it must not close the
// host's descriptor 0.
void CloseResultsFile(NodeSession DOOR_FAR* session);

// Closes a results file that this search opened and deletes it; its name is forgotten either way.
void DeleteResultsFile(NodeSession DOOR_FAR* session);

// The text goes into the slot's buffer; each time the buffer is full, it is written whole.
void WriteResults(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length);

// The end of a capture: for a search that ends with its quit, whose file is offered, the rest of
// the answer goes into the file before it is closed, and a write that fails now is told and
// leaves no file, as one during the answer does. A search stopped short keeps no file.
void FinishResultsFile(NodeSession DOOR_FAR* session);

// Text mode: the answer goes into the node's results file. A file that cannot be made is reported
// now and its name forgotten, so that the end of the search offers no download of a file that
// does not exist. GUI mode: the answer goes to the client as frames.
void StartCapture(NodeSession DOOR_FAR* session);
