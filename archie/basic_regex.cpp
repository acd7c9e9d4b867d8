/*
 * Reads a POSIX basic regular expression once, left to right, and builds two things side by side:
 * the pattern in RE2's syntax and the plain strings found outside groups. Run chooses by the next
 * byte and leaves escapes, brackets and counts to helpers that share its position and output.
 * Atom, Quantifier and EndRun keep the current literal run in step with what was written, so a new
 * construct has to update both. Where a construct cannot be carried over, reading mostly stops in
 * Inexact, which drops the RE2 text and settles whether the strings gathered so far may be
 * returned.
 */
#include "archie/basic_regex.h"

#include <cstdio>
#include <cstring>

namespace trovanda::archie {

namespace {

// A byte as an RE2 literal, outside or inside brackets.
void AppendLiteral(std::string& out, unsigned char c) {
    // Tested before strchr, which would find a zero byte at its string's terminator. The escape
    // has two hex digits at any value, so a digit that follows stays apart: 0xe9 and '1' give
    // \xe91, read as \xe9 and then 1.
    if (c >= 0x80 || c < 0x20 || c == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    } else if (std::strchr("\\.+*?()|[]{}^$-", c)) {
        // The dash is in the set for brackets, where a bare one could form a range.
        out += '\\';
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(c);
    }
}

// Good for one pattern: Run does not reset the position, depth or literals. The pattern is held as
// a view, so its bytes must outlive the object.
class Translator {
  public:
    explicit Translator(std::string_view p) : p_(p) {}

    TranslatedRegex Run() {
        TranslatedRegex r;
        exact_ = true;
        bool atStart = true; // where '*' is a literal and '^' an anchor
        while (i_ < p_.size()) {
            const unsigned char c = static_cast<unsigned char>(p_[i_]);
            if (c == '\0' || c == '\n')
                return Inexact(r);
            if (c == '\\') {
                if (!Escape(atStart)) {
                    // A back-reference spoils the translation but not the literals around it:
                    // \(a\)foo\1bar still yields "foo" and "bar".
                    exact_ = false;
                    if (!keepReading_)
                        return Inexact(r);
                }
                atStart = startAfterEscape_;
                continue;
            }
            if (c == '[') {
                if (!Bracket())
                    return Inexact(r);
                Atom(false);
            } else if (c == '.') {
                out_ += '.';
                ++i_;
                Atom(false);
            } else if (c == '*' && !atStart) {
                // In ab** the first star has already reduced the run to "a"; the second is
                // refused, and the result is inexact with that literal.
                if (!Quantifier("*", 0)) {
                    DropLastLiteral();
                    return Inexact(r);
                }
                ++i_;
            } else if (c == '^' && atStart) {
                if (i_ > 0 && p_[i_ - 1] == '^')
                    return Inexact(r); // "^^": left to regexec
                out_ += '^';
                ++i_;
                continue; // a '*' right after the anchor is still a literal
            } else if (c == '$' && AnchorEndsHere(i_ + 1)) {
                out_ += '$';
                ++i_;
                EndRun();
                lastAtom_ = None;
            } else {
                AppendLiteral(out_, c);
                ++i_;
                // The run takes the byte itself, without the escape out_ may have needed.
                Atom(true, static_cast<char>(c));
            }
            atStart = false;
        }
        EndRun();
        if (depth_ != 0)
            return Inexact(r);
        // After a back-reference re2 is filled in although it lacks that part, so it counts only
        // when exact is set.
        r.exact = exact_;
        // (?m) lets ^ and $ match at line breaks as well as at the ends of the text.
        r.re2 = "(?m)" + out_;
        // A match of foo\|bar holds one string or the other, so neither can be demanded.
        if (!topAlternation_)
            r.literals = literals_;
        return r;
    }

  private:
    enum AtomKind { None, Literal, Other };

    TranslatedRegex Inexact(TranslatedRegex& r) {
        r.exact = false;
        r.re2.clear();
        // What was read so far holds; the rest of the pattern may add to it only.
        EndRun();
        // In abc\w\|d reading stops at \w, yet "d" matches without "abc"; an alternation still
        // ahead therefore voids the literals too.
        if (!topAlternation_ && !AlternationAhead())
            r.literals = literals_;
        return r;
    }

    // A plain text search, so a \| inside a later group counts as well; that merely gives up
    // literals that could have been kept.
    bool AlternationAhead() const { return p_.find("\\|", i_) != std::string_view::npos; }

    // '$' is an anchor at the end of the pattern and before "\)" or "\|".
    bool AnchorEndsHere(size_t next) const {
        return next == p_.size() ||
               (next + 1 < p_.size() && p_[next] == '\\' && (p_[next + 1] == ')' || p_[next + 1] == '|'));
    }

    // Called after the atom is written to out_. Bytes inside a group never join a run, because the
    // group may turn out optional or hold alternatives: ab\(cd\)*ef yields "ab" and "ef".
    void Atom(bool literal, char c = 0) {
        if (literal && depth_ == 0) {
            run_ += c;
            lastAtom_ = Literal;
        } else {
            EndRun();
            lastAtom_ = Other;
        }
        lastWasQuantifier_ = false;
    }

    // An operator that could not be read may make the last literal byte optional.
    void DropLastLiteral() {
        // For ab\{2000\}, a count RE2 refuses, b is given up and "a" remains.
        if (lastAtom_ == Literal && !run_.empty())
            run_.pop_back();
        EndRun();
        lastAtom_ = Other;
    }

    // An empty run adds nothing, so this may be called at any point where adjacency ends.
    void EndRun() {
        if (!run_.empty())
            literals_.push_back(run_);
        run_.clear();
    }

    // An operator on the atom before it; `min` repetitions at least.
    bool Quantifier(const std::string& re2, unsigned min) {
        // Refuses before changing anything, so the caller can still drop the last literal.
        // Operators must not be stacked in the output: a*\? would become a*?, which RE2 reads as a
        // non-greedy star.
        if (lastAtom_ == None || lastWasQuantifier_)
            return false;
        // ab*c gives "a" and "c", since b may be absent. ab\+c keeps "ab" but still ends the run,
        // since more b's may stand before the c.
        if (lastAtom_ == Literal && min == 0 && !run_.empty())
            run_.pop_back();
        EndRun();
        out_ += re2;
        lastWasQuantifier_ = true;
        lastAtom_ = Other;
        return true;
    }

    // After a backslash at i_. False where the pattern is not translated exactly; keepReading_
    // then says whether the literals can still be read on.
    bool Escape(bool atStart) {
        // Both flags describe this call alone; Run reads them right after it.
        startAfterEscape_ = false;
        keepReading_ = false;
        if (i_ + 1 >= p_.size())
            return false;
        const unsigned char c = static_cast<unsigned char>(p_[i_ + 1]);
        // Moved past the escape before the cases, because Interval and AnchorOrEnd look at what
        // follows it.
        i_ += 2;
        switch (c) {
        case '(':
            EndRun();
            ++depth_;
            // Without capturing, as back-references are never handed to RE2.
            out_ += "(?:";
            lastAtom_ = None;
            lastWasQuantifier_ = false;
            startAfterEscape_ = true;
            return true;
        case ')':
            if (depth_ == 0)
                return false;
            --depth_;
            out_ += ')';
            lastAtom_ = Other;
            lastWasQuantifier_ = false;
            return true;
        case '|':
            if (atStart || AnchorOrEnd())
                return false; // an empty alternative
            EndRun();
            if (depth_ == 0)
                topAlternation_ = true;
            out_ += '|';
            lastAtom_ = None;
            lastWasQuantifier_ = false;
            startAfterEscape_ = true;
            return true;
        case '{':
            if (!atStart && Interval())
                return true;
            DropLastLiteral();
            return false;
        case '+':
            if (!atStart && Quantifier("+", 1))
                return true;
            DropLastLiteral();
            return false;
        case '?':
            if (!atStart && Quantifier("?", 0))
                return true;
            DropLastLiteral();
            return false;
        default:
            break;
        }
        if (c >= '1' && c <= '9') { // a back-reference: regexec's, and no literal
            EndRun();
            lastAtom_ = Other;
            keepReading_ = true;
            return false;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("<>`'}", c) || c >= 0x80) {
            EndRun();
            return false;
        }
        // Any other escaped byte stands for itself.
        AppendLiteral(out_, c);
        Atom(true, static_cast<char>(c));
        return true;
    }

    bool AnchorOrEnd() const {
        return i_ >= p_.size() || (i_ + 1 < p_.size() && p_[i_] == '\\' && p_[i_ + 1] == '|');
    }

    // "\{m\}", "\{m,\}", "\{m,n\}" or "\{,n\}", i_ just after "\{".
    bool Interval() {
        // Reading stops once the value passes 100000, so it cannot overflow. Of 1234567 it takes
        // 123456 and leaves the 7, and the test for "\}" then fails.
        auto number = [&](long& value) {
            const size_t from = i_;
            value = 0;
            while (i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9' && value <= 100000)
                value = value * 10 + (p_[i_++] - '0');
            return i_ > from;
        };
        // A max of -1 means no upper bound; a missing min counts as 0.
        long min = 0, max = -1;
        const bool hasMin = number(min);
        bool comma = false;
        if (i_ < p_.size() && p_[i_] == ',') {
            comma = true;
            ++i_;
            if (!number(max))
                max = -1;
        } else {
            max = min;
        }
        if (!hasMin && !comma)
            return false;
        if (i_ + 1 >= p_.size() || p_[i_] != '\\' || p_[i_ + 1] != '}')
            return false;
        i_ += 2;
        // RE2 repeats at most 1000 times.
        if (min > 1000 || max > 1000 || (max >= 0 && max < min))
            return false;
        // The lower bound is always written out: \{,3\} becomes {0,3}, \{2,\} becomes {2,} and
        // \{4\} becomes {4}.
        std::string re2 = "{" + std::to_string(min);
        if (comma)
            re2 += "," + (max >= 0 ? std::to_string(max) : std::string());
        re2 += "}";
        return Quantifier(re2, static_cast<unsigned>(min));
    }

    // A bracket expression at i_; false where it is not translated exactly.
    bool Bracket() {
        // Only success moves i_ and adds to out_; a refusal leaves both as they were at the '['.
        size_t j = i_ + 1;
        std::string cls = "[";
        if (j < p_.size() && p_[j] == '^') {
            cls += '^';
            ++j;
        }
        bool first = true;
        int previous = -1; // the last single byte, which may start a range
        while (j < p_.size()) {
            const unsigned char c = static_cast<unsigned char>(p_[j]);
            // A ']' directly after "[" or "[^" is a member, so []a] lists ']' and 'a'.
            if (c == ']' && !first) {
                i_ = j + 1;
                out_ += cls + "]";
                return true;
            }
            first = false;
            if (c == '[' && j + 1 < p_.size() && (p_[j + 1] == '=' || p_[j + 1] == '.'))
                return false;
            if (c == '[' && j + 1 < p_.size() && p_[j + 1] == ':') {
                const size_t close = p_.find(":]", j + 2);
                if (close == std::string_view::npos)
                    return false;
                static const char* const classes[] = {"alnum", "alpha", "blank", "cntrl",
                                                      "digit", "graph", "lower", "print",
                                                      "punct", "space", "upper", "xdigit"};
                const std::string_view name = p_.substr(j + 2, close - j - 2);
                // Checked against the POSIX names because RE2 knows further ones, such as "word".
                bool known = false;
                for (const char* k : classes)
                    known = known || name == k;
                if (!known)
                    return false;
                cls += "[:" + std::string(name) + ":]";
                j = close + 2;
                previous = -1;
                continue;
            }
            const bool lastInBracket = j + 1 < p_.size() && p_[j + 1] == ']';
            // A dash that comes first or last is an ordinary member. cls[1] is '^' only for a
            // negated bracket, since a '^' listed as a member is written with a backslash. In
            // [a-z-9] the second dash finds previous at -1 and is refused.
            if (c == '-' && !lastInBracket && cls.size() > (cls[1] == '^' ? 2u : 1u)) {
                if (previous < 0 || j + 1 >= p_.size())
                    return false; // a range from a class, or a second range at once

                const unsigned char to = static_cast<unsigned char>(p_[j + 1]);
                // A '[' here could open a class or collating element, and a range running
                // backwards has no translation.
                if (to == '[' || to == '\n' || to == '\0' || to < previous)
                    return false;
                cls += '-';
                AppendLiteral(cls, to);
                j += 2;
                previous = -1;
                continue;
            }
            if (c == '\n' || c == '\0')
                return false;
            // A backslash is an ordinary member in a POSIX bracket, so [\n] lists '\' and 'n';
            // AppendLiteral doubles it for RE2.
            AppendLiteral(cls, c);
            previous = c;
            ++j;
        }
        return false;
    }

    std::string_view p_;
    // The next byte to read.
    size_t i_ = 0;
    std::string out_;
    bool exact_ = true;
    bool keepReading_ = false, startAfterEscape_ = false;
    // Groups open at i_; literals are collected only at 0.
    int depth_ = 0;
    bool topAlternation_ = false;
    AtomKind lastAtom_ = None;
    bool lastWasQuantifier_ = false;
    // Adjacent plain bytes not yet in literals_; an operator may still take the last one back.
    std::string run_;
    std::vector<std::string> literals_;
};

} // namespace

TranslatedRegex TranslateBasicRegex(std::string_view pattern) {
    return Translator(pattern).Run();
}

} // namespace trovanda::archie
