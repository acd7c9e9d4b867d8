#include "door_plugin.h"

#include <cstring>
#include <vector>

namespace trovanda::host {

namespace {

template <typename Function>
void FindExport(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Find(name));
}

constexpr size_t kInfoBufferSize = 64;
constexpr char kInfoSentinel = '\x7f';

// One past the last byte that no longer holds the sentinel.
size_t WrittenExtent(const char* buffer) {
    size_t extent = kInfoBufferSize - 1;
    while (extent > 0 && buffer[extent - 1] == kInfoSentinel)
        --extent;
    return extent;
}

std::string ReadInfoBuffer(const char* buffer) {
    size_t length = strnlen(buffer, kInfoBufferSize - 1);
    return std::string(buffer, length);
}

} // namespace

std::unique_ptr<DoorPlugin> DoorPlugin::Load(const std::string& fileName, std::string& error) {
    std::unique_ptr<DoorPlugin> plugin(new DoorPlugin);
    if (!plugin->library_.Open(fileName, error))
        return nullptr;
    plugin->fileName_ = fileName;
    FindExport(plugin->library_, "LibMain", plugin->libMain_);
    FindExport(plugin->library_, "TransferProc", plugin->transferProc_);
    FindExport(plugin->library_, "POWERBBS_MAIN", plugin->main_);
    FindExport(plugin->library_, "POWERBBS_DLLGUI", plugin->dllGui_);
    FindExport(plugin->library_, "POWERBBS_END", plugin->end_);
    FindExport(plugin->library_, "POWERBBS_FRAME", plugin->frame_);
    FindExport(plugin->library_, "POWERBBS_INFO", plugin->info_);
    return plugin;
}

LRESULT DoorPlugin::DllGui(HWND hostWindow, GuiCodeRange& codes, int32_t sessionTag) const {
    return dllGui_(hostWindow, &codes.firstCode, &codes.lastCode, sessionTag);
}

LRESULT DoorPlugin::Frame(HWND hostWindow, int32_t code, const std::string& text,
                          int32_t sessionTag) const {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    return frame_(hostWindow, code, buffer.data(), sessionTag);
}

PluginInfo DoorPlugin::Info() const {
    char version[kInfoBufferSize];
    char product[kInfoBufferSize];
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
