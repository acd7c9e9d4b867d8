// "name:port", the form of an Archie server or a proxy address: the host part, then optionally a
// colon and a decimal port. Without a port the telnet port is meant.
#pragma once

#include "build_profile.h"

enum { kTelnetPort = 23 }; // when an address names no port

// Cuts name at its first ":" (name keeps the host part) and returns the port that followed it,
// read by ParseDecimal; returns kTelnetPort when name has no ":".
DoorLong CutPortFromName(char DOOR_FAR* name);

DoorLong ParseDecimal(const char DOOR_FAR* text); // blanks, then digits; no sign, wraps
