// The terminal on POSIX: the layer's dialog model shown with FLTK (a presentation attached to
// the layer), and FLTK's loop waiting on the layer's wake-up descriptor, which the board's socket
// notifications and every posted message make readable. Without a display the same session runs
// headless in the layer's own wait.
#include "term_platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <trovanda_platform.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "board_session.h"
#include "control_widgets.h"
#include "drawn_frame.h"
#include "fltk_keyboard.h"
#include "icon_image.h"
#include "item_text.h"
#include "terminal_messages.h"
#include "window_text.h"
#include "window_classes.h"

namespace trovanda::term {

namespace {

// In creation order. A window stays listed while it is being destroyed (its WM_DESTROY still
// reads its controls); handles of windows gone are dropped when the next one is made.
std::vector<HWND> topLevelWindows;

void AddTopLevel(HWND window) {
    std::erase_if(topLevelWindows, [](HWND listed) { return !IsWindow(listed); });
    topLevelWindows.push_back(window);
}
int quitPipe[2] = {-1, -1};
bool reportGeometry = false;
bool reportLabelInk = false;

bool HasClass(HWND window, const char* className) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, className) == 0;
}

// A control's rectangle in its parent's client area.
RECT ControlRect(HWND control) {
    HWND parent = GetParent(control);
    RECT rect = {0, 0, 0, 0}, parentRect = {0, 0, 0, 0}, frame = {0, 0, 0, 0};
    GetWindowRect(control, &rect);
    GetWindowRect(parent, &parentRect);
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(parent, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(parent, GWL_EXSTYLE)));
    LONG dx = parentRect.left - frame.left, dy = parentRect.top - frame.top;
    return RECT{rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
}

Fl_Color FlColour(COLORREF colour) {
    return fl_rgb_color(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

enum class Kind { Window, Label, Edit, PushButton, CheckBox, RadioButton, GroupBox, List, Combo };

class LayerWindow;

struct Shown {
    Kind kind;
    Fl_Widget* widget;
};

class FltkPresentation {
  public:
    void Attach();
    void Changed(HWND window, int change);
    void Colours(HWND window, const PlatformColours* colours);
    bool applying = false; // a change from the layer is being shown: no input goes back
    Fl_Widget* WidgetOf(HWND window) const {
        auto found = shown_.find(window);
        return found == shown_.end() ? nullptr : found->second.widget;
    }

  private:
    void Create(HWND window);
    bool CreateTopLevel(HWND window, Shown& shown);
    bool CreateControl(HWND window, Shown& shown);
    void Destroy(HWND window);
    void ShowOrHide(HWND window, Shown& shown);
    void ShowControlsOf(HWND window);
    void ReportGeometry(HWND window);
    void ReportLabelInk(HWND window);
    void ApplyColours(HWND window);
    void Place(HWND window, Shown& shown);
    void ShowText(HWND window, Shown& shown);
    void ShowItems(HWND window, Shown& shown);
    void ShowSelection(HWND window, Shown& shown);
    void ShowCheck(HWND window, Shown& shown);
    std::map<HWND, Shown> shown_;
};

FltkPresentation presentation;

// Everything the display has sent, Xlib's queue included (events already read from the
// connection leave no byte to wake a wait on it), then the drawing owed.
void TakeDisplayEvents() {
    for (int i = 0; i < 1000; ++i) {
        Fl::wait(0);
        if (!Fl::ready())
            break;
    }
    Fl::flush();
}

std::vector<Fl_Window*> openMessageBoxes; // kept above every other window while open

void RaiseMessageBoxes() {
    for (Fl_Window* box : openMessageBoxes)
        box->show(); // a shown window is raised
}

// A window whose caption bar and frame trovanda-term draws itself (no window manager does).
class FramedWindow : public Fl_Double_Window {
  public:
    FramedWindow(int w, int h, const FrameSizes& frame, bool drawn)
        : Fl_Double_Window(w, h), frame_(frame), drawn_(drawn) {}

  protected:
    void draw() override {
        Fl_Double_Window::draw();
        if (drawn_)
            DrawCaptionAndFrame(w(), h(), frame_, label());
    }

  private:
    FrameSizes frame_;
    bool drawn_;
};

// A message box of the client's: its text, an OK button that answers the layer's box. Where no
// window manager runs, its caption and frame are drawn as a MessageBox's.
void ShowMessageBox(int box, HWND owner, const std::string& text, const std::string& caption) {
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    bool drawn = !WindowManagerRuns();
    FrameSizes frame =
        drawn ? FrameOf(WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME) : FrameSizes{};
    int clientWidth = std::clamp(static_cast<int>(text.size()) * 7 + 40, 200, 600);
    int width = clientWidth + frame.left + frame.right;
    int height = 100 + frame.top + frame.bottom;
    auto* window = new FramedWindow(width, height, frame, drawn);
    window->copy_label(caption.c_str());
    int dx = frame.left, dy = frame.top;
    auto* message = new Fl_Box(dx + 10, dy + 10, clientWidth - 20, 50);
    message->copy_label(text.c_str());
    message->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
    auto* ok = new Fl_Button(dx + clientWidth / 2 - 40, dy + 65, 80, 25, "OK");
    auto answer = [](Fl_Widget* w, void* data) {
        Fl_Window* shown = w->window() ? w->window() : static_cast<Fl_Window*>(w);
        shown->hide();
        std::erase(openMessageBoxes, shown);
        Fl::delete_widget(shown);
        PlatformAnswerMessageBox(static_cast<int>(reinterpret_cast<intptr_t>(data)), IDOK);
    };
    ok->callback(answer, reinterpret_cast<void*>(static_cast<intptr_t>(box)));
    window->callback(answer, reinterpret_cast<void*>(static_cast<intptr_t>(box)));
    window->end();
    // Centred over its owner, and on top of it (there may be no window manager to stack it).
    if (owner == nullptr || !presentation.WidgetOf(owner))
        owner = FindSearchWindow();
    Fl_Widget* over = owner ? presentation.WidgetOf(owner) : nullptr;
    if (over)
        window->position(over->x() + (over->w() - width) / 2,
                         over->y() + (over->h() - height) / 2);
    window->set_modal();
    if (drawn)
        window->clear_border();
    window->show();
    if (over)
        MarkTransientFor(window, static_cast<Fl_Window*>(over));
    openMessageBoxes.push_back(window);
    Fl_Group::current(saved);
    TakeDisplayEvents();
}

// A top-level window of the layer: the close box and the user's resizing go back to the layer.
class LayerWindow : public Fl_Double_Window {
  public:
    LayerWindow(HWND window, int w, int h, const char* title)
        : Fl_Double_Window(w, h, title), window_(window) {
        callback([](Fl_Widget*, void* data) { PlatformClose(static_cast<HWND>(data)); }, window);
    }
    // The window draws its caption and frame itself; its controls lie inside them.
    void DrawFrame(const FrameSizes& frame) {
        frame_ = frame;
        drawnFrame_ = true;
        clear_border();
    }
    bool drawsFrame() const { return drawnFrame_; }
    int clientX() const { return drawnFrame_ ? frame_.left : 0; }
    int clientY() const { return drawnFrame_ ? frame_.top : 0; }
    void resize(int x, int y, int w, int h) override {
        bool sized = w != this->w() || h != this->h();
        Fl_Double_Window::resize(x, y, w, h);
        if (sized && !presentation.applying && shown()) {
            RECT outer, client;
            GetWindowRect(window_, &outer);
            GetClientRect(window_, &client);
            int frameW = (outer.right - outer.left) - client.right;
            int frameH = (outer.bottom - outer.top) - client.bottom;
            PlatformResize(window_, w + frameW, h + frameH);
            // Below the client's minimum the layer kept its size: the window takes it back
            // (there may be no window manager to hold the size range).
            GetClientRect(window_, &client);
            if (client.right != w || client.bottom != h)
                Fl_Double_Window::resize(x, y, std::max<int>(client.right, 1),
                                         std::max<int>(client.bottom, 1));
        }
    }

  protected:
    void draw() override {
        Fl_Double_Window::draw();
        if (drawnFrame_)
            DrawCaptionAndFrame(w(), h(), frame_, label());
    }

  private:
    HWND window_;
    FrameSizes frame_;
    bool drawnFrame_ = false;
};

// The icon the window's class was registered with, given to the window manager before mapping.
void SetWindowIcon(HWND window, Fl_Window* shown) {
    const void* data = nullptr;
    DWORD size = 0;
    IconPixels pixels;
    if (!PlatformWindowIcon(window, &data, &size) ||
        !DecodeIcon(static_cast<const unsigned char*>(data), size, pixels))
        return;
    Fl_RGB_Image image(pixels.rgba.data(), pixels.width, pixels.height, 4);
    shown->icon(&image); // copied
}

bool CopyOnControlC(HWND focus, int flKey, int flState);

void FltkPresentation::Attach() {
    PlatformPresentation callbacks = {};
    callbacks.context = this;
    callbacks.changed = [](void* self, HWND window, int change) {
        static_cast<FltkPresentation*>(self)->Changed(window, change);
    };
    callbacks.coloursAsked = [](void* self, HWND window, const PlatformColours* colours) {
        static_cast<FltkPresentation*>(self)->Colours(window, colours);
    };
    callbacks.messageBox = [](void*, int box, HWND owner, const char* text, const char* caption,
                              UINT) -> int {
        ShowMessageBox(box, owner, text ? text : "", caption ? caption : "");
        return 0; // the layer's nested loop runs until the OK button answers
    };
    callbacks.pump = [](void*) { TakeDisplayEvents(); };
    PlatformSetPresentation(&callbacks);
    ShownWindows windows = {};
    windows.windowOf = [](Fl_Widget* widget) -> HWND {
        auto window = static_cast<HWND>(widget->user_data());
        return window && presentation.WidgetOf(window) == widget ? window : nullptr;
    };
    windows.widgetOf = [](HWND window) { return presentation.WidgetOf(window); };
    windows.ownKey = CopyOnControlC;
    TakeKeysLikeUser32(windows);
}

Fl_Widget* NewLabel(LONG style) {
    auto* label = new ClippedBox(0, 0, 1, 1);
    int align = (style & 3) == SS_RIGHT    ? FL_ALIGN_RIGHT
                : (style & 3) == SS_CENTER ? FL_ALIGN_CENTER
                                           : FL_ALIGN_LEFT;
    label->align(align | FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP); // statics wrap
    return label;
}

Fl_Widget* NewEdit(HWND window) {
    auto* input = new Fl_Input(0, 0, 1, 1);
    input->when(FL_WHEN_CHANGED);
    input->callback(
        [](Fl_Widget* w, void* data) {
            if (!presentation.applying)
                PlatformTypeText(static_cast<HWND>(data), static_cast<Fl_Input*>(w)->value());
        },
        window);
    return input;
}

// A group box, check box, radio button or push button, by the button's style.
Fl_Widget* NewButton(HWND window, LONG style, Kind& kind) {
    int type = style & 0xF;
    if (type == BS_GROUPBOX) {
        kind = Kind::GroupBox;
        auto* box = new ClippedBox(FL_ENGRAVED_FRAME, 0, 0, 1, 1, nullptr);
        box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        return box;
    }
    Fl_Widget* button = nullptr;
    if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
        kind = Kind::CheckBox;
        button = new MarkButton(false);
    } else if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
        kind = Kind::RadioButton;
        button = new MarkButton(true);
    } else {
        kind = Kind::PushButton;
        button = new ClippedButton;
    }
    button->callback(
        [](Fl_Widget*, void* data) {
            if (presentation.applying)
                return;
            HWND clicked = static_cast<HWND>(data);
            PlatformClick(clicked, -1, 0);
            presentation.Changed(clicked, kPresentCheck); // the layer's state wins
        },
        window);
    return button;
}

// What trovanda-term adds to user32's list box: the selected entry (the result list's ftp://
// address) copied to the X clipboard and the primary selection, so that a browser or an ftp
// client takes it with Ctrl+V or the middle button. Nothing is copied without a selection.
void CopySelectedEntry(HWND list) {
    int selected = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (selected < 0)
        return;
    std::string entry = host::ItemText(list, LB_GETTEXTLEN, LB_GETTEXT, selected);
    if (entry.empty())
        return;
    Fl::copy(entry.c_str(), static_cast<int>(entry.size()), 0); // PRIMARY
    Fl::copy(entry.c_str(), static_cast<int>(entry.size()), 1); // CLIPBOARD
}

// Ctrl+C on a list box: its entry copied. Any other key is user32's.
bool CopyOnControlC(HWND focus, int flKey, int flState) {
    if (flKey != 'c' || (flState & (FL_CTRL | FL_ALT)) != FL_CTRL || !focus ||
        host::LowerClassName(focus) != "listbox")
        return false;
    CopySelectedEntry(focus);
    return true;
}

// A list box's widget: its right button opens the menu with "Copy address" (and selects
// nothing, as user32's list box does not); every other event is the browser's.
class ListWidget : public Fl_Hold_Browser {
  public:
    ListWidget() : Fl_Hold_Browser(0, 0, 1, 1) {}
    int handle(int event) override {
        if (event != FL_PUSH || Fl::event_button() != FL_RIGHT_MOUSE)
            return Fl_Hold_Browser::handle(event);
        static const Fl_Menu_Item menu[] = {{"Copy address", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                                            {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
        auto list = static_cast<HWND>(user_data());
        bool selected = SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0;
        Fl_Menu_Item items[2] = {menu[0], menu[1]};
        if (!selected)
            items[0].deactivate();
        const Fl_Menu_Item* chosen = items[0].popup(Fl::event_x(), Fl::event_y());
        if (chosen == &items[0] && IsWindow(list))
            CopySelectedEntry(list);
        return 1;
    }
};

Fl_Widget* NewList(HWND window) {
    auto* list = new ListWidget;
    list->callback(
        [](Fl_Widget* w, void* data) {
            if (!presentation.applying)
                PlatformClick(static_cast<HWND>(data),
                              static_cast<Fl_Hold_Browser*>(w)->value() - 1,
                              Fl::event_clicks() ? 1 : 0);
        },
        window);
    return list;
}

Fl_Widget* NewCombo(HWND window) {
    auto* choice = new Fl_Choice(0, 0, 1, 1);
    choice->callback(
        [](Fl_Widget* w, void* data) {
            if (!presentation.applying)
                PlatformClick(static_cast<HWND>(data), static_cast<Fl_Choice*>(w)->value(), 0);
        },
        window);
    return choice;
}

// The widget for a control of the layer's classes, and its kind; none for another class.
Fl_Widget* NewControlWidget(HWND window, LONG style, Kind& kind) {
    std::string className = host::LowerClassName(window);
    if (IsClassName(className.c_str(), kStaticClass)) {
        kind = Kind::Label;
        return NewLabel(style);
    }
    if (IsClassName(className.c_str(), kEditClass)) {
        kind = Kind::Edit;
        return NewEdit(window);
    }
    if (IsClassName(className.c_str(), kButtonClass))
        return NewButton(window, style, kind);
    if (IsClassName(className.c_str(), kListBoxClass)) {
        kind = Kind::List;
        return NewList(window);
    }
    if (IsClassName(className.c_str(), kComboBoxClass)) {
        kind = Kind::Combo;
        return NewCombo(window);
    }
    return nullptr;
}

void FltkPresentation::Create(HWND window) {
    // A new widget joins no group of its own accord: a control is added to its window's.
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(nullptr);
    Shown shown{Kind::Window, nullptr};
    bool made = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0 ? CreateTopLevel(window, shown)
                                                                    : CreateControl(window, shown);
    Fl_Group::current(saved);
    if (!made)
        return;
    shown.widget->user_data(window); // the way back from a widget to its window
    auto& entry = shown_[window] = shown;
    Place(window, entry);
    ShowText(window, entry);
    if (!IsWindowEnabled(window))
        entry.widget->deactivate();
}

bool FltkPresentation::CreateTopLevel(HWND window, Shown& shown) {
    AddTopLevel(window);
    RECT client;
    GetClientRect(window, &client);
    auto* top = new LayerWindow(window, std::max<LONG>(client.right, 1),
                                std::max<LONG>(client.bottom, 1), nullptr);
    top->copy_label(host::WindowText(window).c_str());
    top->end();
    top->color(FlColour(RGB(192, 192, 192)));
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    if ((style & WS_POPUP) && (style & WS_CAPTION) == WS_CAPTION && !WindowManagerRuns())
        top->DrawFrame(FrameOf(style, static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE))));
    SetWindowIcon(window, top);
    shown.widget = top;
    return true;
}

// The base units of a dialog's font, as the layer maps dialog units (4 x 8 of them).
void DialogBaseUnits(HWND dialog, int& x, int& y) {
    RECT units = {0, 0, 4, 8};
    if (!MapDialogRect(dialog, &units))
        units = RECT{0, 0, 6, 12}; // not made from a template: the client's faces' units
    x = static_cast<int>(units.right);
    y = static_cast<int>(units.bottom);
}

// Texts in the font size measured for the dialog's base units.
void ShowInDialogFont(HWND dialog, Kind kind, Fl_Widget* widget) {
    int x, y;
    DialogBaseUnits(dialog, x, y);
    int size = FontSizeForBaseUnits(x, y);
    widget->labelfont(DialogFont());
    widget->labelsize(size);
    if (kind == Kind::Edit) {
        static_cast<Fl_Input*>(widget)->textfont(DialogFont());
        static_cast<Fl_Input*>(widget)->textsize(size);
    } else if (kind == Kind::List) {
        static_cast<Fl_Hold_Browser*>(widget)->textfont(DialogFont());
        static_cast<Fl_Hold_Browser*>(widget)->textsize(size);
    } else if (kind == Kind::Combo) {
        static_cast<Fl_Choice*>(widget)->textfont(DialogFont());
        static_cast<Fl_Choice*>(widget)->textsize(size);
    }
}

bool FltkPresentation::CreateControl(HWND window, Shown& shown) {
    auto parent = shown_.find(GetParent(window));
    if (parent == shown_.end() || parent->second.kind != Kind::Window)
        return false; // a control's own parts (a combo box's list): drawn by the control
    LONG style = GetWindowLongA(window, GWL_STYLE);
    Fl_Widget* widget = NewControlWidget(window, style, shown.kind);
    if (!widget)
        return false;
    ShowInDialogFont(GetParent(window), shown.kind, widget);
    LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    if ((shown.kind == Kind::Edit || shown.kind == Kind::List) &&
        ((style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE)))
        widget->box(ClientEdgeBox()); // a bordered control of a 3-D dialog: sunken
    if ((style & WS_TABSTOP) == 0)
        widget->clear_visible_focus(); // Tab passes it by, as the dialog manager does
    static_cast<Fl_Group*>(parent->second.widget)->add(widget);
    shown.widget = widget;
    return true;
}

void FltkPresentation::Place(HWND window, Shown& shown) {
    if (shown.kind == Kind::Window) {
        RECT client, outer;
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        if (static_cast<LayerWindow*>(shown.widget)->drawsFrame()) {
            shown.widget->resize(outer.left, outer.top, outer.right - outer.left,
                                 outer.bottom - outer.top);
            return;
        }
        shown.widget->resize(outer.left, outer.top, std::max<LONG>(client.right, 1),
                             std::max<LONG>(client.bottom, 1));
        MINMAXINFO sizes = {};
        SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&sizes));
        int frameW = (outer.right - outer.left) - client.right;
        int frameH = (outer.bottom - outer.top) - client.bottom;
        if (sizes.ptMinTrackSize.x > 0)
            static_cast<Fl_Window*>(shown.widget)
                ->size_range(std::max<int>(1, sizes.ptMinTrackSize.x - frameW),
                             std::max<int>(1, sizes.ptMinTrackSize.y - frameH));
        return;
    }
    RECT rect = ControlRect(window);
    int height = rect.bottom - rect.top;
    int dx = 0, dy = 0;
    if (auto* top = dynamic_cast<LayerWindow*>(shown.widget->parent())) {
        dx = top->clientX();
        dy = top->clientY();
    }
    shown.widget->resize(rect.left + dx, rect.top + dy, rect.right - rect.left,
                         std::max(height, 1));
    shown.widget->redraw();
}

void FltkPresentation::ShowText(HWND window, Shown& shown) {
    std::string text = host::WindowText(window);
    switch (shown.kind) {
    case Kind::Edit: {
        auto* input = static_cast<Fl_Input*>(shown.widget);
        if (text != input->value())
            input->value(text.c_str());
        break;
    }
    case Kind::List:
    case Kind::Combo:
        break;
    case Kind::Label:
    case Kind::GroupBox:
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::RadioButton: {
        // "&" marks a mnemonic in Windows; FLTK draws it the same way with "&".
        shown.widget->copy_label(text.c_str());
        break;
    }
    case Kind::Window:
        shown.widget->copy_label(text.c_str());
        break;
    }
    shown.widget->redraw();
}

void FltkPresentation::ShowItems(HWND window, Shown& shown) {
    if (shown.kind == Kind::List) {
        auto* list = static_cast<Fl_Hold_Browser*>(shown.widget);
        list->clear();
        int count = static_cast<int>(SendMessageA(window, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string item = host::ItemText(window, LB_GETTEXTLEN, LB_GETTEXT, i);
            // FLTK's browser reads "@" as a format: shown as typed.
            std::string shownText;
            for (char c : item)
                shownText += c == '@' ? std::string("@@") : std::string(1, c);
            list->add(shownText.c_str());
        }
        ShowSelection(window, shown);
    } else if (shown.kind == Kind::Combo) {
        auto* choice = static_cast<Fl_Choice*>(shown.widget);
        choice->clear();
        int count = static_cast<int>(SendMessageA(window, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string item = host::ItemText(window, CB_GETLBTEXTLEN, CB_GETLBTEXT, i);
            // Menu item texts: "/", "&", "_" and "\" have meanings; added as plain labels.
            choice->add("x");
            choice->replace(i, item.c_str());
        }
        ShowSelection(window, shown);
    }
}

void FltkPresentation::ShowSelection(HWND window, Shown& shown) {
    if (shown.kind == Kind::List) {
        int selected = static_cast<int>(SendMessageA(window, LB_GETCURSEL, 0, 0));
        static_cast<Fl_Hold_Browser*>(shown.widget)->value(selected < 0 ? 0 : selected + 1);
    } else if (shown.kind == Kind::Combo) {
        int selected = static_cast<int>(SendMessageA(window, CB_GETCURSEL, 0, 0));
        static_cast<Fl_Choice*>(shown.widget)->value(selected);
    }
    shown.widget->redraw();
}

void FltkPresentation::ShowCheck(HWND window, Shown& shown) {
    if (shown.kind == Kind::CheckBox || shown.kind == Kind::RadioButton) {
        LRESULT check = SendMessageA(window, BM_GETCHECK, 0, 0);
        static_cast<Fl_Button*>(shown.widget)->value(check == BST_CHECKED ? 1 : 0);
    } else if (shown.kind == Kind::PushButton) {
        static_cast<Fl_Button*>(shown.widget)->value(0);
    }
}

// The field's selection as the layer has it (the dialog manager selects the whole text of a field
// that Tab reaches); a click places FLTK's caret itself and is not overridden.
void ShowEditSelection(HWND edit, Fl_Input* input) {
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    input->position(static_cast<int>(end), static_cast<int>(start));
}

void FltkPresentation::Destroy(HWND window) {
    auto found = shown_.find(window);
    if (found == shown_.end())
        return;
    Fl_Widget* widget = found->second.widget;
    if (found->second.kind == Kind::Window) {
        // Its children's widgets go with it.
        for (auto it = shown_.begin(); it != shown_.end();) {
            if (it->first != window && GetParent(it->first) == window)
                it = shown_.erase(it);
            else
                ++it;
        }
        widget->hide();
    } else if (widget->parent()) {
        widget->parent()->remove(widget);
    }
    shown_.erase(window);
    Fl::delete_widget(widget);
}

void FltkPresentation::Changed(HWND window, int change) {
    applying = true;
    if (change == kPresentCreated) {
        Create(window);
    } else if (change == kPresentDestroyed) {
        Destroy(window);
    } else if (auto found = shown_.find(window); found != shown_.end()) {
        Shown& shown = found->second;
        switch (change) {
        case kPresentShown:
            ShowOrHide(window, shown);
            break;
        case kPresentText:
            ShowText(window, shown);
            break;
        case kPresentEnabled:
            if (IsWindowEnabled(window))
                shown.widget->activate();
            else
                shown.widget->deactivate();
            break;
        case kPresentCheck:
            ShowCheck(window, shown);
            break;
        case kPresentItems:
            ShowItems(window, shown);
            break;
        case kPresentSelection:
            ShowSelection(window, shown);
            break;
        case kPresentGeometry:
            Place(window, shown);
            break;
        case kPresentFocus:
            // Also a control that Tab passes by (the result list) has the keys once it has
            // the layer's focus.
            Fl::focus(shown.widget);
            if (shown.kind == Kind::Edit && Fl::event() != FL_PUSH)
                ShowEditSelection(window, static_cast<Fl_Input*>(shown.widget));
            shown.widget->redraw();
            break;
        case kPresentInvalidated:
            ApplyColours(window);
            shown.widget->redraw();
            break;
        default:
            break;
        }
    }
    applying = false;
}

void FltkPresentation::ShowOrHide(HWND window, Shown& shown) {
    if (!IsWindowVisible(window)) {
        shown.widget->hide();
        return;
    }
    shown.widget->show();
    RaiseMessageBoxes();
    if (shown.kind != Kind::Window)
        return;
    if (HWND owner = GetWindow(window, GW_OWNER); owner && WidgetOf(owner))
        MarkTransientFor(static_cast<Fl_Window*>(shown.widget),
                         static_cast<Fl_Window*>(WidgetOf(owner)));
    ShowControlsOf(window);
    ApplyColours(window);
    if (reportGeometry && HasClass(window, kSearchWindowClass)) {
        reportGeometry = false; // the first showing only
        ReportGeometry(window);
    }
    if (reportLabelInk && HasClass(window, kSearchWindowClass)) {
        reportLabelInk = false;
        ReportLabelInk(window);
    }
}

// Every control of a window as the layer has it now, then the colours it asks for.
void FltkPresentation::ShowControlsOf(HWND window) {
    for (auto& [control, child] : shown_) {
        if (GetParent(control) != window)
            continue;
        ShowItems(control, child);
        ShowCheck(control, child);
        if (child.kind == Kind::Edit) // typing stops at the field's limit, as in user32
            static_cast<Fl_Input*>(child.widget)
                ->maximum_size(static_cast<int>(SendMessageA(control, EM_GETLIMITTEXT, 0, 0)));
        ApplyColours(control);
    }
}

void FltkPresentation::ReportGeometry(HWND window) {
    int baseX, baseY, measuredX, measuredY;
    DialogBaseUnits(window, baseX, baseY);
    int size = FontSizeForBaseUnits(baseX, baseY, &measuredX, &measuredY);
    printf("font %d measures %d %d for base units %d %d\n", size, measuredX, measuredY, baseX,
           baseY);
    for (HWND control = GetWindow(window, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        auto child = shown_.find(control);
        if (child == shown_.end() || GetDlgCtrlID(control) <= 0)
            continue;
        Fl_Widget* w = child->second.widget;
        printf("control %d %d %d %d %d\n", GetDlgCtrlID(control), w->x(), w->y(), w->w(), w->h());
    }
    fflush(stdout);
}

// Each control with a text drawn alone on its window's background and read back from the
// display: "ink ID X Y W H inside N outside M", the pixels not of the background within its
// rectangle and beyond it. Then the window is drawn whole again.
void FltkPresentation::ReportLabelInk(HWND window) {
    auto* top = static_cast<Fl_Window*>(WidgetOf(window));
    if (!top)
        return;
    applying = true;
    // Read back only once the server shows it (a picture of a window not yet mapped is black).
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes attributes;
        if (fl_xid(top) && XGetWindowAttributes(fl_display, fl_xid(top), &attributes) &&
            attributes.map_state == IsViewable)
            break;
        Fl::wait(0.01);
    }
    TakeDisplayEvents();
    unsigned char backR, backG, backB;
    Fl::get_color(top->color(), backR, backG, backB);
    std::vector<std::pair<HWND, Fl_Widget*>> controls;
    for (HWND control = GetWindow(window, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT))
        if (auto child = shown_.find(control); child != shown_.end())
            controls.emplace_back(control, child->second.widget);
    std::vector<bool> visible;
    for (auto& [control, widget] : controls)
        visible.push_back(widget->visible() != 0);
    for (auto& [control, alone] : controls) {
        Kind kind = shown_[control].kind;
        bool labelled = kind == Kind::Label || kind == Kind::GroupBox ||
                        kind == Kind::PushButton || kind == Kind::CheckBox ||
                        kind == Kind::RadioButton;
        if (!labelled || host::WindowText(control).empty())
            continue;
        for (auto& [other, widget] : controls) {
            if (widget == alone)
                widget->show();
            else
                widget->hide();
        }
        top->redraw();
        Fl::flush();
        XSync(fl_display, False);
        top->make_current();
        int width = top->w(), height = top->h();
        unsigned char* pixels = fl_read_image(nullptr, 0, 0, width, height);
        long inside = 0, outside = 0;
        for (int y = 0; pixels && y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = pixels + (y * width + x) * 3;
                if (p[0] == backR && p[1] == backG && p[2] == backB)
                    continue;
                bool within = x >= alone->x() && x < alone->x() + alone->w() && y >= alone->y() &&
                              y < alone->y() + alone->h();
                ++(within ? inside : outside);
            }
        delete[] pixels;
        printf("ink %d %d %d %d %d inside %ld outside %ld\n", GetDlgCtrlID(control), alone->x(),
               alone->y(), alone->w(), alone->h(), inside, outside);
    }
    for (size_t i = 0; i < controls.size(); ++i)
        if (visible[i])
            controls[i].second->show();
    top->redraw();
    Fl::flush();
    fflush(stdout);
    applying = false;
}

void FltkPresentation::ApplyColours(HWND window) {
    PlatformColours colours;
    if (PlatformQueryColours(window, &colours))
        Colours(window, &colours);
}

void FltkPresentation::Colours(HWND window, const PlatformColours* colours) {
    auto found = shown_.find(window);
    if (found == shown_.end())
        return;
    Shown& shown = found->second;
    Fl_Widget* widget = shown.widget;
    widget->labelcolor(FlColour(colours->text));
    widget->color(FlColour(colours->brush));
    if (shown.kind == Kind::Edit)
        static_cast<Fl_Input*>(widget)->textcolor(FlColour(colours->text));
    widget->redraw();
}

volatile sig_atomic_t quitSignalled = 0;

// The messages waiting, a bounded number of them; a quit signal stops the run at the next message
// (each board notification may read a lot), so that the loop acts on it at once.
void RunMessages(BoardSession& session) {
    MSG message;
    for (int i = 0; i < 10000 && !quitSignalled && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
         ++i)
        DispatchTerminalMessage(message);
    (void)session;
}

void OnQuitSignal(int) {
    quitSignalled = 1;
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = write(quitPipe[1], &wake, 1);
}

void CatchQuitSignals() {
    if (pipe(quitPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

} // namespace

void ReportGeometryOnShow(bool report) {
    reportGeometry = report;
}

void ReportLabelInkOnShow(bool report) {
    reportLabelInk = report;
}

HWND FindSearchWindow() {
    for (HWND window : topLevelWindows) {
        if (IsWindow(window) && HasClass(window, kSearchWindowClass))
            return window;
    }
    return nullptr;
}

bool DisplayAvailable(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0) {
        why = "no display: DISPLAY is not set";
        return false;
    }
    return true;
}

void RunTerminalLoop(BoardSession& session, bool headless, int offerSeconds) {
    // One wait for everything: the layer's (the board's socket, posted messages), which also
    // watches the display's connection and the quit pipe. FLTK then takes its events without
    // waiting. No loop spins: with nothing to do the wait has no time limit.
    CatchQuitSignals();
    if (headless) {
        // Windows are followed all the same (the search window is found, its list read).
        PlatformPresentation callbacks = {};
        callbacks.changed = [](void*, HWND window, int change) {
            if (change == kPresentCreated && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0)
                AddTopLevel(window);
        };
        PlatformSetPresentation(&callbacks);
    } else {
        presentation.Attach();
        fl_open_display();
        PlatformWatchDescriptor(ConnectionNumber(fl_display));
    }
    PlatformWatchDescriptor(quitPipe[0]);
    using Clock = std::chrono::steady_clock;
    auto offerDeadline = Clock::now() + std::chrono::seconds(offerSeconds);
    for (;;) {
        if (!headless)
            Fl::wait(0);
        RunMessages(session);
        if (session.done())
            break;
        int timeout = -1;
        if (!session.opened()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(offerDeadline - Clock::now());
            timeout = std::max<int>(0, static_cast<int>(left.count()) + 1);
            if (left.count() <= 0) {
                session.OfferTimeUp();
                continue;
            }
        }
        if (!headless) {
            Fl::flush(); // what the messages changed is drawn before the wait
            if (Fl::ready())
                timeout = 0;
        }
        PlatformWaitForMessage(timeout);
        char buffer[16];
        pollfd quit = {quitPipe[0], POLLIN, 0};
        if (poll(&quit, 1, 0) > 0 && read(quitPipe[0], buffer, sizeof buffer) > 0)
            session.Quit();
    }
    RunMessages(session);
    if (!headless)
        Fl::wait(0);
}

} // namespace trovanda::term
