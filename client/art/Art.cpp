/*
 * Paints the program's decorative surfaces (banner, date strip, navigation column, bottom bar,
 * welcome panel, exit screen and dialog headers) straight onto a QPainter inside a given
 * rectangle, from gradients, faded discs, icon pixmaps and text in one shared font. Colours pass
 * through shade() and pictures come from iconPixmap(). Several painters switch on antialiasing and
 * leave pen, brush and font set on the painter when they return. PictureBox is the widget side: it
 * stores one such painter function and calls it with its whole rectangle on every paint event.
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
namespace
{

// Draws a disc that fades from `col` at the centre to full transparency at `radius`, so
// overlapping discs blend instead of showing edges; the pen and the gradient brush stay set on the
// painter afterwards.
void softCircle(QPainter &p, const QPointF &centre, qreal radius, const QColor &col)
{
    QRadialGradient g(centre, radius);
    QColor edge = col;
    edge.setAlpha(0);
    g.setColorAt(0, col);
    g.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// Draws `text` at the baseline-free position of `box`, eliding nothing: the
// boxes are sized for the text.
void text(QPainter &p, const QRectF &box, const QString &s, const QFont &f, const QColor &col,
          int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(f);
    p.setPen(col);
    // Word wrap is added to whatever alignment the caller passes, so a box too narrow for its text
    // grows extra lines rather than cutting the text off.
    p.drawText(box, flags | Qt::TextWordWrap, s);
}

} // namespace

QFont uiFont(int pixelSize, bool bold)
{
    // The families are tried in order, so Chinese text uses the first of these fonts installed and
    // falls back to a generic sans serif.
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Sans Serif")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void paintBanner(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, shade(colour::Deep));
    g.setColorAt(0.6, shade(colour::Mid));
    g.setColorAt(1, shade(colour::Deep));
    p.fillRect(r, g);
    softCircle(p, QPointF(r.right() - 220, r.top() + 10), 120, shade(colour::Sage, 90));
    softCircle(p, QPointF(r.right() - 420, r.bottom() + 20), 90, shade(colour::Warm, 60));
    softCircle(p, QPointF(r.left() + 420, r.top() - 30), 110, shade(0xffffff, 35));

    // The icon is at most 52 px and otherwise keeps 8 px above and below: a banner 60 px high
    // gives a 44 px icon starting 8 px from the top.
    const int iconSize = qMin(52, r.height() - 16);
    const QRect iconBox(r.left() + 18, r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(iconBox, iconPixmap(Icon::App, 128));
    const int x = iconBox.right() + 16;
    text(p, QRectF(x, r.top() + 8, 520, 38), QStringLiteral("Velmo心理档案管理系统"), uiFont(28, true), Qt::white);
    text(p, QRectF(x + 2, r.top() + 44, 520, 24), QStringLiteral("心理咨询档案 · 建档 · 查询 · 打印 · 2.0 版"), uiFont(14),
         shade(colour::Light));
}

void paintDateStrip(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, shade(0xffffff));
    g.setColorAt(1, shade(colour::Light));
    p.fillRect(r, g);
    // QRect::bottom() is the last row inside the rectangle, so the 1 px line is drawn over the
    // strip's own lowest row rather than below it.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), shade(colour::Sage));
}

void paintNavColumn(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, shade(colour::Light));
    g.setColorAt(1, shade(0xd9e8ed));
    p.fillRect(r, g);
    // As with the date strip, the divider lies on the column's last pixel column, inside `r`.
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), shade(0xb7cfd8));
}

void paintBottomBar(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, shade(colour::Deep));
    g.setColorAt(0.5, shade(colour::Mid));
    g.setColorAt(1, shade(colour::Deep));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 2), shade(colour::Sage));
    // A quiet row of leaves at the right end.
    const int size = r.height() - 12;
    // Leaves run leftwards from 40 px short of the right edge, one box plus 10 px apart; opacity
    // rises from 0.35 for the rightmost to 0.83 for the fifth, and the picture alternates between
    // the app icon (even i) and the leaf.
    for (int i = 0; i < 5; ++i) {
        const QRect box(r.right() - 40 - i * (size + 10), r.top() + 7, size, size);
        p.setOpacity(0.35 + 0.12 * i);
        p.drawPixmap(box, iconPixmap(i % 2 ? Icon::Leaf : Icon::App, 64));
    }
    // Opacity is painter state: without this reset everything painted after the bar would stay
    // faded.
    p.setOpacity(1);
}

void paintWelcome(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, shade(0xf6fafb));
    bg.setColorAt(1, shade(colour::Light));
    p.fillRect(r, bg);

    // The panel is designed at 940 x 520 and scaled down, never up, so it
    // always stays inside the tab area.
    const QSizeF design(940, 520);
    // The 40 px margin is taken off before scaling: a 700 x 400 area gives min(660/940, 360/520) =
    // 0.692, and anything larger than 980 x 560 keeps scale 1.
    const qreal scale = qMin<qreal>(1.0, qMin((r.width() - 40) / design.width(), (r.height() - 40) / design.height()));
    // Too small an area draws only the background; returning before save() keeps save and restore
    // balanced.
    if (scale <= 0.05)
        return;
    p.save();
    p.translate(r.left() + (r.width() - design.width() * scale) / 2, r.top() + (r.height() - design.height() * scale) / 2);
    p.scale(scale, scale);

    p.setPen(Qt::NoPen);
    p.setBrush(shade(0x000000, 18));
    // A faint black copy offset by (6, 8) under the white card acts as its shadow.
    p.drawRoundedRect(QRectF(6, 8, design.width(), design.height()), 22, 22);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, design.width(), design.height()), 22, 22);

    // Left: the picture.
    QPainterPath clip;
    // The plain rectangle squares off the right-hand corners of the rounded one; winding fill
    // makes the two overlapping shapes a union, where odd-even would leave the overlap unclipped.
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(QRectF(0, 0, 340, design.height()), 22, 22);
    clip.addRect(QRectF(300, 0, 40, design.height()));
    // The inner save limits the clip to the picture side; the restore lifts it before the icon and
    // right-hand text are drawn.
    p.save();
    p.setClipPath(clip);
    QLinearGradient side(0, 0, 340, design.height());
    side.setColorAt(0, shade(colour::Mid));
    side.setColorAt(1, shade(colour::Deep));
    p.fillRect(QRectF(0, 0, 340, design.height()), side);
    softCircle(p, QPointF(90, 110), 150, shade(colour::Sage, 120));
    softCircle(p, QPointF(280, 420), 170, shade(colour::Warm, 80));
    softCircle(p, QPointF(250, 140), 80, shade(0xffffff, 50));
    p.restore();
    p.drawPixmap(QRectF(90, 150, 160, 160), iconPixmap(Icon::App, 256), QRectF(0, 0, 256, 256));
    text(p, QRectF(20, 340, 300, 40), QStringLiteral("用心倾听  妥善保管"), uiFont(24, true), Qt::white, Qt::AlignCenter);
    text(p, QRectF(20, 382, 300, 30), QStringLiteral("Velmo心理档案管理系统 2.0"), uiFont(15), shade(colour::Light),
         Qt::AlignCenter);

    // Right: what the suite does.
    const qreal x = 380;
    text(p, QRectF(x, 36, 520, 50), QStringLiteral("欢迎使用"), uiFont(36, true), shade(colour::Deep));
    text(p, QRectF(x, 90, 520, 30), QStringLiteral("本系统为心理咨询机构保管来访者的咨询档案。"), uiFont(17), shade(0x44545a));
    p.fillRect(QRectF(x, 132, 520, 1), shade(0xd5e3e8));

    struct Entry {
        Icon icon;
        QString title;
        QString line;
    };
    const Entry entries[] = {
        {Icon::Records, QStringLiteral("咨询档案系统"), QStringLiteral("建立、查找、修改咨询记录，打印或导出为 Word 文档")},
        {Icon::Categories, QStringLiteral("档案类别管理"), QStringLiteral("按本机构的习惯建立档案类别，分级整理")},
        {Icon::Operators, QStringLiteral("操作员工管理"), QStringLiteral("修改操作员的资料、登录密码与找回信息")},
        {Icon::Company, QStringLiteral("公司基本信息"), QStringLiteral("填写机构的名称、简称、电话、地址与简介")},
    };
    // Each entry takes 68 px from y = 152, so after the four entries y is 424 and the closing
    // lines end at 492, inside the 520 px design height.
    qreal y = 152;
    for (const Entry &e : entries) {
        p.setPen(Qt::NoPen);
        p.setBrush(shade(colour::Light));
        p.drawRoundedRect(QRectF(x, y, 52, 52), 12, 12);
        p.drawPixmap(QRectF(x + 8, y + 8, 36, 36), iconPixmap(e.icon, 72), QRectF(0, 0, 72, 72));
        text(p, QRectF(x + 68, y + 1, 460, 26), e.title, uiFont(18, true), shade(colour::Deep));
        text(p, QRectF(x + 68, y + 27, 460, 24), e.line, uiFont(15), shade(0x5a6a70));
        y += 68;
    }
    p.fillRect(QRectF(x, y + 6, 520, 1), shade(0xd5e3e8));
    text(p, QRectF(x, y + 18, 520, 24), QStringLiteral("请从左侧导航栏选择要进行的工作。"), uiFont(15), shade(0x44545a));
    text(p, QRectF(x, y + 44, 520, 24), QStringLiteral("咨询档案属于来访者的隐私，离开座位时请退出系统。"), uiFont(15),
         shade(colour::DateRed));
    p.restore();
}

void paintExitScreen(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, shade(colour::Mid));
    bg.setColorAt(0.55, shade(colour::Deep));
    bg.setColorAt(1, shade(0x1b4252));
    p.fillRect(r, bg);
    softCircle(p, QPointF(r.right() - 180, r.top() + 200), 330, shade(colour::Sage, 110));
    softCircle(p, QPointF(r.right() - 360, r.bottom() - 40), 220, shade(colour::Warm, 70));
    softCircle(p, QPointF(r.left() + 120, r.top() + 40), 200, shade(0xffffff, 40));

    // Title.
    p.drawPixmap(QRect(r.left() + 60, r.top() + 48, 64, 64), iconPixmap(Icon::App, 128));
    text(p, QRectF(r.left() + 140, r.top() + 44, 700, 44), QStringLiteral("Velmo心理档案管理系统 2.0"), uiFont(32, true),
         Qt::white);
    text(p, QRectF(r.left() + 142, r.top() + 88, 700, 28), QStringLiteral("系统退出"), uiFont(18), shade(colour::Light));

    // Information area.
    const QRectF card(r.left() + 60, r.top() + 160, 700, 330);
    // The translucent white card is drawn on the gradient, so the text on it stays white.
    p.setPen(Qt::NoPen);
    p.setBrush(shade(0xffffff, 34));
    p.drawRoundedRect(card, 20, 20);
    p.setBrush(shade(colour::Warm));
    p.drawRoundedRect(QRectF(card.left() + 36, card.top() + 40, 6, 40), 3, 3);
    text(p, QRectF(card.left() + 56, card.top() + 34, 600, 52), QStringLiteral("感谢您的使用"), uiFont(34, true), Qt::white);
    const QStringList lines{
        QStringLiteral("本次工作已经结束，系统正在退出。"),
        QStringLiteral("咨询档案记录着来访者的信任，打印件和导出的文档请妥善保管。"),
        QStringLiteral("请定期备份档案数据，并为每位操作员设置各自的密码。"),
        QStringLiteral("倒计时结束后系统自动退出，也可以点击右下角的“直接退出”。"),
    };
    qreal y = card.top() + 112;
    for (const QString &line : lines) {
        p.setPen(Qt::NoPen);
        p.setBrush(shade(colour::Sage));
        p.drawEllipse(QPointF(card.left() + 44, y + 15), 5, 5);
        text(p, QRectF(card.left() + 62, y, 620, 30), line, uiFont(19), shade(0xf4f8f9));
        y += 46;
    }

    // Large picture on the right.
    const QRectF disc(r.right() - 350, r.top() + 150, 260, 260);
    p.setPen(QPen(shade(0xffffff, 120), 2));
    p.setBrush(shade(0xffffff, 28));
    p.drawEllipse(disc);
    // The inset is 40 px on three sides and 30 px at the bottom, giving the motif a 180 x 190
    // target drawn from its full 360 x 360 source.
    p.drawPixmap(disc.adjusted(40, 40, -40, -30), iconPixmap(Icon::Motif, 360), QRectF(0, 0, 360, 360));

    // The plate behind the countdown and "直接退出" at the lower right; the
    // exit screen places its two labels on it.
    const QRectF plate(r.right() - 419, r.bottom() - 101, 390, 72);
    p.setPen(Qt::NoPen);
    p.setBrush(shade(0x000000, 55));
    p.drawRoundedRect(plate, 36, 36);
    text(p, QRectF(plate.left() + 82, plate.top(), 130, plate.height()), QStringLiteral("秒后自动退出"), uiFont(18),
         shade(colour::Light));
}

void paintDialogHeader(QPainter &p, const QRect &r, const QString &title, Icon which)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, shade(colour::Deep));
    g.setColorAt(1, shade(colour::Mid));
    p.fillRect(r, g);
    softCircle(p, QPointF(r.right() - 120, r.top()), 110, shade(colour::Sage, 90));
    // The white plate keeps 10 px above and below the icon, and the icon sits 4 px inside the
    // plate on every side.
    const int size = r.height() - 20;
    p.fillRect(QRect(r.left() + 20, r.top() + 10, size, size), Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(shade(0xffffff, 230));
    p.drawRoundedRect(QRect(r.left() + 20, r.top() + 10, size, size), 8, 8);
    p.drawPixmap(QRect(r.left() + 24, r.top() + 14, size - 8, size - 8), iconPixmap(which, 64));
    // The title starts 12 px past the plate's right edge (plate left is 20 px in, plus `size`) and
    // is centred vertically over the header's full height.
    text(p, QRectF(r.left() + 32 + size, r.top(), 500, r.height()), title, uiFont(22, true), Qt::white);
}

// The painter function is moved in and called unchanged on every repaint; it receives the widget's
// current rectangle, so it must lay itself out from that size.
PictureBox::PictureBox(Painter paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
{
    // With an opaque paint event Qt does not clear the widget before painting, so the stored
    // painter has to cover every pixel of rect(), or earlier contents show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_paint(p, rect());
}

} // namespace velmo::art
