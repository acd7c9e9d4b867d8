/*
 * Serves the local terminal as a caller: typed bytes become keys with uniform line ends, and a
 * file sent to the caller is copied into a local folder. SendFile asks DownloadPath for a free
 * name first, then copies.
 */
#include "console_link.h"

#include <filesystem>

namespace trovanda::bbs {

namespace fs = std::filesystem;

ConsoleLink::ConsoleLink(int input, int output, host::Baton* baton, std::string downloadDirectory)
    : DescriptorLink(input, output, baton, 600000),
      downloadDirectory_(std::move(downloadDirectory)) {}

void ConsoleLink::Filter(std::string_view in, std::string& keys, std::string& replies) {
    (void)replies;
    for (char c : in) {
        // afterCr_ outlives the call, so a CR LF split between two reads still gives one CR, while
        // LF LF gives two.
        if (c == '\n' && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == '\r';
        keys += c == '\n' ? '\r' : c;
    }
}

std::string ConsoleLink::DownloadPath(const std::string& directory, const std::string& name) {
    fs::path base = fs::path(name).filename();
    fs::path candidate = fs::path(directory) / base;
    std::error_code error;
    // With map.txt and map-1.txt present the result is map-2.txt. After 999 tries the last name is
    // returned unchecked.
    for (int n = 1; fs::exists(candidate, error) && n < 1000; ++n)
        candidate = fs::path(directory) /
                    (base.stem().string() + "-" + std::to_string(n) + base.extension().string());
    return candidate.string();
}

TransferResult ConsoleLink::SendFile(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return {false, "Sorry, there is no file to save."};
    fs::create_directories(downloadDirectory_, error);
    std::string target = DownloadPath(downloadDirectory_, path);
    // Without an overwrite option an existing target makes the copy fail, so a saved file is never
    // replaced.
    if (!fs::copy_file(path, target, fs::copy_options::none, error))
        return {false, "The file could not be saved in " + downloadDirectory_ + ": " +
                           error.message() + "."};
    fs::path absolute = fs::absolute(target, error);
    return {true, "Saved as " + (error ? target : absolute.string())};
}

} // namespace trovanda::bbs
