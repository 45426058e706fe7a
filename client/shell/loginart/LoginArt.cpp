/*
 * Paints the login window's two pictures onto white canvases of kWindowSize. Both pictures share
 * the same gradient background and leaf emblem, and differ only in layout and text. The login
 * picture also paints a light card at loginCardRect, in the place its header says the window's
 * boxes and buttons sit. All positions are fixed pixels for the 981 by 494 window.
 */
#include "shell/loginart/LoginArt.h"

#include "art/Art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace velmo::loginart
{
namespace
{

const QString kTitle = QStringLiteral("Velmo心理档案管理系统2.0");

const QColor kInk(0x35, 0x52, 0x63);
const QColor kInkSoft(0x6A, 0x84, 0x92);

// The circles' centres are fractions of r, so they follow the canvas size, while their radii stay
// in fixed pixels.
void paintBackground(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(0xDD, 0xEA, 0xF1));
    g.setColorAt(0.55, QColor(0xE8, 0xF1, 0xEE));
    g.setColorAt(1.0, QColor(0xF3, 0xF1, 0xE8));
    p.fillRect(r, g);

    // A few large, faint circles give depth without drawing the eye.
    p.setPen(Qt::NoPen);
    const struct {
        QPointF c;
        qreal radius;
        QColor color;
    } circles[] = {
        {{r.width() * 0.86, r.height() * 0.10}, 210, QColor(0xB9, 0xD3, 0xDE, 70)},
        {{r.width() * 0.08, r.height() * 0.95}, 170, QColor(0xC6, 0xDD, 0xCF, 80)},
        {{r.width() * 0.62, r.height() * 1.05}, 120, QColor(0xD8, 0xE6, 0xEA, 90)},
    };
    for (const auto &c : circles) {
        QRadialGradient rg(c.c, c.radius);
        rg.setColorAt(0.0, c.color);
        // The same colour at alpha 0 makes each circle fade out at its radius instead of ending in
        // a hard edge.
        rg.setColorAt(1.0, QColor(c.color.red(), c.color.green(), c.color.blue(), 0));
        p.setBrush(rg);
        p.drawEllipse(c.c, c.radius, c.radius);
    }
}

// A leaf in a ring: growth and care, quietly.
void paintEmblem(QPainter &p, const QPointF &centre, qreal size)
{
    p.save();
    p.translate(centre);
    p.setPen(QPen(QColor(0x7F, 0xA7, 0xB5), size * 0.05));
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawEllipse(QPointF(0, 0), size / 2, size / 2);

    QPainterPath leaf;
    // For the splash size of 110, s is 33, so the leaf runs from y 33 to y -33, inside the ring's
    // radius of 55.
    const qreal s = size * 0.30;
    leaf.moveTo(0, s);
    leaf.cubicTo(-s * 1.1, s * 0.2, -s * 0.6, -s * 0.9, 0, -s);
    leaf.cubicTo(s * 0.6, -s * 0.9, s * 1.1, s * 0.2, 0, s);
    p.setPen(Qt::NoPen);
    QLinearGradient lg(0, -s, 0, s);
    lg.setColorAt(0.0, QColor(0x9C, 0xC8, 0xB0));
    lg.setColorAt(1.0, QColor(0x6E, 0xA3, 0x9A));
    p.setBrush(lg);
    // The rotation applies to the leaf and its vein line alike; save and restore undo it together
    // with the translation.
    p.rotate(-18);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(255, 255, 255, 180), size * 0.025, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, s * 0.85), QPointF(0, -s * 0.7));
    p.restore();
}

// The white fill gives every pixel a defined value before any painting, because a new QPixmap's
// contents are undefined.
QPixmap newCanvas()
{
    QPixmap pm(kWindowSize);
    pm.fill(Qt::white);
    return pm;
}

} // namespace

QRect loginCardRect()
{
    // The card ends at x 926 and y 436, inside the 981 by 494 canvas.
    return QRect(596, 58, 330, 378);
}

QPixmap splashPicture()
{
    QPixmap pm = newCanvas();
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRect r(QPoint(0, 0), kWindowSize);
    paintBackground(p, r);
    // A diameter of 110 at y 150 spans y 95 to 205, which keeps the emblem above the title band
    // that starts at y 225.
    paintEmblem(p, QPointF(r.width() / 2.0, 150), 110);

    p.setPen(kInk);
    p.setFont(art::uiFont(34, true));
    p.drawText(QRect(0, 225, r.width(), 50), Qt::AlignCenter, kTitle);
    p.setPen(kInkSoft);
    p.setFont(art::uiFont(16, false));
    p.drawText(QRect(0, 280, r.width(), 30), Qt::AlignCenter, QStringLiteral("用心记录每一次倾听"));
    p.setPen(QPen(QColor(0x9F, 0xBC, 0xC6), 1));
    p.drawLine(QPointF(r.width() / 2.0 - 60, 322), QPointF(r.width() / 2.0 + 60, 322));
    return pm;
}

QPixmap loginPicture()
{
    QPixmap pm = newCanvas();
    QPainter p(&pm);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRect r(QPoint(0, 0), kWindowSize);
    paintBackground(p, r);
    paintEmblem(p, QPointF(150, 170), 96);

    p.setPen(kInk);
    p.setFont(art::uiFont(30, true));
    p.drawText(QRect(70, 236, 480, 46), Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    p.setPen(kInkSoft);
    p.setFont(art::uiFont(15, false));
    p.drawText(QRect(72, 288, 460, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("心理咨询档案 · 安全保管 · 随时查阅"));

    // The card: a faint shadow, then white.
    const QRect card = loginCardRect();
    p.setPen(Qt::NoPen);
    // Six rounded rectangles, each shifted 3 px down and grown by i, stack their alpha of 6, so
    // the shadow is darkest next to the card.
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(0x50, 0x70, 0x80, 6));
        p.drawRoundedRect(QRectF(card).adjusted(-i, -i + 3, i, i + 3), 16 + i, 16 + i);
    }
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(card, 16, 16);

    p.setPen(kInk);
    p.setFont(art::uiFont(22, true));
    p.drawText(QRect(card.left(), card.top() + 26, card.width(), 40), Qt::AlignCenter, QStringLiteral("用户登陆"));
    p.setPen(QPen(QColor(0xD5, 0xE2, 0xE7), 1));
    // The rule sits 80 px below the card's top, under the title band that runs from 26 to 66.
    p.drawLine(card.left() + 30, card.top() + 80, card.right() - 30, card.top() + 80);
    return pm;
}

} // namespace velmo::loginart
