/*
 * Draws every icon as a short sequence of filled and stroked shapes on a 64 x 64 grid, one free
 * function per icon, where later shapes are painted over earlier ones. painterFor maps an Icon
 * value to its function, and iconPixmap runs that function on a transparent pixmap scaled from the
 * grid to the size asked for. icon() gathers several such pixmaps into one QIcon, iconAt hands out
 * a single one, and swatch paints a framed colour sample. shade turns a palette value into a
 * QColor for all of them.
 */
#include "art/Art.h"
#include "art/ArtPaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>

namespace velmo::art
{

// QColor::fromRgb(QRgb) always makes an opaque colour, so the opacity is set afterwards;
// shade(colour::Mid, 120) in drawWeb gives a see-through fill, and the default 255 keeps it solid.
QColor shade(unsigned rgb, int alpha)
{
    QColor col = QColor::fromRgb(QRgb(rgb));
    col.setAlpha(alpha);
    return col;
}

namespace
{

// Every icon is drawn on a 64 x 64 grid and scaled to the size asked for.
using IconPainter = void (*)(QPainter &);

// Order matters here: the sage folder back and tab come first, then the white sheet over them,
// then the deep front flap over the sheet's lower part, so the sheet looks tucked into the folder.
void drawRecords(QPainter &p)
{
    // A case file: a sheet with lines in front of a tabbed folder.
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Sage));
    p.drawRoundedRect(QRectF(8, 14, 48, 42), 5, 5);
    p.drawRoundedRect(QRectF(8, 9, 20, 10), 3, 3);
    p.setBrush(Qt::white);
    p.setPen(QPen(shade(colour::Deep), 2.5));
    p.drawRoundedRect(QRectF(16, 6, 34, 44), 3, 3);
    p.setPen(QPen(shade(colour::Mid), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int y = 16; y <= 40; y += 8)
        p.drawLine(QPointF(22, y), QPointF(y == 40 ? 34 : 44, y));
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    p.drawRoundedRect(QRectF(8, 34, 48, 22), 5, 5);
    p.setBrush(shade(colour::Warm));
    // The warm dot is centred on the flap: x 27 + 10 / 2 = 32, the middle of the grid.
    p.drawEllipse(QRectF(27, 40, 10, 10));
}

// The connector lines are stroked before the boxes, so each box hides the line ends under it; the
// branches at y 32 and y 48 end at x 34, inside the boxes centred on those heights.
void drawCategories(QPainter &p)
{
    // A small tree of categories.
    p.setPen(QPen(shade(colour::Mid), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(18, 20), QPointF(18, 48));
    p.drawLine(QPointF(18, 32), QPointF(34, 32));
    p.drawLine(QPointF(18, 48), QPointF(34, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    p.drawRoundedRect(QRectF(8, 6, 22, 16), 4, 4);
    p.setBrush(shade(colour::Sage));
    p.drawRoundedRect(QRectF(32, 24, 24, 16), 4, 4);
    p.setBrush(shade(colour::Warm));
    p.drawRoundedRect(QRectF(32, 40, 24, 16), 4, 4);
}

// Two figures, each a head circle plus shoulders; the sage one behind is painted first and the
// deep one in front overlaps it. Each shoulder curve rises from its bottom corners to control
// points higher up, and closeSubpath closes it along the bottom edge.
void drawOperators(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Sage));
    p.drawEllipse(QRectF(34, 12, 18, 18));
    QPainterPath back;
    back.moveTo(28, 56);
    back.cubicTo(28, 38, 58, 38, 58, 56);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(shade(colour::Deep));
    p.drawEllipse(QRectF(14, 8, 22, 22));
    QPainterPath front;
    front.moveTo(4, 58);
    front.cubicTo(4, 34, 46, 34, 46, 58);
    front.closeSubpath();
    p.drawPath(front);
}

void drawCompany(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    p.drawRoundedRect(QRectF(10, 12, 30, 46), 3, 3);
    p.setBrush(shade(colour::Mid));
    p.drawRoundedRect(QRectF(36, 26, 20, 32), 3, 3);
    p.setBrush(shade(colour::Warm));
    // Four rows by two columns of windows, at x 16 and 27 and y 18 to 45, all inside the tall
    // building that spans x 10 to 40.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRect(QRectF(16 + col * 11, 18 + row * 9, 6, 5));
    p.setBrush(shade(colour::Light));
    p.drawRect(QRectF(41, 32, 10, 5));
    p.drawRect(QRectF(41, 41, 10, 5));
    p.setBrush(shade(colour::Sage));
    p.drawRect(QRectF(4, 56, 56, 4));
}

void drawBackup(QPainter &p)
{
    // A stack of discs with a turning arrow before it.
    p.setPen(Qt::NoPen);
    // Three discs, top to bottom at y 10, 23 and 36, each 11 high so they never overlap; only the
    // top one (i == 0) is deep.
    for (int i = 2; i >= 0; --i) {
        p.setBrush(shade(i == 0 ? colour::Deep : colour::Mid));
        p.drawRoundedRect(QRectF(8, 10 + i * 13, 34, 11), 5, 5);
    }
    p.setBrush(shade(colour::Light));
    p.drawEllipse(QRectF(30, 30, 30, 30));
    QPen arrow(shade(colour::Warm), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: the arc starts at the top of its circle (90°)
    // and runs 270°, leaving a quarter open where the arrowhead below sits.
    p.drawArc(QRectF(36, 36, 18, 18), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Warm));
    p.drawPolygon(QPolygonF({QPointF(45, 30), QPointF(52, 36), QPointF(44, 41)}));
}

// The five rules run from y 17 to 45, 7 apart; the seal disc, painted later, covers the sheet's
// lower right corner, and the white tick is drawn over the seal.
void drawLog(QPainter &p)
{
    // A ruled sheet with a seal in its corner: the log that shows tampering.
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    p.drawRoundedRect(QRectF(10, 6, 38, 50), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(14, 10, 30, 42));
    QPen line(shade(colour::Mid), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(19, 17 + i * 7), QPointF(39, 17 + i * 7));
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Warm));
    p.drawEllipse(QRectF(36, 38, 22, 22));
    QPen tick(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(41, 49), QPointF(46, 54), QPointF(53, 44)}));
}

// The cover is a six-sided shape that dips to x 32 at top and bottom; the two pages are mirror
// images about x 32 with a 2 px gap, so the cover shows through as the spine.
void drawHelp(QPainter &p)
{
    // An open book.
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    QPainterPath cover;
    cover.moveTo(4, 16);
    cover.lineTo(32, 20);
    cover.lineTo(60, 16);
    cover.lineTo(60, 54);
    cover.lineTo(32, 58);
    cover.lineTo(4, 54);
    cover.closeSubpath();
    p.drawPath(cover);
    p.setBrush(Qt::white);
    QPainterPath left;
    left.moveTo(8, 12);
    left.quadTo(22, 10, 31, 17);
    left.lineTo(31, 53);
    left.quadTo(22, 47, 8, 49);
    left.closeSubpath();
    p.drawPath(left);
    QPainterPath right;
    right.moveTo(56, 12);
    right.quadTo(42, 10, 33, 17);
    right.lineTo(33, 53);
    right.quadTo(42, 47, 56, 49);
    right.closeSubpath();
    p.drawPath(right);
    p.setPen(QPen(shade(colour::Sage), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Four text lines per page at y 22, 28, 34 and 40, each dropping 1 px towards the spine.
    for (int y = 22; y <= 40; y += 6) {
        p.drawLine(QPointF(13, y), QPointF(26, y + 1));
        p.drawLine(QPointF(38, y + 1), QPointF(51, y));
    }
}

void drawExit(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Deep));
    p.drawRoundedRect(QRectF(8, 6, 30, 52), 3, 3);
    p.setBrush(shade(colour::Light));
    p.drawRect(QRectF(13, 11, 20, 42));
    p.setBrush(shade(colour::Warm));
    p.drawEllipse(QRectF(27, 30, 4, 4));
    // The red arrow leaves the door: a shaft from x 30 to 56 at y 32, and two heads meeting at its
    // tip (56, 32).
    p.setPen(QPen(shade(colour::DateRed), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(30, 32), QPointF(56, 32));
    p.drawLine(QPointF(46, 22), QPointF(56, 32));
    p.drawLine(QPointF(46, 42), QPointF(56, 32));
}

void drawWeb(QPainter &p)
{
    p.setPen(QPen(Qt::white, 3.2));
    p.setBrush(shade(colour::Mid, 120));
    p.drawEllipse(QRectF(6, 6, 52, 52));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(20, 6, 24, 52));
    p.drawLine(QPointF(32, 6), QPointF(32, 58));
    p.drawLine(QPointF(6, 32), QPointF(58, 32));
    // Each latitude arc takes the half of an ellipse nearer the globe's middle: 200° to 340° is
    // the lower half of the upper ellipse, and 20° to 160° the upper half of the lower one.
    p.drawArc(QRectF(10, -8, 44, 30), 200 * 16, 140 * 16);
    p.drawArc(QRectF(10, 42, 44, 30), 20 * 16, 140 * 16);
}

// The back panel with its tab, shared by both folder icons; its colours are given directly rather
// than taken from the palette.
void folderBack(QPainter &p)
{
    p.setPen(QPen(shade(0xb8893a), 2));
    p.setBrush(shade(0xe3b35b));
    QPainterPath back;
    back.moveTo(6, 14);
    back.lineTo(24, 14);
    back.lineTo(29, 20);
    back.lineTo(58, 20);
    back.lineTo(58, 54);
    back.lineTo(6, 54);
    back.closeSubpath();
    p.drawPath(back);
}

void drawFolderClosed(QPainter &p)
{
    folderBack(p);
    p.setPen(QPen(shade(0xb8893a), 2));
    p.setBrush(shade(colour::Warm));
    // The closed front covers the back from y 25 down to its bottom edge at 54.
    p.drawRoundedRect(QRectF(6, 25, 52, 29), 2, 2);
}

void drawFolderOpen(QPainter &p)
{
    folderBack(p);
    p.setPen(QPen(shade(0xb8893a), 2));
    p.setBrush(Qt::white);
    // A white sheet sticks up from inside the open folder; the front flap drawn after it is
    // skewed, its top edge (14 to 62) shifted right of its bottom (6 to 54).
    p.drawRect(QRectF(12, 22, 40, 20));
    p.setBrush(shade(colour::Warm));
    QPainterPath flap;
    flap.moveTo(14, 30);
    flap.lineTo(62, 30);
    flap.lineTo(54, 54);
    flap.lineTo(6, 54);
    flap.closeSubpath();
    p.drawPath(flap);
}

void drawLeaf(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(shade(0x5e9f80));
    QPainterPath leaf;
    // Two cubic curves run from the stem point (12, 52) to the tip (56, 8) and back, giving the
    // leaf's two edges; the vein and the stem start from that same point.
    leaf.moveTo(12, 52);
    leaf.cubicTo(8, 22, 30, 8, 56, 8);
    leaf.cubicTo(56, 34, 42, 56, 12, 52);
    p.drawPath(leaf);
    p.setPen(QPen(shade(colour::Light), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 52), QPointF(44, 20));
    p.setPen(QPen(shade(0x3f7a5e), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 52), QPointF(6, 58));
}

// Two leaves leaning together: care given and received.
void drawMotif(QPainter &p)
{
    // The second leaf mirrors the first about x 32 (each x becomes 64 − x), leaving a 2 px gap
    // between their bases.
    p.setPen(Qt::NoPen);
    p.setBrush(shade(colour::Sage));
    QPainterPath a;
    a.moveTo(31, 52);
    a.cubicTo(14, 46, 10, 26, 18, 12);
    a.cubicTo(30, 22, 34, 38, 31, 52);
    p.drawPath(a);
    p.setBrush(shade(colour::Warm));
    QPainterPath b;
    b.moveTo(33, 52);
    b.cubicTo(50, 46, 54, 26, 46, 12);
    b.cubicTo(34, 22, 30, 38, 33, 52);
    p.drawPath(b);
}

void drawApp(QPainter &p)
{
    // The gradient runs diagonally from Mid at the top left to Deep at the bottom right; the
    // rounded square keeps a 2 px margin, and the Motif leaves are painted over it.
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, shade(colour::Mid));
    g.setColorAt(1, shade(colour::Deep));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    drawMotif(p);
}

IconPainter painterFor(Icon which)
{
    // Each enumerator has its own case; the drawApp fallback only serves a value cast into the
    // enum from outside its list.
    switch (which) {
    case Icon::Records:
        return drawRecords;
    case Icon::Categories:
        return drawCategories;
    case Icon::Operators:
        return drawOperators;
    case Icon::Company:
        return drawCompany;
    case Icon::Help:
        return drawHelp;
    case Icon::Backup:
        return drawBackup;
    case Icon::Log:
        return drawLog;
    case Icon::Exit:
        return drawExit;
    case Icon::Web:
        return drawWeb;
    case Icon::FolderClosed:
        return drawFolderClosed;
    case Icon::Leaf:
        return drawLeaf;
    case Icon::FolderOpen:
        return drawFolderOpen;
    case Icon::App:
        return drawApp;
    case Icon::Motif:
        return drawMotif;
    }
    return drawApp;
}

} // namespace

QPixmap iconPixmap(Icon which, int size)
{
    QPixmap pm(size, size);
    // The transparent fill keeps everything outside the shapes see-through, including the rounded
    // corners of the App icon.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 64-grid onto the pixmap: at size 16 the factor is 0.25, so the grid point
    // (32, 32) lands on (8, 8).
    p.scale(size / 64.0, size / 64.0);
    painterFor(which)(p);
    return pm;
}

QIcon swatch(const QColor &colour, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(colour);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    // A one-pixel frame of width − 1 by height − 1 stays inside the pixmap: at 16 x 16 it covers
    // pixels 0 to 15.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pm);
}

QPixmap iconAt(Icon which, int size)
{
    return iconPixmap(which, size);
}

QIcon icon(Icon which)
{
    QIcon ic;
    // Each size is painted separately, so the QIcon picks a pixmap drawn at that size instead of
    // resampling one bitmap.
    for (int size : {16, 24, 32, 48, 64})
        ic.addPixmap(iconPixmap(which, size));
    return ic;
}

} // namespace velmo::art
