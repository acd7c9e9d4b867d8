/*
 * Loads a door's library, looks up its exports by name and calls them for the host. Load settles
 * once whether the library takes 16-bit handles and tags; after that the calling methods choose
 * the matching function pointer and narrow their arguments, so callers use one interface for both
 * forms. A missing export does not make Load fail, and the calls do not test their pointers, so a
 * caller must know that the export is there.
 */
#include "door_plugin.h"

#include <cstring>
#include <vector>

namespace trovanda::host {

namespace {

// The cast takes its type from the member passed in, so the member's declaration alone decides how
// the export is called.
template <typename Function>
void FindExport(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Find(name));
}

constexpr size_t kInfoBufferSize = 64;
constexpr char kInfoSentinel = '\x7f';

// One past the last byte that no longer holds the sentinel.
size_t WrittenExtent(const char* buffer) {
    // The last byte is left out because Info puts a zero there itself. A door that writes "1.2"
    // and its zero gives 4; an untouched buffer gives 0.
    size_t extent = kInfoBufferSize - 1;
    while (extent > 0 && buffer[extent - 1] == kInfoSentinel)
        --extent;
    return extent;
}

std::string ReadInfoBuffer(const char* buffer) {
    // The bound ends the text even when the door wrote no zero.
    size_t length = strnlen(buffer, kInfoBufferSize - 1);
    return std::string(buffer, length);
}

// The 16-bit form of a window handle: our layer's handles are numbers below 65536, and Windows
// takes the low word of its own.
uint16_t Narrow(HWND window) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(window));
}

constexpr const char* kKnownExports[] = {"LibMain",        "TransferProc",    "TRANSFERPROC",
                                         "POWERBBS_MAIN",  "POWERBBS_DLLGUI", "POWERBBS_END",
                                         "POWERBBS_FRAME", "POWERBBS_INFO"};

} // namespace

std::unique_ptr<DoorPlugin> DoorPlugin::Load(const std::string& fileName, std::string& error) {
    std::unique_ptr<DoorPlugin> plugin(new DoorPlugin);
    if (!plugin->library_.Open(fileName, error))
        return nullptr;
    plugin->fileName_ = fileName;
    FindExport(plugin->library_, "LibMain", plugin->libMain_);
    FindExport(plugin->library_, "TransferProc", plugin->transferProc_);
    // This export is the sole sign of a 16-bit library, and it takes precedence over TransferProc
    // when both exist.
    if (plugin->library_.Find("TRANSFERPROC") != nullptr) {
        plugin->sixteenBit_ = true;
        FindExport(plugin->library_, "TRANSFERPROC", plugin->transferProc_);
    }
    FindExport(plugin->library_, "POWERBBS_MAIN", plugin->main_);
    FindExport(plugin->library_, "POWERBBS_DLLGUI", plugin->dllGui_);
    FindExport(plugin->library_, "POWERBBS_END", plugin->end_);
    FindExport(plugin->library_, "POWERBBS_FRAME", plugin->frame_);
    FindExport(plugin->library_, "POWERBBS_INFO", plugin->info_);
    // The same names are looked up again for pointers with the narrow parameter types.
    // POWERBBS_INFO needs no second form, as it takes only two buffers.
    if (plugin->sixteenBit_) {
        FindExport(plugin->library_, "POWERBBS_MAIN", plugin->main16_);
        FindExport(plugin->library_, "POWERBBS_DLLGUI", plugin->dllGui16_);
        FindExport(plugin->library_, "POWERBBS_END", plugin->end16_);
        FindExport(plugin->library_, "POWERBBS_FRAME", plugin->frame16_);
    }
    return plugin;
}

std::string DoorPlugin::DescribeExports() const {
    std::string lines;
    for (const char* name : kKnownExports)
        lines += std::string(library_.Find(name) ? "export " : "no export ") + name + "\n";
    for (unsigned ordinal = 1; ordinal <= 5; ++ordinal) {
        void* found = library_.FindOrdinal(ordinal);
        if (found == nullptr)
            continue;
        std::string name = "is none of the known exports";
        // Compares addresses, since an ordinal carries no name. When several known names share one
        // address, the last in the table wins.
        for (const char* known : kKnownExports)
            if (library_.Find(known) == found)
                name = known;
        lines += "ordinal " + std::to_string(ordinal) + " " + name + "\n";
    }
    return lines;
}

LRESULT DoorPlugin::Main(HWND hostWindow) const {
    if (sixteenBit_)
        return main16_(Narrow(hostWindow));
    return main_(hostWindow);
}

LRESULT DoorPlugin::End(HWND hostWindow) const {
    if (sixteenBit_)
        return end16_(Narrow(hostWindow), 0);
    return end_(hostWindow, 0);
}

// DllGui and Frame pass a 16-bit library only the tag's low 16 bits; this gives those bits read as
// a signed number. 5 stays 5, but 40000 becomes 40000 - 65536 = -25536.
int32_t DoorPlugin::TagHandedBack(int32_t sessionTag) const {
    if (sixteenBit_)
        return static_cast<int16_t>(static_cast<uint16_t>(sessionTag));
    return sessionTag;
}

LRESULT DoorPlugin::DllGui(HWND hostWindow, GuiCodeRange& codes, int32_t sessionTag) const {
    if (sixteenBit_)
        return dllGui16_(Narrow(hostWindow), &codes.firstCode, &codes.lastCode,
                         static_cast<uint16_t>(sessionTag));
    return dllGui_(hostWindow, &codes.firstCode, &codes.lastCode, sessionTag);
}

LRESULT DoorPlugin::Frame(HWND hostWindow, int32_t code, const std::string& text,
                          int32_t sessionTag) const {
    // A writable copy with a terminating zero, which lives only until the call returns.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    if (sixteenBit_)
        return frame16_(Narrow(hostWindow), code, buffer.data(), static_cast<uint16_t>(sessionTag));
    return frame_(hostWindow, code, buffer.data(), sessionTag);
}

PluginInfo DoorPlugin::Info() const {
    char version[kInfoBufferSize];
    char product[kInfoBufferSize];
    // The fill must come before the call: WrittenExtent finds how far the door wrote by looking
    // for what is left of it.
    memset(version, kInfoSentinel, sizeof version);
    memset(product, kInfoSentinel, sizeof product);
    version[kInfoBufferSize - 1] = 0;
    product[kInfoBufferSize - 1] = 0;
    PluginInfo info;
    info.result = info_(version, product);
    info.versionBytesWritten = WrittenExtent(version);
    info.productBytesWritten = WrittenExtent(product);
    info.version = ReadInfoBuffer(version);
    info.product = ReadInfoBuffer(product);
    return info;
}

} // namespace trovanda::host
