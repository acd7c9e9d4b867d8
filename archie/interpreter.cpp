/*
 * Runs one client's session: an optional login dialogue, the site's texts, then a loop that
 * prompts, reads a line and carries it out until the client quits, is timed out or is gone.
 * RunSession() drives RunLogin() and then Interpreter::Run(), whose lines go to Execute(); that
 * picks a row of the command table and calls its handler. Handlers keep their settings in the
 * session's variables, which Find(), Page() and the time limits read afresh at each use. Answers
 * go through Page() to the terminal. Code that reads the mapped index runs inside
 * ReadMappingGuarded(), so that an index file cut short under the server ends this session with a
 * message. The count of running searches is the one changing value that sessions share here.
 */
#include "archie/interpreter.h"

#include "archie/archie_time.h"
#include "archie/bounded_search.h"
#include "archie/input_bounds.h"
#include "archie/mapping_guard.h"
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

// Strips spaces and tabs only; a line break or other control character stays. The result is a view
// into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Splits at the first run of blanks: "  set pager " gives "set" and "pager", and a single word
// gives an empty second part. Both parts are views into the argument.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view text) {
    text = Trim(text);
    size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
        ++end;
    return {text.substr(0, end), Trim(text.substr(end))};
}

// The sizes are compared first, so strncasecmp() stays inside both views, which need not end in a
// null character.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Compares case as it stands, so callers lower the name first. A family matches by its beginning:
// "xterm-256color" passes through "xterm", while "vt1000" fails because the vt100 family includes
// the dash.
bool KnownTerminal(std::string_view type) {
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

// Each piece keeps its line break, so writing the pieces one after the other gives back the text
// exactly. Page() relies on this to count lines without altering them.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        // A last line without a break ends at the last character: in "a\nb" the second piece
        // starts at 2, end becomes 2, the length is 1, and from becomes 3, which ends the loop.
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(from, end - from + 1));
        from = end + 1;
    }
    return lines;
}

// Shared by the command prompt and the help prompt, so that both name the limit actually in force.
std::string LineTooLong() {
    return "# Line too long (more than " + std::to_string(kMaxLineLength) +
           " characters); ignored.\n";
}

std::string BadRegex(std::string_view pattern, std::string_view message) {
    return "# Bad regular expression `" + std::string(pattern) + "': " + std::string(message) +
           ".\n";
}

// The query the session's variables ask for, without its pattern.
Query QueryFrom(const Variables& variables, std::string_view method) {
    Query query;
    // A method name that SearchMethodNamed() does not know falls back to Sub rather than failing
    // the find.
    query.method = SearchMethodNamed(method).value_or(SearchMethod::Sub);
    query.domains = SplitColonList(variables.Value("match_domain"));
    query.paths = SplitColonList(variables.Value("match_path"));
    query.maxHits = static_cast<size_t>(variables.Number("maxhits"));
    query.maxMatch = static_cast<size_t>(variables.Number("maxmatch"));
    query.maxHitsPerMatch = static_cast<size_t>(variables.Number("maxhitspm"));
    return query;
}

// What "set status" adds under the search type line: three lines, the last one left open.
std::string QueueStatus(int position) {
    // The position counts the asking search itself, so a lone search is number 1. The estimate is
    // one second for each place, held at 59 to fit the two digits: position 3 gives 00:03 and
    // position 75 gives 00:59.
    char text[160];
    std::snprintf(text, sizeof text,
                  "# Your queue position: %d\n# Estimated time for completion: 00:%02d\n", position,
                  std::min(position, 59));
    return std::string(text) + "working... ";
}

// Worked out once in Find() and used for every pattern, so that all answers of one find share
// their order and format.
struct AnswerLayout {
    SortOrder order;
    OutputFormat format;
    bool severalPatterns; // each answer then begins with its pattern
};

// The answer for one pattern of a find.
std::string PatternAnswer(const FileIndex& index, const SiteSettings& site,
                          const std::string& pattern, BoundedSearch& bounded,
                          const AnswerLayout& layout) {
    std::string text;
    if (layout.severalPatterns)
        text += "\n>> " + pattern + "\n";
    if (bounded.end == SearchEnd::TimeLimit) {
        // As an interrupted search: the matches found so far, sorted, after a line that
        // says the answer is not the whole one.
        text += "# Search time limit (" + std::to_string(site.searchTimeLimit.count() / 1000) +
                " s) reached; the matches found until then follow.\n";
    }
    // The result is sorted in place, hence the reference to the caller's search. Sorting and
    // formatting are both handed the index, so this function must be called under the mapping
    // guard, as Find() does.
    SearchResult& result = bounded.result;
    if (!result.regexError.empty()) {
        text += BadRegex(pattern, result.regexError);
    } else {
        SortHits(index, result.hits, layout.order);
        text += FormatResults(index, result.hits, layout.format, site.faults.overlongLine);
    }
    return text;
}

// "help> ", or with the topics help has gone down into: "help find> ".
std::string HelpPrompt(const std::vector<const HelpTopic*>& path) {
    // The path's first element is the root topic, which the word "help" already stands for; the
    // loop therefore starts at 1.
    std::string p = "help";
    for (size_t i = 1; i < path.size(); ++i)
        p += " " + std::string(path[i]->name);
    return p + "> ";
}

// What "?" shows: the topic's subtopics, three to a row.
std::string SubtopicTable(const HelpTopic& topic) {
    const auto& subtopics = topic.subtopics;
    std::string out = "# Subtopics:\n#\n";
    // Four subtopics make two rows, of three and one; the inner bound keeps a short last row
    // inside the list.
    for (size_t i = 0; i < subtopics.size(); i += 3) {
        std::string row = "#  ";
        for (size_t k = i; k < std::min(i + 3, subtopics.size()); ++k) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%s %-20s", k == i ? "" : "    ",
                          std::string(subtopics[k].name).c_str());
            row += cell;
        }
        // The last cell is padded to 20 characters like the others; the padding is dropped here.
        // The leading "#" stops the loop before the row is empty.
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        out += row + "\n";
    }
    out += "#\n";
    return out;
}

} // namespace

// Where a command may be used. Only Interactive rows are run from the table; the other modes exist
// so that the name is recognised and answered with its own message instead of "Unrecognized
// command".
enum class Mode { Interactive, HelpOnly, EmailOnly, Disabled };

// A row of the command table. The run pointer is null for every mode but Interactive, so the mode
// must be checked before it is called, as Execute() does. The handler gets the table's full name,
// not the abbreviation typed, for use in messages.
struct Interpreter::Command {
    std::string_view name;
    Mode mode;
    Outcome (*run)(Interpreter& self, std::string_view name, std::string_view arguments);
};

Interpreter::Interpreter(const FileIndex& index, const SiteSettings& site, Terminal& terminal)
    : index_(index), site_(site), terminal_(terminal) {
    // The site's own values must be in place before Run() begins, since StartUp() shows the search
    // method and the first prompt reads its variable.
    variables_.Force("prompt", site.prompt);
    variables_.Force("search", site.search);
    variables_.Force("maxhits", std::to_string(site.maxhits));
}

// The table is built on the first call and then shared by all sessions, so its handlers capture
// nothing and take the interpreter as an argument. Adding a command can make an abbreviation
// ambiguous that worked before, because rows of every mode count in Execute()'s prefix search.
const std::vector<Interpreter::Command>& Interpreter::commands() {
    using I = Interpreter;
    static const std::vector<Command> table = {
        {"bye", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"compress", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.Force("compress", "compress");
             return Outcome::Continue;
         }},
        {"domains", Mode::Disabled, nullptr},
        {"done", Mode::HelpOnly, nullptr},
        {"exit", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"find", Mode::Interactive,
         [](I& self, std::string_view name, std::string_view args) {
             return self.Find(name, args);
         }},
        {"help", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.Help(args); }},
        {"list", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.List(args); }},
        {"mail", Mode::Disabled, nullptr},
        {"manpage", Mode::Disabled, nullptr},
        {"motd", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.terminal_.Write(self.site_.motd);
             return Outcome::Continue;
         }},
        {"nopager", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.Unset("pager");
             return Outcome::Continue;
         }},
        {"pager", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.variables_.Set("pager");
             return Outcome::Continue;
         }},
        {"path", Mode::EmailOnly, nullptr},
        {"prog", Mode::Interactive,
         [](I& self, std::string_view name, std::string_view args) {
             return self.Find(name, args);
         }},
        {"quit", Mode::Interactive,
         [](I&, std::string_view, std::string_view) { return Outcome::Quit; }},
        {"servers", Mode::Disabled, nullptr},
        {"set", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             const std::string message = self.variables_.Set(args);
             self.terminal_.Write(message);
             // An empty message is taken as success. A new terminal value is then rewritten in
             // full as type, rows and columns: "set term vt100" is stored as "vt100 24 80". Unlike
             // the term command, this path takes the missing sizes from the defaults and does not
             // look the type up in KnownTerminal().
             if (message.empty() && SameText(SplitFirst(args).first, "term")) {
                 const auto words = SplitWords(self.variables_.Value("term"));
                 self.SetTerminal(words.empty() ? "dumb" : words[0],
                                  words.size() > 1 ? std::atoi(words[1].c_str()) : 24,
                                  words.size() > 2 ? std::atoi(words[2].c_str()) : 80);
             }
             return Outcome::Continue;
         }},
        {"show", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             self.Page(self.variables_.Show(args));
             return Outcome::Continue;
         }},
        {"site", Mode::Disabled, nullptr},
        {"stty", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.Stty(args); }},
        {"term", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) { return self.Term(args); }},
        {"unset", Mode::Interactive,
         [](I& self, std::string_view, std::string_view args) {
             self.terminal_.Write(self.variables_.Unset(args));
             return Outcome::Continue;
         }},
        {"version", Mode::Interactive,
         [](I& self, std::string_view, std::string_view) {
             self.terminal_.Write("# Trovanda archie server 1.0 (archie 3.2 telnet interface)\n");
             return Outcome::Continue;
         }},
        {"whatis", Mode::Disabled, nullptr},
    };
    return table;
}

// The one place that composes the term variable, as three words that ScreenRows() and Term() split
// again. Sizes of zero or less, including what atoi() makes of a word that is no number, become 24
// and 80.
void Interpreter::SetTerminal(std::string type, int rows, int columns) {
    if (rows <= 0)
        rows = 24;
    if (columns <= 0)
        columns = 80;
    variables_.Force("term", type + " " + std::to_string(rows) + " " + std::to_string(columns));
}

void Interpreter::StartUp() {
    std::string type = LowerCase(terminal_.terminalType());
    if (type.empty())
        type = "dumb";
    // Where the 3.x servers named their authors: this server names itself, in the same shape.
    terminal_.Write("# Trovanda archie server, 2026\n\n");
    if (KnownTerminal(type)) {
        SetTerminal(type, terminal_.rows(), terminal_.columns());
        terminal_.Write("# Terminal type set to `" + variables_.Value("term") + "'.\n");
    } else {
        // An unknown type is replaced by "dumb", but the size the terminal reported is kept, so
        // paging still fits the client's screen.
        SetTerminal("dumb", terminal_.rows(), terminal_.columns());
        terminal_.Write("# Terminal type `" + type + "' is unknown to this system.\n");
    }
    terminal_.Write("# `erase' character is `^?'.\n");
    terminal_.Write(variables_.ShowOne("search"));
}

// The variable counts minutes. It is held to at least one, since a zero or negative limit would
// leave no time to answer a prompt.
std::chrono::milliseconds Interpreter::IdleLimit() const {
    return std::chrono::minutes(std::max(1L, variables_.Number("autologout")));
}

int Interpreter::ScreenRows() const {
    const auto words = SplitWords(variables_.Value("term"));
    const int rows = words.size() > 1 ? std::atoi(words[1].c_str()) : 24;
    // A height below 2 is replaced because Page() gives one row to its prompt: with a height of 1
    // no row would remain for text.
    return rows < 2 ? 24 : rows;
}

// Each pass reads one line and runs it. Paths that end the session from this side call HangUp();
// for Closed there is nothing left to do, as the client is gone or the handler has already hung
// up.
void Interpreter::Run() {
    StartUp();
    while (!terminal_.closed()) {
        terminal_.WritePrompt(variables_.Value("prompt"));
        const Input input = terminal_.ReadLine(InputKind::Command, IdleLimit());
        switch (input.status) {
        case Input::Status::Closed:
            return;
        case Input::Status::TimedOut:
            terminal_.Write("\n# auto-logout\n");
            terminal_.HangUp();
            return;
        case Input::Status::Interrupted:
            terminal_.Write("\n");
            // The switch sits inside the loop, so continue goes back to a new prompt, while break
            // in the Line case falls through to Execute().
            continue;
        case Input::Status::TooLong:
            terminal_.Write(LineTooLong());
            continue;
        case Input::Status::EndOfInput:
            terminal_.Write("# Bye.\n");
            terminal_.HangUp();
            return;
        case Input::Status::Line:
            break;
        }
        switch (Execute(input.text)) {
        case Outcome::Continue:
            break;
        case Outcome::Quit:
            terminal_.Write("# Bye.\n");
            terminal_.HangUp();
            return;
        case Outcome::Closed:
            return;
        }
    }
}

// Accepts any unambiguous abbreviation, in any case: "f" runs find, while "se" fits both servers
// and set and is refused. Disabled and wrong-mode rows take part too, so "do" is ambiguous between
// domains and done.
Interpreter::Outcome Interpreter::Execute(std::string_view line) {
    const std::string_view text = Trim(line);
    // Besides skipping comments, this makes sure the word below is not empty; an empty word would
    // count as a prefix of every command.
    if (text.empty() || text.front() == '#')
        return Outcome::Continue;
    const auto [word, arguments] = SplitFirst(text);
    const Command* chosen = nullptr;
    int prefixMatches = 0;
    for (const Command& c : commands()) {
        // A full name settles the choice at once and resets the count, whatever prefixes came
        // before it. The prefix test below takes only strictly shorter words, so it would not find
        // a full name.
        if (SameText(c.name, word)) {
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
        terminal_.Write("# Non-unique command prefix.\n");
        return Outcome::Continue;
    }
    if (!chosen) {
        terminal_.Write("# Unrecognized command `" + std::string(text) +
                        "' in interactive mode.\n");
        return Outcome::Continue;
    }
    switch (chosen->mode) {
    case Mode::Disabled:
        terminal_.Write("# Sorry, this command has been disabled by the administrator.\n");
        return Outcome::Continue;
    case Mode::HelpOnly:
    case Mode::EmailOnly:
        terminal_.Write("# Wrong mode, `interactive', for the `" + std::string(chosen->name) +
                        "' command.\n");
        return Outcome::Continue;
    case Mode::Interactive:
        break;
    }
    Outcome outcome = Outcome::Continue;
    const std::string_view args = arguments; // a structured binding is no lambda's capture
    // This outer guard covers handlers that read the index without a guard of their own, such as
    // List(). Find() has an inner one because it must clean up before it reports the failure.
    if (!ReadMappingGuarded([&] { outcome = chosen->run(*this, chosen->name, args); }))
        return IndexCutShort();
    // A handler may return Continue although the client left while it was writing; this turns that
    // into Closed. Quit is passed on unchanged.
    return terminal_.closed() && outcome == Outcome::Continue ? Outcome::Closed : outcome;
}

// Shared by Execute() and Find(). The session cannot go on with this index, so it hangs up, and
// the returned Closed makes Run() stop without a further message.
Interpreter::Outcome Interpreter::IndexCutShort() {
    terminal_.Write("\n# The index changed under this session (its file was rewritten in place); "
                    "please connect again.\n");
    terminal_.HangUp();
    return Outcome::Closed;
}

// Serves both find and prog; the name only matters for the message. Every word is a pattern of its
// own, searched in turn with the same query settings. From BeginAnswer() on, every return must
// pass EndAnswer().
Interpreter::Outcome Interpreter::Find(std::string_view name, std::string_view arguments) {
    const std::vector<std::string> patterns = SplitWords(arguments);
    if (patterns.empty()) {
        terminal_.Write("# `" + std::string(name) + "' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string method = variables_.Value("search");
    Query query = QueryFrom(variables_, method);
    const AnswerLayout layout{
        SortOrderNamed(variables_.Value("sortby")).value_or(SortOrder{}),
        OutputFormatNamed(variables_.Value("output_format")).value_or(OutputFormat::Verbose),
        patterns.size() > 1};
    const bool status = variables_.IsSet("status");

    terminal_.BeginAnswer();
    std::string head =
        SearchTypeLine(method, variables_.Value("match_domain"), variables_.Value("match_path"));
    // Counts the screen lines the heading uses, so that the first page leaves room for them: one
    // for the search type line and three more for the queue status.
    int lines = 1;
    const int position = ++runningSearches;
    if (status) {
        head += QueueStatus(position);
        lines += 3;
    }
    terminal_.Write(head);
    // The heading has to reach the client before the search starts, or a long search would look
    // like silence.
    terminal_.Flush();
    std::vector<std::string> answers;
    SearchEnd end = SearchEnd::Complete;
    // The searches and their answers are where a session reads the index.
    const bool read = ReadMappingGuarded([&] {
        for (const std::string& pattern : patterns) {
            query.pattern = pattern;
            // The time limit is given to each search anew, so with several patterns it bounds each
            // one and not the whole command. After a TimeLimit the loop goes on to the next
            // pattern.
            BoundedSearch bounded = SearchBounded(index_, query, site_.searchTimeLimit, terminal_);
            end = bounded.end;
            // In these two cases nothing more can be shown, so the answer is dropped. An
            // interrupted search differs: its matches so far are kept below, and only the
            // remaining patterns are skipped.
            if (end == SearchEnd::CallerGone || end == SearchEnd::IndexCutShort)
                break;
            answers.push_back(PatternAnswer(index_, site_, pattern, bounded, layout));
            if (end == SearchEnd::Interrupted)
                break;
        }
    });
    // Stands directly after the guard and before every return, so a search that was cut short also
    // gives back its place. A return placed above it would leave the queue position too high for
    // all sessions.
    --runningSearches;
    if (!read || end == SearchEnd::IndexCutShort) {
        terminal_.EndAnswer();
        return IndexCutShort();
    }
    if (end == SearchEnd::CallerGone) {
        terminal_.EndAnswer();
        return Outcome::Closed;
    }
    // Ends the "working... " line that QueueStatus() left open, so that the answer starts on a
    // fresh line.
    if (status)
        terminal_.Write("\\\n");
    std::string body;
    for (const std::string& a : answers)
        body += a;
    Page(body, lines);
    terminal_.EndAnswer();
    return terminal_.closed() ? Outcome::Closed : Outcome::Continue;
}

// Waits for one key, without Enter, and returns what the pager should do. With end set, only q or
// a failed read leaves the loop; otherwise an unknown key just shows the prompt again.
Interpreter::PagerKey Interpreter::WaitAtPager(std::string_view prompt, bool end) {
    for (;;) {
        terminal_.Write(prompt);
        terminal_.Flush();
        const Input key = terminal_.ReadKey(IdleLimit());
        // Erase the prompt with backspaces, as on a terminal without cursor addressing.
        const std::string back(prompt.size(), '\b');
        // Goes back over the prompt, blanks it and goes back again, so the next text starts in the
        // same column: for ":" this sends backspace, space, backspace.
        terminal_.Write(back + std::string(prompt.size(), ' ') + back);
        // A timeout, an interrupt or a closed connection only stops the paging here; the next
        // prompt's own read deals with an idle client.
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

// linesUsed is what the caller has already put on this screen. Returns false only when the reader
// stopped before the end. Text that fits on the screen is written without any prompt.
bool Interpreter::Page(const std::string& text, int linesUsed) {
    if (!variables_.IsSet("pager")) {
        terminal_.Write(text);
        return true;
    }
    // Like less: a screen less one line, then the prompt; at the end "(END)" until q.
    const int screen = ScreenRows() - 1;
    const std::vector<std::string> lines = SplitLines(text);
    int shown = linesUsed;
    bool paged = false;
    for (const std::string& line : lines) {
        if (shown >= screen) {
            paged = true;
            switch (WaitAtPager(":", false)) {
            case PagerKey::Stop:
                return false;
            case PagerKey::Line:
                // One below the limit, so exactly one more line is written before the prompt
                // returns.
                shown = screen - 1;
                break;
            case PagerKey::Screen:
                shown = 0;
                break;
            }
        }
        terminal_.Write(line);
        ++shown;
    }
    if (paged)
        WaitAtPager("(END)", true);
    return true;
}

// Runs its own prompt loop inside the command. The path holds the topics from the root down to the
// current level and is never empty, which path.back() depends on.
Interpreter::Outcome Interpreter::Help(std::string_view arguments) {
    std::vector<const HelpTopic*> path = {&HelpRoot()};
    // Looks a topic up below the current level; prints it and goes down into it when it has
    // subtopics of its own.
    auto showTopic = [&](std::string_view words) {
        // Works on a copy, so a word that is not found halfway leaves the reader at the level
        // where they were.
        std::vector<const HelpTopic*> at = path;
        for (const std::string& word : SplitWords(words)) {
            const HelpTopic* next = nullptr;
            for (const HelpTopic& t : at.back()->subtopics)
                if (SameText(t.name, word))
                    next = &t;
            if (!next) {
                terminal_.Write("# Can't find help on `" + std::string(Trim(words)) + "'.\n");
                return;
            }
            at.push_back(next);
        }
        Page(std::string(at.back()->text));
        // Help stays at the deepest topic that has subtopics of its own.
        while (at.size() > 1 && at.back()->subtopics.empty())
            at.pop_back();
        path = at;
    };
    if (Trim(arguments).empty())
        Page(std::string(HelpRoot().text));
    else
        showTopic(arguments);
    while (!terminal_.closed()) {
        terminal_.Write(HelpPrompt(path));
        terminal_.Flush();
        const Input input = terminal_.ReadLine(InputKind::Help, IdleLimit());
        if (input.status == Input::Status::Closed)
            return Outcome::Closed;
        if (input.status == Input::Status::TimedOut) {
            terminal_.Write("\n# auto-logout\n");
            terminal_.HangUp();
            return Outcome::Closed;
        }
        if (input.status == Input::Status::TooLong) {
            terminal_.Write(LineTooLong());
            continue;
        }
        // An interrupt or end of input leaves help but not the session, just as an empty line or
        // "done" does.
        if (input.status != Input::Status::Line)
            return Outcome::Continue;
        const std::string_view text = Trim(input.text);
        if (text.empty() || SameText(text, "done"))
            return Outcome::Continue;
        if (text == ".") {
            // At the root "." changes nothing, which keeps the path from becoming empty.
            if (path.size() > 1)
                path.pop_back();
            continue;
        }
        if (text == "?") {
            Page(SubtopicTable(*path.back()));
            continue;
        }
        showTopic(text);
    }
    return Outcome::Closed;
}

// The whole argument, inner blanks included, is one regular expression matched against host names;
// without an argument all hosts are listed.
Interpreter::Outcome Interpreter::List(std::string_view arguments) {
    const std::string pattern(Trim(arguments));
    regex_t re;
    bool filter = false;
    if (!pattern.empty()) {
        // Without REG_EXTENDED this is a POSIX basic expression, in which a plain "+" or "|"
        // stands for itself. REG_NOSUB fits the regexec() call below, which asks only whether
        // there is a match.
        const int rc = regcomp(&re, pattern.c_str(), REG_ICASE | REG_NOSUB);
        if (rc != 0) {
            char message[256];
            regerror(rc, &re, message, sizeof message);
            regfree(&re);
            terminal_.Write(BadRegex(pattern, message));
            return Outcome::Continue;
        }
        filter = true;
    }
    std::string out;
    for (uint32_t h = 0; h < index_.HostCount(); ++h) {
        const Host host = index_.host(h);
        const std::string name(host.name);
        if (filter && regexec(&re, name.c_str(), 0, nullptr, 0) != 0)
            continue;
        char line[512];
        // The columns add up to 40 + 1 + 15 + 5 + 17 = 78 characters, which fits an 80-column
        // screen as long as no field is wider than its column.
        std::snprintf(line, sizeof line, "%-40s %15s     %17s\n", name.c_str(),
                      std::string(host.address).c_str(), ArchieTime(host.updated).c_str());
        out += line;
    }
    // The expression is compiled only when a pattern was given, so it may be freed only then.
    if (filter)
        regfree(&re);
    if (out.empty())
        out = "# No sites matched `" + pattern + "'.\n";
    Page(out);
    return Outcome::Continue;
}

Interpreter::Outcome Interpreter::Term(std::string_view arguments) {
    const std::vector<std::string> words = SplitWords(arguments);
    if (words.empty()) {
        terminal_.Write("# `term' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string type = LowerCase(words[0]);
    if (!KnownTerminal(type)) {
        terminal_.Write("# Terminal type `" + words[0] + "' is unknown to this system.\n");
        return Outcome::Continue;
    }
    const auto current = SplitWords(variables_.Value("term"));
    // A size that is not typed is taken from the present setting: with "vt100 40 132" in force,
    // "term xterm 50" gives "xterm 50 132". The fallback serves only when the variable lacks that
    // word.
    auto numberAt = [&](size_t i, int fallback) {
        if (words.size() > i)
            return std::atoi(words[i].c_str());
        return current.size() > i ? std::atoi(current[i].c_str()) : fallback;
    };
    SetTerminal(type, numberAt(1, 24), numberAt(2, 80));
    return Outcome::Continue;
}

Interpreter::Outcome Interpreter::Stty(std::string_view arguments) {
    const std::vector<std::string> words = SplitWords(arguments);
    if (words.size() < 2 || !SameText(words[0], "erase")) {
        terminal_.Write("# `stty' requires at least one argument.\n");
        return Outcome::Continue;
    }
    const std::string& c = words[1];
    // "^?" needs its own case, since masking "?" as below would give 0x1f and not delete. For the
    // other carets the low five bits are the control character: "^H" is 0x48 & 0x1f = 0x08,
    // backspace, and "^h" gives the same.
    if (c == "^?")
        terminal_.SetEraseCharacter(0x7f);
    else if (c.size() == 2 && c[0] == '^')
        terminal_.SetEraseCharacter(static_cast<char>(c[1] & 0x1f));
    else if (c.size() == 1)
        terminal_.SetEraseCharacter(c[0]);
    return Outcome::Continue;
}

// Returns true only when the client may go on. On false the client has left or has been hung up
// on, so the caller need only return.
bool RunLogin(Terminal& terminal, const SiteSettings& site) {
    int attempts = 0;
    int emptyNames = 0;
    bool first = true;
    // One limit for the whole dialogue, so that slow answers and empty names cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + site.loginTimeout;
    auto left = [&] {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Never less than a millisecond, so a read begun after the deadline still gets a positive
        // limit and ends through the usual timeout path.
        return std::max(rest, std::chrono::milliseconds(1));
    };
    auto timedOut = [&] {
        terminal.Write("\nLogin timed out after " +
                       std::to_string(site.loginTimeout.count() / 1000) + " seconds.\n");
        terminal.HangUp();
        return false;
    };
    // Names and empty answers are counted apart, so a few stray Enter presses use up no attempt.
    // Together the limits allow at most 12 login prompts: for example 9 empty answers and 3 names.
    while (attempts < 3 && emptyNames < 10) {
        std::string block = first ? site.banner : std::string();
        first = false;
        if (site.lastLogin == LastLoginLine::WithLoginPrompt)
            block += site.lastLoginText;
        block += "login: ";
        terminal.Write(block);
        terminal.Flush();
        const Input user = terminal.ReadLine(InputKind::Login, left());
        if (user.status == Input::Status::Closed)
            return false;
        if (user.status == Input::Status::TimedOut)
            return timedOut();
        // Interrupted and overlong lines land here as well and count as empty names, so they too
        // are bounded.
        if (user.status != Input::Status::Line || user.text.empty()) {
            ++emptyNames;
            continue;
        }
        ++attempts;
        // The name must match exactly, case included. The setting that refuses logins turns this
        // name away like any other.
        bool accepted = user.text == "archie" && !site.faults.refuseLogin;
        // Like login(1): a name that is refused is asked for a password all the same.
        if (!accepted || site.askPassword) {
            terminal.Write("Password: ");
            terminal.Flush();
            const Input password = terminal.ReadLine(InputKind::Password, left());
            if (password.status == Input::Status::Closed)
                return false;
            if (password.status == Input::Status::TimedOut)
                return timedOut();
            if (password.status != Input::Status::Line) {
                terminal.HangUp();
                return false;
            }
            // Where a password is asked for, the accepted name passes only with an empty one; any
            // text typed here refuses the attempt.
            if (!password.text.empty())
                accepted = false;
        }
        if (accepted)
            return true;
        terminal.Write("\nLogin incorrect\n");
    }
    terminal.HangUp();
    return false;
}

// The order is what the client sees: login, last-login line, message of the day, then the
// interpreter's greeting. The prompt gap is set first so that it is in force for the login prompts
// too.
void RunSession(Terminal& terminal, const FileIndex& index, const SiteSettings& site) {
    terminal.SetPromptGap(site.promptGap);
    if (site.login && !RunLogin(terminal, site))
        return;
    if (site.lastLogin == LastLoginLine::AfterLogin)
        terminal.Write(site.lastLoginText);
    terminal.Write(site.motd);
    Interpreter interpreter(index, site, terminal);
    interpreter.Run();
}

} // namespace trovanda::archie
