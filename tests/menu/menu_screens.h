// The caller's screens as a scripted session showed them: a new screen at every HostClearScreen,
// each split into its lines at the carriage returns the door ends its lines with (the last line is
// what stands after the last line end, such as a question waiting for its answer).
#pragma once

#include <string>
#include <vector>

#include "session_record.h"

using Screen = std::vector<std::string>;

std::vector<Screen> Screens(const trovanda::host::SessionRecord& record);

// A temporary Windows directory holding TROVAN.INI, made the platform's Windows directory for
// the life of the object.
class ConfigurationDirectory {
  public:
    explicit ConfigurationDirectory(const std::string& iniText);
    ~ConfigurationDirectory();
    ConfigurationDirectory(const ConfigurationDirectory&) = delete;
    ConfigurationDirectory& operator=(const ConfigurationDirectory&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The loopback Archie server every menu test configures; no test starts a search with it.
inline constexpr char kTestServer[] = "localhost:1525";

// The menu screen of the default configuration for the given form values, line by line: the
// header with "@7@" expanded by the host, the six items, a blank line and the commands.
Screen DefaultMenuScreen(const std::string& server, const std::string& domain,
                         const std::string& path, const std::string& method,
                         const std::string& sortOrder, const std::string& findText);
