// The caller's list of Archie servers: section Servers of TROVAN2.INI in the current directory,
// or the built-in names when there is no such file.
#pragma once

#include "build_profile.h"

enum { kBuiltInServerCount = 17 };

// Historic public Archie servers, in the built-in order; the last is the default server. The
// client only shows these names and sends them as text; it never looks them up.
extern const char* const kBuiltInServers[kBuiltInServerCount];

// Fills the search window's server list from the settings file (Server0, Server1, ... up to the
// first missing or empty key) or, without the file, from the built-in names; then selects the
// first entry that begins with DefaultServer (letters compared without regard to case), or none.
void LoadServerList();

// Writes every entry as Server0, Server1, ... and the selected one as DefaultServer. Keys above
// the last entry are left as they are; with no entry selected the last entry is the default, and
// with an empty list DefaultServer is left as it is.
void SaveServerList();
