#pragma once
// The pictures behind the login window's two panels, drawn by the program:
// soft blue-green gradients, a small leaf emblem and the program's title.
#include <QPixmap>
#include <QRect>
#include <QSize>

namespace velmo::loginart
{

// The login window's fixed size; the pictures are drawn for it.
inline constexpr QSize kWindowSize{981, 494};

QPixmap splashPicture();
QPixmap loginPicture();

// Where the login panel's picture leaves a light card for the boxes and buttons.
QRect loginCardRect();

} // namespace velmo::loginart
