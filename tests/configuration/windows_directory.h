// Where the transcript program puts TROVAN.INI: the directory in which the profile functions look
// for a bare file name. One source file per platform, chosen by CMake.
#pragma once

#include <string>

bool PrepareWindowsDirectory(std::string& directory);
void ReleaseWindowsDirectory(const std::string& directory);
