// The name of a text-mode node's results file.
#pragma once

#include "session_records.h"

// Names the node's results file "TRV|NODE#|%d.txt" with its searchCounter, as the host expands
// it. The host's expansion does not tell node 1's 12th search from node 11's 2nd (both
// TRV112.txt), and both files can be open in the same folder at once; a name that another slot
// still holds (its file being written or offered for download) is passed over for the node's
// next counter value, so that no caller downloads, or loses, another caller's answer. The
// counter keeps the value taken, and goes on from it.
void NameResultsFile(NodeSession DOOR_FAR* session);
