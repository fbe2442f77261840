#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <cstdint>

namespace sentrovel {

// A colour given as a Windows colour number, 0x00BBGGRR: 13464869 (0xCD7525) is
// blue 0xCD, green 0x75, red 0x25.
inline QColor windowsColour(std::uint32_t number) {
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

// The colour a label's (or any widget's) text is drawn in.
inline void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette look = widget->palette();
    look.setColor(QPalette::WindowText, colour);
    widget->setPalette(look);
}

// The colours the windows are designed with.
namespace designColour {
inline constexpr std::uint32_t makerBlue = 13464869;      // the maker's name, a hovered web address
inline constexpr std::uint32_t changedYellow = 8454143;   // a settings control changed, not applied
inline constexpr std::uint32_t white = 16777215;          // a settings control as applied
inline constexpr std::uint32_t usersLightBlue = 16113353; // the users dialog's background
} // namespace designColour

} // namespace sentrovel
