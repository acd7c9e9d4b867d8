// What a text-mode caller sees of a search around it: the start screen (and the dial-up), the
// wait with Ctrl-C to abort, and the download of the answer.
#pragma once

#include "build_profile.h"
#include "session_records.h"

// The search runs while the door waits here; Ctrl-C or the loss of the caller ends it.
void WaitForSearch(NodeSession DOOR_FAR* session);

// The download of the captured answer, for a search that ended with its quit and whose results
// file exists; the file is deleted either way.
void OfferResults(NodeSession DOOR_FAR* session);

// Text mode shows the server and the abort key; a board that dials up does so now, asking the
// caller to wait.
void ShowSearchStart(NodeSession DOOR_FAR* session);
