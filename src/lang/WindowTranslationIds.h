#pragma once

#include <span>

namespace sentrovel {

// One translatable property of a window: the language files' section (the
// window's name) and translation ID, the component and property it names, and
// the text the window is designed with (the built-in English).
struct WindowTranslationId {
    const char* section;
    int id;
    const char* component;
    const char* property;
    const char* designedText;
};

// Every translatable property of the program's windows, by window and ID.
std::span<const WindowTranslationId> windowTranslationIds();

} // namespace sentrovel
