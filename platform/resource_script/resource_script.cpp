// Reading a resource script: a preprocessor for #include and #define, a tokenizer that keeps
// file and line for every token, and a parser for the statements the header lists.
#include "resource_script.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace trovanda::resources {

namespace {

#define NAMED(value)                                                                               \
    { #value, static_cast < uint32_t>(value) }
struct NamedValue {
    const char* name;
    uint32_t value;
};
// The Win32 names a script may use without defining them (what <windows.h> gives windres).
const NamedValue kBuiltInNames[] = {
    NAMED(WS_OVERLAPPED),
    NAMED(WS_POPUP),
    NAMED(WS_CHILD),
    NAMED(WS_MINIMIZE),
    NAMED(WS_VISIBLE),
    NAMED(WS_DISABLED),
    NAMED(WS_CLIPSIBLINGS),
    NAMED(WS_CLIPCHILDREN),
    NAMED(WS_MAXIMIZE),
    NAMED(WS_CAPTION),
    NAMED(WS_BORDER),
    NAMED(WS_DLGFRAME),
    NAMED(WS_VSCROLL),
    NAMED(WS_HSCROLL),
    NAMED(WS_SYSMENU),
    NAMED(WS_THICKFRAME),
    NAMED(WS_SIZEBOX),
    NAMED(WS_GROUP),
    NAMED(WS_TABSTOP),
    NAMED(WS_MINIMIZEBOX),
    NAMED(WS_MAXIMIZEBOX),
    NAMED(WS_OVERLAPPEDWINDOW),
    NAMED(WS_POPUPWINDOW),
    NAMED(WS_CHILDWINDOW),
    NAMED(WS_EX_DLGMODALFRAME),
    NAMED(WS_EX_NOPARENTNOTIFY),
    NAMED(WS_EX_TOPMOST),
    NAMED(WS_EX_TRANSPARENT),
    NAMED(WS_EX_TOOLWINDOW),
    NAMED(WS_EX_WINDOWEDGE),
    NAMED(WS_EX_CLIENTEDGE),
    NAMED(WS_EX_CONTROLPARENT),
    NAMED(WS_EX_STATICEDGE),
    NAMED(WS_EX_APPWINDOW),
    NAMED(DS_ABSALIGN),
    NAMED(DS_SYSMODAL),
    NAMED(DS_3DLOOK),
    NAMED(DS_FIXEDSYS),
    NAMED(DS_NOFAILCREATE),
    NAMED(DS_LOCALEDIT),
    NAMED(DS_SETFONT),
    NAMED(DS_MODALFRAME),
    NAMED(DS_NOIDLEMSG),
    NAMED(DS_SETFOREGROUND),
    NAMED(DS_CONTROL),
    NAMED(DS_CENTER),
    NAMED(DS_CENTERMOUSE),
    NAMED(DS_CONTEXTHELP),
    NAMED(DS_SHELLFONT),
    NAMED(SS_LEFT),
    NAMED(SS_CENTER),
    NAMED(SS_RIGHT),
    NAMED(SS_ICON),
    NAMED(SS_BLACKRECT),
    NAMED(SS_GRAYRECT),
    NAMED(SS_WHITERECT),
    NAMED(SS_BLACKFRAME),
    NAMED(SS_GRAYFRAME),
    NAMED(SS_WHITEFRAME),
    NAMED(SS_SIMPLE),
    NAMED(SS_LEFTNOWORDWRAP),
    NAMED(SS_NOPREFIX),
    NAMED(SS_NOTIFY),
    NAMED(SS_CENTERIMAGE),
    NAMED(SS_SUNKEN),
    NAMED(ES_LEFT),
    NAMED(ES_CENTER),
    NAMED(ES_RIGHT),
    NAMED(ES_MULTILINE),
    NAMED(ES_UPPERCASE),
    NAMED(ES_LOWERCASE),
    NAMED(ES_PASSWORD),
    NAMED(ES_AUTOVSCROLL),
    NAMED(ES_AUTOHSCROLL),
    NAMED(ES_NOHIDESEL),
    NAMED(ES_OEMCONVERT),
    NAMED(ES_READONLY),
    NAMED(ES_WANTRETURN),
    NAMED(ES_NUMBER),
    NAMED(BS_PUSHBUTTON),
    NAMED(BS_DEFPUSHBUTTON),
    NAMED(BS_CHECKBOX),
    NAMED(BS_AUTOCHECKBOX),
    NAMED(BS_RADIOBUTTON),
    NAMED(BS_3STATE),
    NAMED(BS_AUTO3STATE),
    NAMED(BS_GROUPBOX),
    NAMED(BS_USERBUTTON),
    NAMED(BS_AUTORADIOBUTTON),
    NAMED(BS_OWNERDRAW),
    NAMED(BS_LEFTTEXT),
    NAMED(BS_RIGHTBUTTON),
    NAMED(BS_TEXT),
    NAMED(BS_ICON),
    NAMED(BS_BITMAP),
    NAMED(BS_LEFT),
    NAMED(BS_RIGHT),
    NAMED(BS_CENTER),
    NAMED(BS_TOP),
    NAMED(BS_BOTTOM),
    NAMED(BS_VCENTER),
    NAMED(BS_PUSHLIKE),
    NAMED(BS_MULTILINE),
    NAMED(BS_NOTIFY),
    NAMED(BS_FLAT),
    NAMED(LBS_NOTIFY),
    NAMED(LBS_SORT),
    NAMED(LBS_NOREDRAW),
    NAMED(LBS_MULTIPLESEL),
    NAMED(LBS_OWNERDRAWFIXED),
    NAMED(LBS_OWNERDRAWVARIABLE),
    NAMED(LBS_HASSTRINGS),
    NAMED(LBS_USETABSTOPS),
    NAMED(LBS_NOINTEGRALHEIGHT),
    NAMED(LBS_MULTICOLUMN),
    NAMED(LBS_WANTKEYBOARDINPUT),
    NAMED(LBS_EXTENDEDSEL),
    NAMED(LBS_DISABLENOSCROLL),
    NAMED(LBS_NODATA),
    NAMED(LBS_NOSEL),
    NAMED(LBS_STANDARD),
    NAMED(CBS_SIMPLE),
    NAMED(CBS_DROPDOWN),
    NAMED(CBS_DROPDOWNLIST),
    NAMED(CBS_OWNERDRAWFIXED),
    NAMED(CBS_OWNERDRAWVARIABLE),
    NAMED(CBS_AUTOHSCROLL),
    NAMED(CBS_OEMCONVERT),
    NAMED(CBS_SORT),
    NAMED(CBS_HASSTRINGS),
    NAMED(CBS_NOINTEGRALHEIGHT),
    NAMED(CBS_DISABLENOSCROLL),
    NAMED(CBS_UPPERCASE),
    NAMED(CBS_LOWERCASE),
    NAMED(IDOK),
    NAMED(IDCANCEL),
    NAMED(IDABORT),
    NAMED(IDRETRY),
    NAMED(IDIGNORE),
    NAMED(IDYES),
    NAMED(IDNO),
};
#undef NAMED

// The short control forms: their class, whether a text comes first, the style that is always
// there and the one that only applies when the line gives no style (windres's behaviour).
struct ControlForm {
    const char* keyword;
    const char* className;
    bool hasText;
    uint32_t alwaysStyle;
    uint32_t defaultStyle;
};
const ControlForm kControlForms[] = {
    {"LTEXT", "STATIC", true, SS_LEFT, WS_GROUP},
    {"RTEXT", "STATIC", true, SS_RIGHT, WS_GROUP},
    {"CTEXT", "STATIC", true, SS_CENTER, WS_GROUP},
    {"EDITTEXT", "EDIT", false, ES_LEFT | WS_BORDER | WS_TABSTOP, 0},
    {"PUSHBUTTON", "BUTTON", true, BS_PUSHBUTTON | WS_TABSTOP, 0},
    {"DEFPUSHBUTTON", "BUTTON", true, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {"AUTORADIOBUTTON", "BUTTON", true, BS_AUTORADIOBUTTON, WS_TABSTOP},
    {"AUTOCHECKBOX", "BUTTON", true, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
    {"GROUPBOX", "BUTTON", true, BS_GROUPBOX, 0},
    {"LISTBOX", "LISTBOX", false, LBS_NOTIFY | WS_BORDER, 0},
    {"COMBOBOX", "COMBOBOX", false, 0, CBS_SIMPLE | WS_TABSTOP},
};

const char* const kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE", "PURE",   "PRELOAD",  "LOADONCALL",
                                      "FIXED",       "IMPURE",   "SHARED", "NONSHARED"};

enum class TokenKind { Word, Number, String, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // a word, a string's value, or the symbol
    int64_t number = 0;
    int file = 0; // index into the reader's file names
    int line = 0;
};

bool Equals(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!name.empty() && name[0] == '/')
        return name;
    return directory + "/" + name;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

class Reader {
  public:
    Reader(ResourceScript& script, std::string& error, const std::vector<std::string>& includeDirs)
        : script_(script), error_(error), includeDirs_(includeDirs) {}

    bool Run(const std::string& text, const std::string& fileName, const std::string& directory) {
        if (!Tokenize(text, fileName, directory, tokens_, false))
            return false;
        Token end;
        end.kind = TokenKind::End;
        end.file = tokens_.empty() ? 0 : tokens_.back().file;
        end.line = tokens_.empty() ? 1 : tokens_.back().line;
        tokens_.push_back(end);
        if (!ExpandDefines())
            return false;
        while (Peek().kind != TokenKind::End)
            if (!ReadResource())
                return false;
        return true;
    }

  private:
    // ---- Preprocessing and tokens ----

    bool Fail(int file, int line, const std::string& message) {
        error_ = files_[file] + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    bool Fail(const Token& at, const std::string& message) {
        return Fail(at.file, at.line, message);
    }

    static std::string Describe(const Token& token) {
        switch (token.kind) {
        case TokenKind::Word:
            return "'" + token.text + "'";
        case TokenKind::Number:
            return "the number " + std::to_string(token.number);
        case TokenKind::String:
            return "a string";
        case TokenKind::Symbol:
            return "'" + token.text + "'";
        case TokenKind::End:
            break;
        }
        return "the end of the script";
    }

    bool Expected(const std::string& what) {
        return Fail(Peek(), "expected " + what + ", found " + Describe(Peek()));
    }

    // Where the tokenizer stands in one file.
    struct Scan {
        const std::string& text;
        int file;
        size_t i = 0;
        int line = 1;
        bool lineStart = true; // only blanks and comments so far on this line
    };

    // Tokens of one file. A header (headerOnly) may hold only preprocessor lines and comments.
    bool Tokenize(const std::string& text, const std::string& fileName,
                  const std::string& directory, std::vector<Token>& out, bool headerOnly) {
        if (files_.size() > 64)
            return Fail(0, 1, "too many nested #include files");
        Scan scan{text, static_cast<int>(files_.size())};
        files_.push_back(fileName);
        while (scan.i < text.size()) {
            bool skipped = false;
            if (!SkipBlankOrComment(scan, skipped))
                return false;
            if (skipped)
                continue;
            if (text[scan.i] == '#' && scan.lineStart) {
                if (!ReadDirectiveLine(scan, directory))
                    return false;
                continue;
            }
            scan.lineStart = false;
            if (headerOnly)
                return Fail(scan.file, scan.line,
                            "expected only #define lines in an included file");
            Token token;
            if (!ReadToken(scan, token))
                return false;
            out.push_back(token);
        }
        return true;
    }

    // A blank, a line end or a comment at scan.i; skipped tells whether there was one.
    bool SkipBlankOrComment(Scan& scan, bool& skipped) {
        const std::string& text = scan.text;
        char c = text[scan.i];
        skipped = true;
        if (c == '\n') {
            ++scan.line;
            scan.lineStart = true;
            ++scan.i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
            ++scan.i;
        } else if (c == '/' && scan.i + 1 < text.size() && text[scan.i + 1] == '/') {
            while (scan.i < text.size() && text[scan.i] != '\n')
                ++scan.i;
        } else if (c == '/' && scan.i + 1 < text.size() && text[scan.i + 1] == '*') {
            size_t close = text.find("*/", scan.i + 2);
            if (close == std::string::npos)
                return Fail(scan.file, scan.line, "expected the end of a /* comment");
            for (size_t k = scan.i; k < close; ++k)
                if (text[k] == '\n')
                    ++scan.line;
            scan.i = close + 2;
        } else {
            skipped = false;
        }
        return true;
    }

    // A preprocessor line, up to (not including) its line end.
    bool ReadDirectiveLine(Scan& scan, const std::string& directory) {
        size_t end = scan.text.find('\n', scan.i);
        std::string directive =
            scan.text.substr(scan.i, end == std::string::npos ? std::string::npos : end - scan.i);
        if (!Directive(directive, scan.file, scan.line, directory))
            return false;
        scan.i = end == std::string::npos ? scan.text.size() : end;
        return true;
    }

    // A word, a number, a string or a symbol.
    bool ReadToken(Scan& scan, Token& token) {
        const std::string& text = scan.text;
        char c = text[scan.i];
        token.file = scan.file;
        token.line = scan.line;
        size_t start = scan.i;
        if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (scan.i < text.size() &&
                   (isalnum(static_cast<unsigned char>(text[scan.i])) || text[scan.i] == '_'))
                ++scan.i;
            token.kind = TokenKind::Word;
            token.text = text.substr(start, scan.i - start);
        } else if (isdigit(static_cast<unsigned char>(c))) {
            while (scan.i < text.size() && isalnum(static_cast<unsigned char>(text[scan.i])))
                ++scan.i;
            token.kind = TokenKind::Number;
            token.text = text.substr(start, scan.i - start);
            if (!ParseNumber(token.text, token.number))
                return Fail(scan.file, scan.line, "expected a number, found '" + token.text + "'");
        } else if (c == '"') {
            token.kind = TokenKind::String;
            ++scan.i;
            return ReadString(text, scan.i, scan.line, scan.file, token.text);
        } else if (strchr(",|{}()-+~", c)) {
            token.kind = TokenKind::Symbol;
            token.text = std::string(1, c);
            ++scan.i;
        } else {
            return Fail(scan.file, scan.line, std::string("unexpected character '") + c + "'");
        }
        return true;
    }

    static bool ParseNumber(const std::string& text, int64_t& value) {
        size_t end = text.size();
        while (end > 0 && (text[end - 1] == 'L' || text[end - 1] == 'l' || text[end - 1] == 'U' ||
                           text[end - 1] == 'u'))
            --end;
        std::string digits = text.substr(0, end);
        int base = 10;
        size_t start = 0;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            start = 2;
        }
        if (start >= digits.size())
            return false;
        uint64_t result = 0;
        for (size_t k = start; k < digits.size(); ++k) {
            int digit = DigitValue(digits[k]);
            if (digit < 0 || digit >= base)
                return false;
            result = result * base + digit;
            if (result > 0xFFFFFFFFu)
                return false;
        }
        value = static_cast<int64_t>(result);
        return true;
    }

    // A string after its opening quote; "" inside is one quote.
    bool ReadString(const std::string& text, size_t& i, int& line, int file, std::string& out) {
        for (;;) {
            if (i >= text.size() || text[i] == '\n')
                return Fail(file, line, "expected the closing '\"' of a string");
            char c = text[i++];
            if (c == '"') {
                if (i < text.size() && text[i] == '"') {
                    out += '"';
                    ++i;
                    continue;
                }
                return true;
            }
            if (c != '\\')
                out += c;
            else if (!ReadEscape(text, i, line, file, out))
                return false;
        }
    }

    // One escape after its backslash: a letter, \x and up to two hex digits, or up to three octal
    // digits.
    bool ReadEscape(const std::string& text, size_t& i, int line, int file, std::string& out) {
        if (i >= text.size())
            return Fail(file, line, "expected a character after '\\'");
        char e = text[i++];
        if (char simple = SimpleEscape(e)) {
            out += simple;
            return true;
        }
        int value = 0;
        if (e == 'x') {
            if (ReadDigits(text, i, 16, 2, value) == 0)
                return Fail(file, line, "expected hex digits after '\\x'");
            out += static_cast<char>(value);
            return true;
        }
        if (e >= '0' && e <= '7') {
            --i; // the first digit is the escape's own
            ReadDigits(text, i, 8, 3, value);
            out += static_cast<char>(value);
            return true;
        }
        return Fail(file, line, std::string("expected a known escape, found '\\") + e + "'");
    }

    // What a one-letter escape stands for; 0 when e is not one.
    static char SimpleEscape(char e) {
        switch (e) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'a':
            return '\b'; // what windres makes of it
        case '\\':
            return '\\';
        case '"':
            return '"';
        default:
            return 0;
        }
    }

    // Up to most digits of base (8 or 16) from i into value; how many there were.
    static int ReadDigits(const std::string& text, size_t& i, int base, int most, int& value) {
        int count = 0;
        value = 0;
        while (count < most && i < text.size()) {
            int digit = DigitValue(text[i]);
            if (digit < 0 || digit >= base)
                break;
            value = value * base + digit;
            ++i;
            ++count;
        }
        return count;
    }

    static int DigitValue(char c) {
        auto d = static_cast<unsigned char>(tolower(static_cast<unsigned char>(c)));
        if (d >= '0' && d <= '9')
            return d - '0';
        if (d >= 'a' && d <= 'f')
            return d - 'a' + 10;
        return -1;
    }

    bool Directive(const std::string& directive, int file, int line, const std::string& directory) {
        std::istringstream words(directive.substr(1));
        std::string name;
        words >> name;
        if (name == "pragma")
            return true;
        if (name == "include") {
            std::string target;
            words >> std::ws;
            std::getline(words, target);
            while (!target.empty() && (target.back() == '\r' || target.back() == ' '))
                target.pop_back();
            if (target.size() >= 2 && target.front() == '<' && target.back() == '>')
                return true; // the system headers' names are built in
            if (target.size() < 2 || target.front() != '"' || target.back() != '"')
                return Fail(file, line, "expected #include \"file\" or #include <file>");
            std::string name = target.substr(1, target.size() - 2);
            std::string path = JoinPath(directory, name);
            std::string text;
            bool found = ReadFile(path, text);
            for (size_t i = 0; !found && i < includeDirs_.size(); ++i) {
                path = JoinPath(includeDirs_[i], name);
                found = ReadFile(path, text);
            }
            if (!found)
                return Fail(file, line, "cannot read the included file " + JoinPath(directory, name));
            script_.inputs.push_back(path);
            std::vector<Token> none;
            return Tokenize(text, path, DirectoryOf(path), none, true);
        }
        if (name == "define") {
            std::string macro;
            words >> macro;
            if (macro.empty() ||
                !(isalpha(static_cast<unsigned char>(macro[0])) || macro[0] == '_') ||
                macro.find('(') != std::string::npos)
                return Fail(file, line, "expected #define NAME value");
            std::string rest;
            std::getline(words, rest);
            std::vector<Token> value;
            size_t before = files_.size();
            // The value is tokenized as a line of its own file-less text, then given this line.
            if (!Tokenize(rest, files_[file], directory, value, false))
                return false;
            files_.resize(before);
            for (Token& token : value) {
                token.file = file;
                token.line = line;
            }
            defines_[macro] = value;
            return true;
        }
        return Fail(file, line, "expected #include, #define or #pragma, found #" + name);
    }

    bool ExpandDefines() {
        std::vector<Token> expanded;
        for (const Token& token : tokens_)
            if (!Expand(token, expanded, 0))
                return false;
        tokens_.swap(expanded);
        return true;
    }

    bool Expand(const Token& token, std::vector<Token>& out, int depth) {
        if (token.kind == TokenKind::Word) {
            auto found = defines_.find(token.text);
            if (found != defines_.end()) {
                if (depth > 16)
                    return Fail(token, "expected a #define that does not name itself");
                for (Token inner : found->second) {
                    inner.file = token.file;
                    inner.line = token.line;
                    if (!Expand(inner, out, depth + 1))
                        return false;
                }
                return true;
            }
        }
        out.push_back(token);
        return true;
    }

    // ---- Parsing ----

    const Token& Peek() const { return tokens_[position_]; }
    const Token& Next() {
        const Token& token = tokens_[position_];
        if (token.kind != TokenKind::End)
            ++position_;
        return token;
    }
    bool PeekSymbol(const char* symbol) const {
        return Peek().kind == TokenKind::Symbol && Peek().text == symbol;
    }
    bool PeekWord(const char* word) const {
        return Peek().kind == TokenKind::Word && Equals(Peek().text, word);
    }
    bool Symbol(const char* symbol, const char* what) {
        if (!PeekSymbol(symbol))
            return Expected(what);
        Next();
        return true;
    }
    bool Comma() { return Symbol(",", "','"); }

    static const NamedValue* BuiltIn(const std::string& word) {
        for (const NamedValue& entry : kBuiltInNames)
            if (word == entry.name)
                return &entry;
        return nullptr;
    }

    // value := number | built-in name | ( expression ) | - value | ~ value
    bool Value(int64_t& value, const char* what) {
        const Token& token = Peek();
        if (token.kind == TokenKind::Number) {
            value = Next().number;
            return true;
        }
        if (token.kind == TokenKind::Word) {
            if (const NamedValue* named = BuiltIn(token.text)) {
                Next();
                value = named->value;
                return true;
            }
            return Fail(token, std::string("expected ") + what + ", found the unknown name '" +
                                   token.text + "'");
        }
        if (PeekSymbol("-") || PeekSymbol("~")) {
            bool negate = Next().text == "-";
            int64_t inner;
            if (!Value(inner, what))
                return false;
            value = negate ? -inner : static_cast<int64_t>(~static_cast<uint32_t>(inner));
            return true;
        }
        if (PeekSymbol("(")) {
            Next();
            uint32_t notMask = 0;
            if (!Expression(value, notMask, what, false) || !Symbol(")", "')'"))
                return false;
            return true;
        }
        return Expected(what);
    }

    // expression := term { (| or + or -) term }, term := [NOT] value. NOT terms (allowed only
    // where styles are read) are gathered in notMask and cleared by the caller after its base.
    bool Expression(int64_t& value, uint32_t& notMask, const char* what, bool allowNot) {
        value = 0;
        char op = '|';
        for (bool first = true;; first = false) {
            bool isNot = false;
            if (PeekWord("NOT")) {
                if (!allowNot)
                    return Fail(Peek(), std::string("expected ") + what + ", found 'NOT'");
                Next();
                isNot = true;
            }
            int64_t term;
            if (!Value(term, what))
                return false;
            if (isNot)
                notMask |= static_cast<uint32_t>(term);
            else if (first || op == '|')
                value = first ? term
                              : static_cast<int64_t>(static_cast<uint32_t>(value) |
                                                     static_cast<uint32_t>(term));
            else if (op == '+')
                value += term;
            else
                value -= term;
            if (PeekSymbol("|") || PeekSymbol("+") || PeekSymbol("-"))
                op = Next().text[0];
            else
                return true;
        }
    }

    bool Number(int& out, const char* what) {
        int64_t value;
        uint32_t none = 0;
        if (!Expression(value, none, what, false))
            return false;
        out = static_cast<int>(value);
        return true;
    }

    struct Style {
        bool given = false;
        uint32_t set = 0;
        uint32_t cleared = 0;
        uint32_t Apply(uint32_t base) const { return (base | set) & ~cleared; }
    };

    bool ReadStyle(Style& style, const char* what) {
        int64_t value;
        if (!Expression(value, style.cleared, what, true))
            return false;
        style.given = true;
        style.set = static_cast<uint32_t>(value);
        return true;
    }

    bool Text(std::string& out, const char* what) {
        if (Peek().kind != TokenKind::String)
            return Expected(what);
        out = Next().text;
        return true;
    }

    bool Name(ResourceName& name) {
        const Token& token = Peek();
        if (token.kind == TokenKind::Word && !BuiltIn(token.text)) {
            name.text = Next().text;
            for (char& c : name.text)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return true;
        }
        if (token.kind == TokenKind::String) {
            name.text = Next().text;
            for (char& c : name.text)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return true;
        }
        int id;
        if (!Number(id, "a resource name or number"))
            return false;
        if (id < 0 || id > 0xFFFF)
            return Fail(token, "expected a resource number from 0 to 65535");
        name.id = id;
        return true;
    }

    bool ReadResource() {
        if (PeekWord("LANGUAGE")) {
            Next();
            return ReadLanguage();
        }
        ResourceName name;
        if (!Name(name))
            return false;
        if (PeekWord("DIALOG") || PeekWord("DIALOGEX")) {
            bool extended = Equals(Next().text, "DIALOGEX");
            return ReadDialog(name, extended);
        }
        if (PeekWord("ICON")) {
            Next();
            return ReadIcon(name);
        }
        return Expected("DIALOG, DIALOGEX or ICON");
    }

    void SkipMemoryOptions() {
        for (bool more = true; more;) {
            more = false;
            for (const char* option : kMemoryOptions)
                if (PeekWord(option)) {
                    Next();
                    more = true;
                }
        }
    }

    bool ReadIcon(const ResourceName& name) {
        SkipMemoryOptions();
        const Token at = Peek();
        ScriptIcon icon;
        icon.name = name;
        std::string file;
        if (!Text(file, "the icon's file name in quotes"))
            return false;
        icon.path = JoinPath(DirectoryOf(files_[at.file]), file);
        std::string bytes;
        if (!ReadFile(icon.path, bytes))
            return Fail(at, "cannot read the icon file " + icon.path);
        // An .ico file: reserved 0, type 1, image count, then 16 bytes per image.
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (bytes.size() < 6 || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != 0)
            return Fail(at, "expected an icon file (.ico) in " + icon.path);
        icon.imageCount = data[4] | (data[5] << 8);
        if (icon.imageCount == 0 || bytes.size() < 6u + 16u * icon.imageCount)
            return Fail(at, "expected an icon file with its image directory in " + icon.path);
        icon.bytes.assign(data, data + bytes.size());
        script_.inputs.push_back(icon.path);
        script_.icons.push_back(std::move(icon));
        return true;
    }

    bool ReadDialog(const ResourceName& name, bool extended) {
        ScriptDialog dialog;
        dialog.name = name;
        dialog.extended = extended;
        SkipMemoryOptions();
        if (!ReadDialogGeometry(dialog) || !ReadDialogOptions(dialog) || !ReadControls(dialog))
            return false;
        script_.dialogs.push_back(std::move(dialog));
        return true;
    }

    // x, y, width, height and a DIALOGEX's help id, which is read and dropped.
    bool ReadDialogGeometry(ScriptDialog& dialog) {
        if (!Number(dialog.x, "the dialog's x") || !Comma() ||
            !Number(dialog.y, "the dialog's y") || !Comma() ||
            !Number(dialog.cx, "the dialog's width") || !Comma() ||
            !Number(dialog.cy, "the dialog's height"))
            return false;
        return !dialog.extended || SkipHelpId("the dialog's help id");
    }

    // The lines before BEGIN; without STYLE a dialog is a bordered popup with a system menu.
    bool ReadDialogOptions(ScriptDialog& dialog) {
        Style style, exStyle;
        while (!PeekWord("BEGIN") && !PeekSymbol("{"))
            if (!ReadDialogOption(dialog, style, exStyle))
                return false;
        dialog.style = style.given ? style.Apply(0) : (WS_POPUP | WS_BORDER | WS_SYSMENU);
        if (dialog.pointSize != 0)
            dialog.style |= DS_SETFONT;
        dialog.exStyle = exStyle.Apply(0);
        return true;
    }

    bool ReadDialogOption(ScriptDialog& dialog, Style& style, Style& exStyle) {
        const Token& option = Peek();
        if (option.kind != TokenKind::Word)
            return Expected("STYLE, EXSTYLE, CAPTION, CLASS, FONT or BEGIN");
        Next();
        if (Equals(option.text, "STYLE"))
            return ReadStyle(style, "a style");
        if (Equals(option.text, "EXSTYLE"))
            return ReadStyle(exStyle, "an extended style");
        if (Equals(option.text, "CAPTION"))
            return Text(dialog.caption, "the caption in quotes");
        if (Equals(option.text, "CLASS")) {
            if (!Text(dialog.className, "the class name in quotes"))
                return false;
            dialog.hasClass = true;
            return true;
        }
        if (Equals(option.text, "FONT"))
            return ReadFont(dialog);
        if (Equals(option.text, "LANGUAGE"))
            return ReadLanguage();
        --position_;
        return Expected("STYLE, EXSTYLE, CAPTION, CLASS, FONT or BEGIN");
    }

    // FONT size, "face", and in a DIALOGEX as many of weight, italic flag and character set as
    // the line gives.
    bool ReadFont(ScriptDialog& dialog) {
        if (!Number(dialog.pointSize, "the font's point size") || !Comma() ||
            !Text(dialog.faceName, "the font's name in quotes"))
            return false;
        if (!dialog.extended)
            return true;
        struct Optional {
            int ScriptDialog::*field;
            const char* what;
        };
        const Optional optional[] = {{&ScriptDialog::weight, "the font's weight"},
                                     {&ScriptDialog::italic, "the font's italic flag"},
                                     {&ScriptDialog::charSet, "the font's character set"}};
        for (const Optional& next : optional) {
            if (!TakeComma())
                break;
            if (!Number(dialog.*next.field, next.what))
                return false;
        }
        return true;
    }

    // LANGUAGE primary, secondary: read and dropped.
    bool ReadLanguage() {
        int primary, secondary;
        return Number(primary, "a language number") && Comma() &&
               Number(secondary, "a sublanguage number");
    }

    // BEGIN or {, the control lines, and the matching END or }.
    bool ReadControls(ScriptDialog& dialog) {
        bool braces = Next().text == "{";
        while (!(braces ? PeekSymbol("}") : PeekWord("END"))) {
            if (Peek().kind == TokenKind::End)
                return Expected(braces ? "'}'" : "END");
            ScriptControl control;
            if (!ReadControl(control, dialog.extended))
                return false;
            dialog.controls.push_back(std::move(control));
        }
        Next();
        return true;
    }

    bool ReadId(ScriptControl& control, bool extended) {
        int id;
        if (!Number(id, "the control's id"))
            return false;
        control.id = extended ? static_cast<int64_t>(static_cast<uint32_t>(id))
                              : static_cast<int64_t>(static_cast<uint16_t>(id));
        if (extended && control.id == 0xFFFFFFFF)
            control.id = -1;
        return true;
    }

    bool ReadGeometry(ScriptControl& control) {
        return Number(control.x, "the control's x") && Comma() &&
               Number(control.y, "the control's y") && Comma() &&
               Number(control.cx, "the control's width") && Comma() &&
               Number(control.cy, "the control's height");
    }

    // One control line: CONTROL or one of the short forms, then a DIALOGEX's help id (dropped).
    bool ReadControl(ScriptControl& control, bool extended) {
        static const char kControlLine[] =
            "a control line (CONTROL, LTEXT, EDITTEXT, PUSHBUTTON, ...) or END";
        const Token keyword = Peek();
        if (keyword.kind != TokenKind::Word)
            return Expected(kControlLine);
        Style exStyle;
        if (Equals(keyword.text, "CONTROL")) {
            Next();
            if (!ReadGenericControl(control, extended, exStyle))
                return false;
        } else {
            const ControlForm* form = nullptr;
            for (const ControlForm& entry : kControlForms)
                if (Equals(keyword.text, entry.keyword))
                    form = &entry;
            if (!form)
                return Expected(kControlLine);
            Next();
            if (!ReadShortControl(*form, control, extended, exStyle))
                return false;
        }
        if (extended && !SkipHelpId("the control's help id"))
            return false;
        control.exStyle = exStyle.Apply(0);
        return true;
    }

    // CONTROL "text", id, "class", style, x, y, cx, cy [, extended style]
    bool ReadGenericControl(ScriptControl& control, bool extended, Style& exStyle) {
        Style style;
        if (!Text(control.text, "the control's text in quotes") || !Comma() ||
            !ReadId(control, extended) || !Comma())
            return false;
        // Only in quotes: windres takes no bare class word either.
        if (!Text(control.className, "the control's class name in quotes"))
            return false;
        if (!Comma() || !ReadStyle(style, "the control's style") || !Comma() ||
            !ReadGeometry(control))
            return false;
        if (TakeComma() && !ReadStyle(exStyle, "the control's extended style"))
            return false;
        control.style = style.Apply(kControlBase);
        return true;
    }

    // KEYWORD ["text",] id, x, y, cx, cy [, style [, extended style]]
    bool ReadShortControl(const ControlForm& form, ScriptControl& control, bool extended,
                          Style& exStyle) {
        Style style;
        control.className = form.className;
        if (form.hasText && (!Text(control.text, "the control's text in quotes") || !Comma()))
            return false;
        if (!ReadId(control, extended) || !Comma() || !ReadGeometry(control))
            return false;
        if (TakeComma()) {
            if (!ReadStyle(style, "the control's style"))
                return false;
            if (TakeComma() && !ReadStyle(exStyle, "the control's extended style"))
                return false;
        }
        control.style =
            style.Apply(kControlBase | form.alwaysStyle | (style.given ? 0 : form.defaultStyle));
        return true;
    }

    // Takes a comma if one comes next: the optional fields at a line's end.
    bool TakeComma() {
        if (!PeekSymbol(","))
            return false;
        Next();
        return true;
    }

    // A DIALOGEX's optional help id, read and dropped.
    bool SkipHelpId(const char* what) {
        int helpId;
        return !TakeComma() || Number(helpId, what);
    }

    static constexpr uint32_t kControlBase = WS_CHILD | WS_VISIBLE;

    ResourceScript& script_;
    std::string& error_;
    std::vector<std::string> files_;
    std::vector<Token> tokens_;
    size_t position_ = 0;
    std::map<std::string, std::vector<Token>> defines_;
    const std::vector<std::string>& includeDirs_;
};

// A C++ string literal holding text exactly (octal escapes never merge with a following digit).
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string NameFields(const ResourceName& name) {
    if (name.text.empty())
        return std::to_string(name.id) + ", nullptr";
    return "0, " + Literal(name.text);
}

} // namespace

bool ReadResourceScriptText(const std::string& text, const std::string& fileName,
                            const std::string& directory, ResourceScript& script,
                            std::string& error, const std::vector<std::string>& includeDirs) {
    script = ResourceScript();
    Reader reader(script, error, includeDirs);
    return reader.Run(text, fileName, directory);
}

bool ReadResourceScript(const std::string& path, ResourceScript& script, std::string& error,
                        const std::vector<std::string>& includeDirs) {
    std::string text;
    if (!ReadFile(path, text)) {
        error = path + ": cannot read the resource script";
        return false;
    }
    if (!ReadResourceScriptText(text, path, DirectoryOf(path), script, error, includeDirs))
        return false;
    script.inputs.insert(script.inputs.begin(), path);
    return true;
}

std::string GenerateResourceSource(const ResourceScript& script, const std::string& scriptName) {
    std::ostringstream out;
    out << "// Generated from " << scriptName << " by trovanda-rc; do not edit.\n"
        << "#include <trovanda_resources.h>\n\nnamespace {\n\n";
    for (size_t d = 0; d < script.dialogs.size(); ++d) {
        const ScriptDialog& dialog = script.dialogs[d];
        if (!dialog.controls.empty()) {
            out << "const PlatformDialogItem kDialog" << d << "Items[] = {\n";
            for (const ScriptControl& c : dialog.controls)
                out << "    {" << Literal(c.className) << ", " << Literal(c.text) << ", 0x"
                    << std::hex << c.style << "u, 0x" << c.exStyle << "u, " << std::dec << c.x
                    << ", " << c.y << ", " << c.cx << ", " << c.cy << ", " << c.id << "},\n";
            out << "};\n";
        }
        out << "const PlatformDialogTemplate kDialog" << d << " = {" << (dialog.extended ? 1 : 0)
            << ", 0x" << std::hex << dialog.style << "u, 0x" << dialog.exStyle << "u, " << std::dec
            << dialog.x << ", " << dialog.y << ", " << dialog.cx << ", " << dialog.cy << ", "
            << (dialog.hasClass ? Literal(dialog.className) : std::string("nullptr")) << ", "
            << Literal(dialog.caption) << ", " << dialog.pointSize << ", "
            << Literal(dialog.faceName) << ", " << dialog.weight << ", " << dialog.italic << ", "
            << dialog.charSet << ", " << dialog.controls.size() << ", "
            << (dialog.controls.empty() ? std::string("nullptr")
                                        : "kDialog" + std::to_string(d) + "Items")
            << "};\n\n";
    }
    for (size_t i = 0; i < script.icons.size(); ++i) {
        out << "const unsigned char kIcon" << i << "[] = {";
        const auto& bytes = script.icons[i].bytes;
        for (size_t b = 0; b < bytes.size(); ++b)
            out << (b % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[b]) << ",";
        out << "\n};\n\n";
    }
    out << "const PlatformResource kResources[] = {\n";
    for (size_t d = 0; d < script.dialogs.size(); ++d)
        out << "    {5, " << NameFields(script.dialogs[d].name) << ", &kDialog" << d
            << ", sizeof kDialog" << d << "},\n";
    for (size_t i = 0; i < script.icons.size(); ++i)
        out << "    {14, " << NameFields(script.icons[i].name) << ", kIcon" << i << ", sizeof kIcon"
            << i << "},\n";
    if (script.dialogs.empty() && script.icons.empty())
        out << "    {0, 0, nullptr, nullptr, 0},\n";
    out << "};\n\nconst PlatformResourceTable kTable = {" << Literal(scriptName) << ", "
        << script.dialogs.size() + script.icons.size() << ", kResources};\n\n"
        << "__attribute__((constructor)) void RegisterResources() {\n"
        << "    PlatformRegisterResources(&kTable);\n}\n"
        << "__attribute__((destructor)) void UnregisterResources() {\n"
        << "    PlatformUnregisterResources(&kTable);\n}\n\n"
        << "} // namespace\n";
    return out.str();
}

} // namespace trovanda::resources
