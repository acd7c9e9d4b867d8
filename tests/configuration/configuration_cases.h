// TROVAN.INI files for the configuration tests, and the configuration record as named texts, so
// that the unit test and the transcript program (run natively and under Wine) share both.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "configuration.h"

struct IniCase {
    const char* name;
    const char* text; // the whole TROVAN.INI; nullptr = no file at all
};

// Read in this order by the transcript program: the proxy settings a read without proxy keeps
// are those of the case before it.
const std::vector<IniCase>& IniCases();

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Every field of the record, named after its key; texts as they are, proxyPort in host order.
NamedValues DescribeConfiguration(const DoorConfig& config);

// Writes TROVAN.INI into directory (or removes it when text is nullptr). Returns false on failure.
bool WriteConfigurationFile(const std::string& directory, const char* text);

// Bytes outside printable ASCII as \xNN, so a transcript line shows every byte.
std::string Escape(const std::string& text);
