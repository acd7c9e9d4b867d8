/*
 * Turns a session record into screens that tests can compare line by line, gives a test run its
 * own configuration file, and builds the menu text to expect. Screens works in two passes: it
 * first gathers the printed text under each clear, then cuts each text into lines. A
 * ConfigurationDirectory has to exist before the configuration is read, and it removes its files
 * when it goes.
 */
#include "menu_screens.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "trovanda_platform.h"

using trovanda::host::EventKind;
using trovanda::host::SessionRecord;

std::vector<Screen> Screens(const SessionRecord& record) {
    std::vector<std::string> texts;
    for (const auto& event : record.events()) {
        // Text printed before the first clear belongs to no screen and is dropped.
        if (event.kind == EventKind::ClearScreen)
            texts.emplace_back();
        else if (event.kind == EventKind::Print && !texts.empty())
            texts.back() += event.text;
    }
    std::vector<Screen> screens;
    for (const std::string& text : texts) {
        // Starting with one empty line keeps back() valid, so "a\rb\r" gives "a", "b" and "".
        Screen lines(1);
        for (char c : text) {
            if (c == '\r')
                lines.emplace_back();
            else
                lines.back() += c;
        }
        screens.push_back(lines);
    }
    return screens;
}

ConfigurationDirectory::ConfigurationDirectory(const std::string& iniText) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/trovanda-menu-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
    std::ofstream(path_ + "/TROVAN.INI", std::ios::binary) << iniText;
    PlatformSetWindowsDirectory(path_.c_str());
}

ConfigurationDirectory::~ConfigurationDirectory() {
    PlatformSetWindowsDirectory(nullptr);
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Screen DefaultMenuScreen(const std::string& server, const std::string& domain,
                         const std::string& path, const std::string& method,
                         const std::string& sortOrder, const std::string& findText) {
    return {
        "\x1b[0;37mTrovanda 1.5",
        "",
        "Archie [S]erver         : " + server,
        "Search only [D]omain(s) : " + domain,
        "Search only [P]ath(s)   : " + path,
        "[M]ethod                : " + method,
        "S[O]rt Result by        : " + sortOrder,
        "[F]ind what             : " + findText,
        "",
        "Search [N]ow!   [H]elp   [B]ack",
        "", // nothing after the last line end while the door waits for a hot key
    };
}
