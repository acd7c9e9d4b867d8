// Fixed-capacity texts: every copy is cut to the destination's size and always terminated.
#pragma once

#include "build_profile.h"

DoorInt TextLength(const char DOOR_FAR* text);
// Copies text into destination of destinationSize bytes, cut to destinationSize - 1 characters.
void CopyText(char DOOR_FAR* destination, const char DOOR_FAR* text, DoorInt destinationSize);
// Appends text to the terminated text in destination, cut to destinationSize - 1 characters.
void AppendText(char DOOR_FAR* destination, const char DOOR_FAR* text, DoorInt destinationSize);
void CopyBytes(char DOOR_FAR* destination, const char DOOR_FAR* source, DoorInt count);
// First occurrence of pattern in text, or 0; an empty pattern is found at the start.
const char DOOR_FAR* FindText(const char DOOR_FAR* text, const char DOOR_FAR* pattern);
