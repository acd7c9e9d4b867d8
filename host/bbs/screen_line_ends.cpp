#include "screen_line_ends.h"

namespace trovanda::bbs {

void ScreenLineEnds::Convert(std::string_view text, std::string& out) {
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        out.append(text.data() + start, i - start);
        start = i + 1;
        bool afterCr = i > 0 ? text[i - 1] == '\r' : afterCr_;
        if (c == '\n' && afterCr)
            continue; // the second half of a CR LF, already sent
        out += "\r\n";
    }
    out.append(text.data() + start, text.size() - start);
    if (!text.empty())
        afterCr_ = text.back() == '\r';
}

} // namespace trovanda::bbs
