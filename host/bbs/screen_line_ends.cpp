#include "screen_line_ends.h"

namespace trovanda::bbs {

template <bool doubleIac> void ScreenLineEnds::ConvertAs(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size() + text.size() / 32 + 2);
    size_t start = 0; // text[start, i) is still to be appended as it stands
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (doubleIac && static_cast<unsigned char>(c) == 255) {
            out.append(text.data() + start, i + 1 - start);
            start = i; // the IAC goes out again with what follows
            continue;
        }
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

template void ScreenLineEnds::ConvertAs<false>(std::string_view, std::string&);
template void ScreenLineEnds::ConvertAs<true>(std::string_view, std::string&);

} // namespace trovanda::bbs
