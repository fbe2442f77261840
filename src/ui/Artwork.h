#pragma once

#include <QIcon>
#include <QPixmap>

namespace sentrovel {

// The pictures of the windows: our own drawings, as SVG, so they stay sharp at any
// screen density.
namespace Artwork {

QIcon applicationIcon();
// A 24-pixel picture of a button: "users", "web-server-running", "accept" ...; light on a
// desktop with a dark palette.
QIcon button(const char* name);
// The 128-pixel IP status picture: 0 updated, 1 error, 2 exception, 3 checking.
QIcon ipStatus(int pictureIndex);
QIcon makerLogo();
// The icon drawn at `size` for a widget on a screen of `devicePixelRatio`.
QPixmap pixmap(const QIcon& icon, int size, qreal devicePixelRatio);

} // namespace Artwork

} // namespace sentrovel
