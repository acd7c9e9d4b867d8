// Brushes, stock objects and the device contexts that come with WM_CTLCOLOR*: small numbered
// handles, and the colours a parent set on the context.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <map>
#include <type_traits>

namespace trovanda::platform {

namespace {

// Stock brushes are 1..6 (GetStockObject's index + 1); created brushes start above them.
constexpr uintptr_t kFirstCreated = 0x20;
// Both counters wrap after this number, so each handle fits in 16 bits.
constexpr uintptr_t kLastHandle = 0xFFFF;

// Guarded by LayerLock(). Brushes and contexts count separately, so the same number can name one
// of each; a handle means something only together with its kind.
struct GdiTables {
    std::map<uintptr_t, COLORREF> brushes;
    uintptr_t nextBrush = kFirstCreated;
    std::map<uintptr_t, PlatformColours> contexts;
    uintptr_t nextContext = 1;
};

// Takes no lock itself: callers hold LayerLock() for as long as they use the tables. The object is
// never deleted, so it outlives static destruction at exit.
GdiTables& Tables() {
    static GdiTables* tables = new GdiTables;
    return *tables;
}

// In GetStockObject's index order, WHITE_BRUSH to NULL_BRUSH; handle 1 reads entry 0.
const COLORREF kStockColours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                  RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(255, 255, 255)};

// The Set* calls on a context: the new value in, the old one back; failure when dc is no context.
template <typename Value>
Value SwapContextSetting(HDC dc, Value PlatformColours::*setting, std::type_identity_t<Value> value,
                         std::type_identity_t<Value> failure) {
    std::lock_guard guard(LayerLock());
    auto found = Tables().contexts.find(reinterpret_cast<uintptr_t>(dc));
    if (found == Tables().contexts.end())
        return failure;
    Value old = found->second.*setting;
    found->second.*setting = value;
    return old;
}

} // namespace

HDC CreateColourContext() {
    std::lock_guard guard(LayerLock());
    auto& tables = Tables();
    uintptr_t number = tables.nextContext;
    // Wraps to 1, not 0, because 0 would be a null HDC.
    tables.nextContext = number == kLastHandle ? 1 : number + 1;
    tables.contexts[number] = PlatformColours{RGB(0, 0, 0), RGB(255, 255, 255), OPAQUE, 0};
    return reinterpret_cast<HDC>(number);
}

// Ends the context and hands back its final settings by value, since the entry is erased. An
// unknown or already released dc gives zeroed settings.
PlatformColours ReleaseColourContext(HDC dc) {
    std::lock_guard guard(LayerLock());
    auto& contexts = Tables().contexts;
    auto found = contexts.find(reinterpret_cast<uintptr_t>(dc));
    PlatformColours colours{};
    if (found != contexts.end()) {
        colours = found->second;
        contexts.erase(found);
    }
    return colours;
}

bool BrushColour(HBRUSH brush, COLORREF& colour) {
    auto number = reinterpret_cast<uintptr_t>(brush);
    // Stock colours are constant, so they are answered without the lock. On failure colour is left
    // untouched.
    if (number >= 1 && number <= 6) {
        colour = kStockColours[number - 1];
        return true;
    }
    std::lock_guard guard(LayerLock());
    auto found = Tables().brushes.find(number);
    if (found == Tables().brushes.end())
        return false;
    colour = found->second;
    return true;
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    std::lock_guard guard(LayerLock());
    auto& tables = Tables();
    // tries only bounds the search to one full round; nextBrush picks the number. After 0xFFFF it
    // returns to 0x20, and if that brush still exists, 0x21 is tried. Null means every number is
    // taken.
    for (uintptr_t tries = kFirstCreated; tries <= kLastHandle; ++tries) {
        uintptr_t number = tables.nextBrush;
        tables.nextBrush = number == kLastHandle ? kFirstCreated : number + 1;
        if (!tables.brushes.count(number)) {
            tables.brushes[number] = colour & 0x00FFFFFF; // PALETTERGB's flag is not a colour
            return reinterpret_cast<HBRUSH>(number);
        }
    }
    return nullptr;
}

HGDIOBJ WINAPI GetStockObject(int object) {
    if (object < WHITE_BRUSH || object > NULL_BRUSH)
        return nullptr;
    // The added 1 keeps WHITE_BRUSH (0) from becoming a null handle; NULL_BRUSH (5) becomes 6.
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(object) + 1);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    auto number = reinterpret_cast<uintptr_t>(object);
    if (number >= 1 && number <= 6)
        return TRUE; // stock objects stay
    std::lock_guard guard(LayerLock());
    // A second delete of the same brush finds nothing and returns FALSE, unless the number has
    // been handed out again.
    return Tables().brushes.erase(number) ? TRUE : FALSE;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour) {
    // With the top byte masked off, a stored colour can never equal CLR_INVALID, so that result
    // always means failure.
    return SwapContextSetting(dc, &PlatformColours::text, colour & 0x00FFFFFF, CLR_INVALID);
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour) {
    return SwapContextSetting(dc, &PlatformColours::background, colour & 0x00FFFFFF, CLR_INVALID);
}

int WINAPI SetBkMode(HDC dc, int mode) {
    if (mode != OPAQUE && mode != TRANSPARENT)
        return 0;
    // Both valid modes are nonzero, so 0 is free to signal failure.
    return SwapContextSetting(dc, &PlatformColours::backgroundMode, mode, 0);
}

} // extern "C"
