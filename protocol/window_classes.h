// The window classes the search window is made of, named once: the system's control classes that
// the layer registers and the hosts look for, the dialog class, and the client's own class of the
// search window. The system compares class names without regard to case (IsClassName).
#pragma once

// X(Name, class name): the constant is k<Name>Class.
#define TROVANDA_WINDOW_CLASSES(X)                                                                 \
    X(Button, "Button")     /* push buttons, radio buttons, check boxes, group boxes */            \
    X(Edit, "Edit")         /* the find, domain and path fields */                                 \
    X(Static, "Static")     /* labels, the status line, the wait text */                           \
    X(ListBox, "ListBox")   /* the result list */                                                  \
    X(ComboBox, "ComboBox") /* the server list */                                                  \
    X(Dialog, "#32770")     /* the dialog manager's windows: the wait box, message boxes */        \
    X(SearchWindow, "TrovanPA") /* the client's search window (dialog 1's CLASS) */

#define TROVANDA_WINDOW_CLASS_NAME(Name, text) inline constexpr char k##Name##Class[] = text;
TROVANDA_WINDOW_CLASSES(TROVANDA_WINDOW_CLASS_NAME)
#undef TROVANDA_WINDOW_CLASS_NAME

// 1 when name is className, ASCII letters compared without regard to case; 0 otherwise.
inline int IsClassName(const char* name, const char* className) {
    if (name == 0 || className == 0)
        return 0;
    for (;; ++name, ++className) {
        char a = *name >= 'A' && *name <= 'Z' ? (char)(*name - 'A' + 'a') : *name;
        char b = *className >= 'A' && *className <= 'Z' ? (char)(*className - 'A' + 'a') : *className;
        if (a != b)
            return 0;
        if (a == 0)
            return 1;
    }
}
