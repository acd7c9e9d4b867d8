// The local console: the terminal the host was started in, as the caller of one node. Keys come
// from standard input in raw mode (console_mode.h), screen text goes to standard output, and a
// file the door sends is saved to a downloads folder.
#pragma once

#include <string>

#include "descriptor_link.h"

namespace trovanda::bbs {

class ConsoleLink : public DescriptorLink {
  public:
    ConsoleLink(int input, int output, host::Baton* baton, std::string downloadDirectory);

    // Copies the file into the downloads folder (made when missing) under its own name, with
    // "-1", "-2", ... added when that name is taken, and says where it went.
    TransferResult SendFile(const std::string& path) override;

    // Where a file of that name would be saved now.
    static std::string DownloadPath(const std::string& directory, const std::string& name);

  protected:
    // A line end typed or piped in (CR, LF, CR LF) is one CR; everything else as typed.
    void Filter(std::string_view in, std::string& keys, std::string& replies) override;
    void EncodeScreen(std::string_view text, std::string& out) override { out.append(text); }
    void EncodeScreenText(std::string_view text, ScreenLineEnds& lineEnds,
                          std::string& out) override {
        lineEnds.Convert(text, out);
    }

  private:
    std::string downloadDirectory_;
    bool afterCr_ = false;
};

} // namespace trovanda::bbs
