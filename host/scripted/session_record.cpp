/*
 * Keeps one ordered list of events beside the joined text of everything printed. Add is the only
 * function here that changes either of them; the queries read one of the two and leave it as it
 * was.
 */
#include "session_record.h"

#include "escaped_text.h"

namespace trovanda::host {

std::string QuoteText(std::string_view text) {
    std::string quoted = "\"";
    quoted += EscapeBytes(text, kEscapeQuote);
    quoted += '"';
    return quoted;
}

void SessionRecord::Add(EventKind kind, std::string text, std::string line) {
    // Copied before the move below takes text away. Only printed text joins the screen; the other
    // kinds exist as events alone.
    if (kind == EventKind::Print)
        screen_ += text;
    events_.push_back(RecordEvent{kind, std::move(text), std::move(line)});
}

std::string SessionRecord::Text() const {
    std::string text;
    for (const RecordEvent& event : events_) {
        text += event.line;
        text += '\n';
    }
    return text;
}

std::vector<std::string> SessionRecord::ScreenLines() const {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < screen_.size(); ++i) {
        char c = screen_[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // CR LF is one line end: "a\r\n\r\nb" gives "a", "" and "b", whereas LF CR counts as two.
        if (c == '\r' && i + 1 < screen_.size() && screen_[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        // A moved-from string has no specified value, so it is emptied before the next line is
        // gathered.
        line.clear();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> SessionRecord::Texts(EventKind kind) const {
    std::vector<std::string> texts;
    for (const RecordEvent& event : events_) {
        if (event.kind == kind)
            texts.push_back(event.text);
    }
    return texts;
}

size_t SessionRecord::Count(EventKind kind) const {
    size_t count = 0;
    for (const RecordEvent& event : events_)
        count += event.kind == kind;
    return count;
}

} // namespace trovanda::host
