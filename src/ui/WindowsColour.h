#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace sentrovel {

// A colour given as a Windows colour number, 0x00BBGGRR: 13464869 (0xCD7525) is
// blue 0xCD, green 0x75, red 0x25.
inline QColor windowsColour(std::uint32_t number) {
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

// Whether the desktop's palette is a dark one: light text on dark windows.
inline bool isDarkPalette(const QPalette& palette = QGuiApplication::palette()) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// A designed background as this desktop shows it: as designed in a light palette; in a dark one
// white is the palette's base and a tint becomes a dark shade of its hue, under light text.
inline QColor surfaceColour(std::uint32_t design, const QPalette& palette = QGuiApplication::palette()) {
    const QColor designed = windowsColour(design);
    if (!isDarkPalette(palette))
        return designed;
    if (designed == Qt::white)
        return palette.color(QPalette::Base);
    return QColor::fromHsl(designed.hslHue(), designed.hslSaturation() / 2, 64);
}

// A designed text colour as this desktop shows it: as designed in a light palette; a light shade
// of its hue in a dark one, so it reads on the dark windows.
inline QColor textColour(std::uint32_t design, const QPalette& palette = QGuiApplication::palette()) {
    const QColor designed = windowsColour(design);
    if (!isDarkPalette(palette))
        return designed;
    return QColor::fromHsl(designed.hslHue(), designed.hslSaturation(), std::max(designed.lightness(), 170));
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
