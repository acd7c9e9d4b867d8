// The command interpreter of the Archie telnet client (3.x): the start-up lines, the prompt
// loop, the commands and their messages, help mode and the pager.
#pragma once

#include "archie/file_index.h"
#include "archie/help_texts.h"
#include "archie/site_settings.h"
#include "archie/terminal.h"
#include "archie/variables.h"

#include <string>
#include <string_view>
#include <vector>

namespace trovanda::archie {

class Interpreter {
  public:
    Interpreter(const FileIndex& index, const SiteSettings& site, Terminal& terminal);

    // Start-up lines, then prompts and commands until quit, the end of the connection or the
    // auto-logout.
    void Run();

    void StartUp();
    enum class Outcome { Continue, Quit, Closed };
    Outcome Execute(std::string_view line);

    Variables& variables() { return variables_; }

  private:
    struct Command;
    static const std::vector<Command>& commands();

    Outcome Find(std::string_view name, std::string_view arguments);
    Outcome Help(std::string_view arguments);
    Outcome List(std::string_view arguments);
    Outcome Term(std::string_view arguments);
    Outcome Stty(std::string_view arguments);

    // Writes text, through the pager when it is set. linesUsed: lines of the screen already
    // written. False when the reader left the pager with q.
    bool Page(const std::string& text, int linesUsed = 0);
    // The session met its index file's mapping cut short: it says so and ends.
    Outcome IndexCutShort();
    enum class PagerKey { Stop, Screen, Line };
    PagerKey WaitAtPager(std::string_view prompt, bool end);
    std::chrono::milliseconds IdleLimit() const;
    int ScreenRows() const;
    void SetTerminal(std::string type, int rows, int columns);

    const FileIndex& index_;
    const SiteSettings& site_;
    Terminal& terminal_;
    Variables variables_;
};

// Everything of one session after the connection is made: the login dialogue, then the
// interpreter.
void RunSession(Terminal& terminal, const FileIndex& index, const SiteSettings& site);

// The login dialogue: banner, "login: ", the optional "Password: ", "Login incorrect" for
// anyone but archie. False when the session is to end.
bool RunLogin(Terminal& terminal, const SiteSettings& site);

} // namespace trovanda::archie
