// Method tokens of frame 1200245: the match method by name. Exact (method 0) has no token.
#pragma once

#include "build_profile.h"
#include "search_choices.h"

// The method a token names (compared without regard to the case of A-Z), or -1 for none.
DoorInt MethodFromToken(const char DOOR_FAR* text);
