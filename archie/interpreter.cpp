#include "archie/interpreter.h"

#include "archie/archie_time.h"
#include "archie/bounded_search.h"
#include "archie/input_bounds.h"
#include "archie/result_writer.h"
#include "archie/search.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <regex.h>
#include <strings.h>

namespace trovanda::archie {

namespace {

// Searches running at this moment in the whole server, for "Your queue position".
std::atomic<int> runningSearches{0};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::pair<std::string_view, std::string_view> splitFirst(std::string_view text) {
    text = trim(text);
    size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
        ++end;
    return {text.substr(0, end), trim(text.substr(end))};
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool knownTerminal(std::string_view type) {
    constexpr std::string_view exact[] = {"dumb",  "vt52",  "vt100", "vt102", "vt200", "vt220",
                                          "vt300", "vt320", "ansi",  "linux", "sun",   "adm3a"};
    constexpr std::string_view families[] = {"xterm", "screen", "tmux", "rxvt", "vt100-"};
    for (std::string_view e : exact)
        if (type == e)
            return true;
    for (std::string_view f : families)
        if (type.substr(0, f.size()) == f)
            return true;
    return false;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(from, end - from + 1));
        from = end + 1;
    }
    return lines;
}

std::string lineTooLong() {
    return "# Line too long (more than " + std::to_string(kMaxLineLength) +
           " characters); ignored.\n";
}

std::string badRegex(std::string_view pattern, std::string_view message) {
    return "# Bad regular expression `" + std::string(pattern) + "': " + std::string(message) +
           ".\n";
}

} // namespace

enum class Mode { Interactive, HelpOnly, EmailOnly, Disabled };

struct Interpreter::Command {
    std::string_view name;
    Mode mode;
    Outcome (*run)(Interpreter& self, std::string_view name, std::string_view arguments);
};

Interpreter::Interpreter(const FileIndex& index, const SiteSettings& site, Terminal& terminal)
    : index_(index), site_(site), terminal_(terminal) {
    variables_.force("prompt", site.prompt);
    variables_.force("search", site.search);
    variables_.force("maxhits", std::to_string(site.maxhits));
}

const std::vector<Interpreter::Command>& Interpreter::commands() {
    using I = Interpreter;
    static const std::vector<Command> table = {
        {"bye", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"compress", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.force("compress", "compress");
             return Outcome::Continue;
         }},
        {"domains", Mode::Disabled, nullptr},
        {"done", Mode::HelpOnly, nullptr},
        {"exit", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"find", Mode::Interactive,
         [](I& self, std::string_view name, std::string_view args) {
             return self.find(name, args);
         }},
        {"help", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.help(args); }},
        {"list", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.list(args); }},
        {"mail", Mode::Disabled, nullptr},
        {"manpage", Mode::Disabled, nullptr},
        {"motd", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.terminal_.write(self.site_.motd);
             return Outcome::Continue;
         }},
        {"nopager", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.unset("pager");
             return Outcome::Continue;
         }},
        {"pager", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.set("pager");
             return Outcome::Continue;
         }},
        {"path", Mode::EmailOnly, nullptr},
        {"prog", Mode::Interactive,
         [](I& self, std::string_view name, std::string_view args) {
             return self.find(name, args);
         }},
        {"quit", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"servers", Mode::Disabled, nullptr},
        {"set", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             const std::string message = self.variables_.set(args);
             self.terminal_.write(message);
             if (message.empty() && sameText(splitFirst(args).first, "term")) {
                 const auto words = splitWords(self.variables_.value("term"));
                 self.setTerminal(words.empty() ? "dumb" : words[0],
                                  words.size() > 1 ? std::atoi(words[1].c_str()) : 24,
                                  words.size() > 2 ? std::atoi(words[2].c_str()) : 80);
             }
             return Outcome::Continue;
         }},
        {"show", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             self.page(self.variables_.show(args));
             return Outcome::Continue;
         }},
        {"site", Mode::Disabled, nullptr},
        {"stty", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.stty(args); }},
        {"term", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.term(args); }},
        {"unset", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             self.terminal_.write(self.variables_.unset(args));
             return Outcome::Continue;
         }},
        {"version", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.terminal_.write("# Trovanda archie server 1.0 (archie 3.2 telnet interface)\n");
             return Outcome::Continue;
         }},
        {"whatis", Mode::Disabled, nullptr},
    };
    return table;
}

void Interpreter::setTerminal(std::string type, int rows, int columns) {
    if (rows <= 0)
        rows = 24;
    if (columns <= 0)
        columns = 80;
    variables_.force("term", type + " " + std::to_string(rows) + " " + std::to_string(columns));
}

void Interpreter::startUp() {
    std::string type = lowerCase(terminal_.terminalType());
    if (type.empty())
        type = "dumb";
    // Where the 3.x servers named their authors: this server names itself, in the same shape.
    terminal_.write("# Trovanda archie server, 2026\n\n");
    if (knownTerminal(type)) {
        setTerminal(type, terminal_.rows(), terminal_.columns());
        terminal_.write("# Terminal type set to `" + variables_.value("term") + "'.\n");
    } else {
        setTerminal("dumb", terminal_.rows(), terminal_.columns());
        terminal_.write("# Terminal type `" + type + "' is unknown to this system.\n");
    }
    terminal_.write("# `erase' character is `^?'.\n");
    terminal_.write(variables_.showOne("search"));
}

std::chrono::milliseconds Interpreter::idleLimit() const {
    return std::chrono::minutes(std::max(1L, variables_.number("autologout")));
}

int Interpreter::screenRows() const {
    const auto words = splitWords(variables_.value("term"));
    const int rows = words.size() > 1 ? std::atoi(words[1].c_str()) : 24;
    return rows < 2 ? 24 : rows;
}

void Interpreter::run() {
    startUp();
    while (!terminal_.closed()) {
        terminal_.writePrompt(variables_.value("prompt"));
        const Input input = terminal_.readLine(InputKind::Command, idleLimit());
        switch (input.status) {
        case Input::Status::Closed:
            return;
        case Input::Status::TimedOut:
            terminal_.write("\n# auto-logout\n");
            terminal_.hangUp();
            return;
        case Input::Status::Interrupted:
            terminal_.write("\n");
            continue;
        case Input::Status::TooLong:
            terminal_.write(lineTooLong());
            continue;
        case Input::Status::EndOfInput:
            terminal_.write("# Bye.\n");
            terminal_.hangUp();
            return;
        case Input::Status::Line:
            break;
        }
        switch (execute(input.text)) {
        case Outcome::Continue:
            break;
        case Outcome::Quit:
            terminal_.write("# Bye.\n");
            terminal_.hangUp();
            return;
        case Outcome::Closed:
            return;
        }
    }
}

Interpreter::Outcome Interpreter::execute(std::string_view line) {
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == '#')
        return Outcome::Continue;
    const auto [word, arguments] = splitFirst(text);
    const Command* chosen = nullptr;
    int prefixMatches = 0;
    for (const Command& c : commands()) {
        if (sameText(c.name, word)) {
            chosen = &c;
            prefixMatches = 1;
            break;
        }
        if (word.size() < c.name.size() &&
            strncasecmp(c.name.data(), word.data(), word.size()) == 0) {
            chosen = &c;
            ++prefixMatches;
        }
    }
    if (prefixMatches > 1) {
        terminal_.write("# Non-unique command prefix.\n");
        return Outcome::Continue;
    }
    if (!chosen) {
        terminal_.write("# Unrecognized command `" + std::string(text) +
                        "' in interactive mode.\n");
        return Outcome::Continue;
    }
    switch (chosen->mode) {
    case Mode::Disabled:
        terminal_.write("# Sorry, this command has been disabled by the administrator.\n");
        return Outcome::Continue;
    case Mode::HelpOnly:
    case Mode::EmailOnly:
        terminal_.write("# Wrong mode, `interactive', for the `" + std::string(chosen->name) +
                        "' command.\n");
        return Outcome::Continue;
    case Mode::Interactive:
        break;
    }
    const Outcome outcome = chosen->run(*this, chosen->name, arguments);
    return terminal_.closed() && outcome == Outcome::Continue ? Outcome::Closed : outcome;
}

Interpreter::Outcome Interpreter::find(std::string_view name, std::string_view arguments) {
    const std::vector<std::string> patterns = splitWords(arguments);
    if (patterns.empty()) {
        terminal_.write("# `" + std::string(name) + "' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string method = variables_.value("search");
    Query query;
    query.method = searchMethodNamed(method).value_or(SearchMethod::Sub);
    query.domains = splitColonList(variables_.value("match_domain"));
    query.paths = splitColonList(variables_.value("match_path"));
    query.maxHits = static_cast<size_t>(variables_.number("maxhits"));
    query.maxMatch = static_cast<size_t>(variables_.number("maxmatch"));
    query.maxHitsPerMatch = static_cast<size_t>(variables_.number("maxhitspm"));
    const SortOrder order = sortOrderNamed(variables_.value("sortby")).value_or(SortOrder{});
    const OutputFormat format =
        outputFormatNamed(variables_.value("output_format")).value_or(OutputFormat::Verbose);
    const bool status = variables_.isSet("status");

    terminal_.beginAnswer();
    std::string head =
        searchTypeLine(method, variables_.value("match_domain"), variables_.value("match_path"));
    int lines = 1;
    const int position = ++runningSearches;
    if (status) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "# Your queue position: %d\n# Estimated time for completion: 00:%02d\n",
                      position, std::min(position, 59));
        head += text;
        head += "working... ";
        lines += 3;
    }
    terminal_.write(head);
    terminal_.flush();
    std::vector<std::string> answers;
    SearchEnd end = SearchEnd::Complete;
    for (const std::string& pattern : patterns) {
        query.pattern = pattern;
        BoundedSearch bounded = searchBounded(index_, query, site_.searchTimeLimit, terminal_);
        SearchResult& result = bounded.result;
        end = bounded.end;
        if (end == SearchEnd::CallerGone)
            break;
        std::string text;
        if (patterns.size() > 1)
            text += "\n>> " + pattern + "\n";
        if (end == SearchEnd::TimeLimit) {
            // As an interrupted search: the matches found so far, sorted, after a line that
            // says the answer is not the whole one.
            text += "# Search time limit (" + std::to_string(site_.searchTimeLimit.count() / 1000) +
                    " s) reached; the matches found until then follow.\n";
        }
        if (!result.regexError.empty()) {
            text += badRegex(pattern, result.regexError);
        } else {
            sortHits(index_, result.hits, order);
            text += formatResults(index_, result.hits, format, site_.faults.overlongLine);
        }
        answers.push_back(std::move(text));
        if (end == SearchEnd::Interrupted)
            break;
    }
    --runningSearches;
    if (end == SearchEnd::CallerGone) {
        terminal_.endAnswer();
        return Outcome::Closed;
    }
    if (status)
        terminal_.write("\\\n");
    std::string body;
    for (const std::string& a : answers)
        body += a;
    page(body, lines);
    terminal_.endAnswer();
    return terminal_.closed() ? Outcome::Closed : Outcome::Continue;
}

Interpreter::PagerKey Interpreter::waitAtPager(std::string_view prompt, bool end) {
    for (;;) {
        terminal_.write(prompt);
        terminal_.flush();
        const Input key = terminal_.readKey(idleLimit());
        // Erase the prompt with backspaces, as on a terminal without cursor addressing.
        const std::string back(prompt.size(), '\b');
        terminal_.write(back + std::string(prompt.size(), ' ') + back);
        if (key.status != Input::Status::Line)
            return PagerKey::Stop;
        const char c = key.text[0];
        if (c == 'q' || c == 'Q')
            return PagerKey::Stop;
        if (end)
            continue;
        if (c == '\r' || c == '\n' || c == 'j' || c == 'e')
            return PagerKey::Line;
        if (c == ' ' || c == 'f')
            return PagerKey::Screen;
    }
}

bool Interpreter::page(const std::string& text, int linesUsed) {
    if (!variables_.isSet("pager")) {
        terminal_.write(text);
        return true;
    }
    // Like less: a screen less one line, then the prompt; at the end "(END)" until q.
    const int screen = screenRows() - 1;
    const std::vector<std::string> lines = splitLines(text);
    int shown = linesUsed;
    bool paged = false;
    for (const std::string& line : lines) {
        if (shown >= screen) {
            paged = true;
            switch (waitAtPager(":", false)) {
            case PagerKey::Stop:
                return false;
            case PagerKey::Line:
                shown = screen - 1;
                break;
            case PagerKey::Screen:
                shown = 0;
                break;
            }
        }
        terminal_.write(line);
        ++shown;
    }
    if (paged)
        waitAtPager("(END)", true);
    return true;
}

Interpreter::Outcome Interpreter::help(std::string_view arguments) {
    std::vector<const HelpTopic*> path = {&helpRoot()};
    auto promptText = [&] {
        std::string p = "help";
        for (size_t i = 1; i < path.size(); ++i)
            p += " " + std::string(path[i]->name);
        return p + "> ";
    };
    // Looks a topic up below the current level; prints it and goes down into it when it has
    // subtopics of its own.
    auto showTopic = [&](std::string_view words) {
        std::vector<const HelpTopic*> at = path;
        for (const std::string& word : splitWords(words)) {
            const HelpTopic* next = nullptr;
            for (const HelpTopic& t : at.back()->subtopics)
                if (sameText(t.name, word))
                    next = &t;
            if (!next) {
                terminal_.write("# Can't find help on `" + std::string(trim(words)) + "'.\n");
                return;
            }
            at.push_back(next);
        }
        page(std::string(at.back()->text));
        // Help stays at the deepest topic that has subtopics of its own.
        while (at.size() > 1 && at.back()->subtopics.empty())
            at.pop_back();
        path = at;
    };
    if (trim(arguments).empty())
        page(std::string(helpRoot().text));
    else
        showTopic(arguments);
    while (!terminal_.closed()) {
        terminal_.write(promptText());
        terminal_.flush();
        const Input input = terminal_.readLine(InputKind::Help, idleLimit());
        if (input.status == Input::Status::Closed)
            return Outcome::Closed;
        if (input.status == Input::Status::TimedOut) {
            terminal_.write("\n# auto-logout\n");
            terminal_.hangUp();
            return Outcome::Closed;
        }
        if (input.status == Input::Status::TooLong) {
            terminal_.write(lineTooLong());
            continue;
        }
        if (input.status != Input::Status::Line)
            return Outcome::Continue;
        const std::string_view text = trim(input.text);
        if (text.empty() || sameText(text, "done"))
            return Outcome::Continue;
        if (text == ".") {
            if (path.size() > 1)
                path.pop_back();
            continue;
        }
        if (text == "?") {
            const auto& subtopics = path.back()->subtopics;
            std::string out = "# Subtopics:\n#\n";
            for (size_t i = 0; i < subtopics.size(); i += 3) {
                std::string row = "#  ";
                for (size_t k = i; k < std::min(i + 3, subtopics.size()); ++k) {
                    char cell[64];
                    std::snprintf(cell, sizeof cell, "%s %-20s", k == i ? "" : "    ",
                                  std::string(subtopics[k].name).c_str());
                    row += cell;
                }
                while (!row.empty() && row.back() == ' ')
                    row.pop_back();
                out += row + "\n";
            }
            out += "#\n";
            page(out);
            continue;
        }
        showTopic(text);
    }
    return Outcome::Closed;
}

Interpreter::Outcome Interpreter::list(std::string_view arguments) {
    const std::string pattern(trim(arguments));
    regex_t re;
    bool filter = false;
    if (!pattern.empty()) {
        const int rc = regcomp(&re, pattern.c_str(), REG_ICASE | REG_NOSUB);
        if (rc != 0) {
            char message[256];
            regerror(rc, &re, message, sizeof message);
            regfree(&re);
            terminal_.write(badRegex(pattern, message));
            return Outcome::Continue;
        }
        filter = true;
    }
    std::string out;
    for (uint32_t h = 0; h < index_.hostCount(); ++h) {
        const Host host = index_.host(h);
        const std::string name(host.name);
        if (filter && regexec(&re, name.c_str(), 0, nullptr, 0) != 0)
            continue;
        char line[512];
        std::snprintf(line, sizeof line, "%-40s %15s     %17s\n", name.c_str(),
                      std::string(host.address).c_str(), archieTime(host.updated).c_str());
        out += line;
    }
    if (filter)
        regfree(&re);
    if (out.empty())
        out = "# No sites matched `" + pattern + "'.\n";
    page(out);
    return Outcome::Continue;
}

Interpreter::Outcome Interpreter::term(std::string_view arguments) {
    const std::vector<std::string> words = splitWords(arguments);
    if (words.empty()) {
        terminal_.write("# `term' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string type = lowerCase(words[0]);
    if (!knownTerminal(type)) {
        terminal_.write("# Terminal type `" + words[0] + "' is unknown to this system.\n");
        return Outcome::Continue;
    }
    const auto current = splitWords(variables_.value("term"));
    auto numberAt = [&](size_t i, int fallback) {
        if (words.size() > i)
            return std::atoi(words[i].c_str());
        return current.size() > i ? std::atoi(current[i].c_str()) : fallback;
    };
    setTerminal(type, numberAt(1, 24), numberAt(2, 80));
    return Outcome::Continue;
}

Interpreter::Outcome Interpreter::stty(std::string_view arguments) {
    const std::vector<std::string> words = splitWords(arguments);
    if (words.size() < 2 || !sameText(words[0], "erase")) {
        terminal_.write("# `stty' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string& c = words[1];
    if (c == "^?")
        terminal_.setEraseCharacter(0x7f);
    else if (c.size() == 2 && c[0] == '^')
        terminal_.setEraseCharacter(static_cast<char>(c[1] & 0x1f));
    else if (c.size() == 1)
        terminal_.setEraseCharacter(c[0]);
    return Outcome::Continue;
}

bool runLogin(Terminal& terminal, const SiteSettings& site) {
    int attempts = 0;
    int emptyNames = 0;
    bool first = true;
    // One limit for the whole dialogue, so that slow answers and empty names cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + site.loginTimeout;
    auto left = [&] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return std::max(rest, std::chrono::milliseconds(1));
    };
    auto timedOut = [&] {
        terminal.write("\nLogin timed out after " +
                       std::to_string(site.loginTimeout.count() / 1000) + " seconds.\n");
        terminal.hangUp();
        return false;
    };
    while (attempts < 3 && emptyNames < 10) {
        std::string block = first ? site.banner : std::string();
        first = false;
        if (site.lastLogin == LastLoginLine::WithLoginPrompt)
            block += site.lastLoginText;
        block += "login: ";
        terminal.write(block);
        terminal.flush();
        const Input user = terminal.readLine(InputKind::Login, left());
        if (user.status == Input::Status::Closed)
            return false;
        if (user.status == Input::Status::TimedOut)
            return timedOut();
        if (user.status != Input::Status::Line || user.text.empty()) {
            ++emptyNames;
            continue;
        }
        ++attempts;
        bool accepted = user.text == "archie" && !site.faults.refuseLogin;
        // Like login(1): a name that is refused is asked for a password all the same.
        if (!accepted || site.askPassword) {
            terminal.write("Password: ");
            terminal.flush();
            const Input password = terminal.readLine(InputKind::Password, left());
            if (password.status == Input::Status::Closed)
                return false;
            if (password.status == Input::Status::TimedOut)
                return timedOut();
            if (password.status != Input::Status::Line) {
                terminal.hangUp();
                return false;
            }
            if (!password.text.empty())
                accepted = false;
        }
        if (accepted)
            return true;
        terminal.write("\nLogin incorrect\n");
    }
    terminal.hangUp();
    return false;
}

void runSession(Terminal& terminal, const FileIndex& index, const SiteSettings& site) {
    terminal.setPromptGap(site.promptGap);
    if (site.login && !runLogin(terminal, site))
        return;
    if (site.lastLogin == LastLoginLine::AfterLogin)
        terminal.write(site.lastLoginText);
    terminal.write(site.motd);
    Interpreter interpreter(index, site, terminal);
    interpreter.run();
}

} // namespace trovanda::archie
