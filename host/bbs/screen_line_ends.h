// Line ends for a caller's screen. The door ends its own lines with a bare CR, while the Archie
// text it relays already has CR LF, and a CR LF may be split between two texts. So a CR becomes
// CR LF at once, and an LF that comes right after a CR, in the same text or the next one, is the
// other half of that line end and is dropped. A bare LF becomes CR LF too. Nothing is held back,
// and nothing is double-spaced.
#pragma once

#include <string>
#include <string_view>

namespace trovanda::bbs {

class ScreenLineEnds {
  public:
    // Appends the text to out with every line end as CR LF; the state carries over to the next
    // call.
    void Convert(std::string_view text, std::string& out) { ConvertAs<false>(text, out); }
    // The same, with every IAC (255) doubled as telnet's data must have it, in the same pass: text
    // whose line ends are all CR LF needs no other telnet encoding.
    void ConvertForTelnet(std::string_view text, std::string& out) { ConvertAs<true>(text, out); }
    std::string Convert(std::string_view text) {
        std::string out;
        Convert(text, out);
        return out;
    }
    // Forgets a CR just passed (the screen was cleared, a transfer ran): a following LF is a
    // line end of its own.
    void Reset() { afterCr_ = false; }

  private:
    template <bool doubleIac> void ConvertAs(std::string_view text, std::string& out);

    bool afterCr_ = false; // the last byte passed was a CR, already sent as CR LF
};

} // namespace trovanda::bbs
