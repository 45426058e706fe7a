#pragma once
// What the icons and the pictures share inside the art folder.
#include <QColor>
#include <QPixmap>

namespace velmo::art
{

enum class Icon; // Art.h

// A colour of the palette (0xRRGGBB) with the given opacity.
QColor shade(unsigned rgb, int alpha = 255);
// The icon drawn at size x size pixels.
QPixmap iconPixmap(Icon which, int size);

} // namespace velmo::art
