#include "art/Art.h"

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

QColor c(unsigned rgb, int alpha = 255)
{
    QColor col = QColor::fromRgb(QRgb(rgb));
    col.setAlpha(alpha);
    return col;
}

// Every icon is drawn on a 64 x 64 grid and scaled to the size asked for.
using IconPainter = void (*)(QPainter &);

void drawRecords(QPainter &p)
{
    // A case file: a sheet with lines in front of a tabbed folder.
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Sage));
    p.drawRoundedRect(QRectF(8, 14, 48, 42), 5, 5);
    p.drawRoundedRect(QRectF(8, 9, 20, 10), 3, 3);
    p.setBrush(Qt::white);
    p.setPen(QPen(c(colour::Deep), 2.5));
    p.drawRoundedRect(QRectF(16, 6, 34, 44), 3, 3);
    p.setPen(QPen(c(colour::Mid), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int y = 16; y <= 40; y += 8)
        p.drawLine(QPointF(22, y), QPointF(y == 40 ? 34 : 44, y));
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Deep));
    p.drawRoundedRect(QRectF(8, 34, 48, 22), 5, 5);
    p.setBrush(c(colour::Warm));
    p.drawEllipse(QRectF(27, 40, 10, 10));
}

void drawCategories(QPainter &p)
{
    // A small tree of categories.
    p.setPen(QPen(c(colour::Mid), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(18, 20), QPointF(18, 48));
    p.drawLine(QPointF(18, 32), QPointF(34, 32));
    p.drawLine(QPointF(18, 48), QPointF(34, 48));
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Deep));
    p.drawRoundedRect(QRectF(8, 6, 22, 16), 4, 4);
    p.setBrush(c(colour::Sage));
    p.drawRoundedRect(QRectF(32, 24, 24, 16), 4, 4);
    p.setBrush(c(colour::Warm));
    p.drawRoundedRect(QRectF(32, 40, 24, 16), 4, 4);
}

void drawOperators(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Sage));
    p.drawEllipse(QRectF(34, 12, 18, 18));
    QPainterPath back;
    back.moveTo(28, 56);
    back.cubicTo(28, 38, 58, 38, 58, 56);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(c(colour::Deep));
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
    p.setBrush(c(colour::Deep));
    p.drawRoundedRect(QRectF(10, 12, 30, 46), 3, 3);
    p.setBrush(c(colour::Mid));
    p.drawRoundedRect(QRectF(36, 26, 20, 32), 3, 3);
    p.setBrush(c(colour::Warm));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawRect(QRectF(16 + col * 11, 18 + row * 9, 6, 5));
    p.setBrush(c(colour::Light));
    p.drawRect(QRectF(41, 32, 10, 5));
    p.drawRect(QRectF(41, 41, 10, 5));
    p.setBrush(c(colour::Sage));
    p.drawRect(QRectF(4, 56, 56, 4));
}

void drawBackup(QPainter &p)
{
    // A stack of discs with a turning arrow before it.
    p.setPen(Qt::NoPen);
    for (int i = 2; i >= 0; --i) {
        p.setBrush(c(i == 0 ? colour::Deep : colour::Mid));
        p.drawRoundedRect(QRectF(8, 10 + i * 13, 34, 11), 5, 5);
    }
    p.setBrush(c(colour::Light));
    p.drawEllipse(QRectF(30, 30, 30, 30));
    QPen arrow(c(colour::Warm), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arrow);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(36, 36, 18, 18), 90 * 16, 270 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Warm));
    p.drawPolygon(QPolygonF({QPointF(45, 30), QPointF(52, 36), QPointF(44, 41)}));
}

void drawLog(QPainter &p)
{
    // A ruled sheet with a seal in its corner: the log that shows tampering.
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Deep));
    p.drawRoundedRect(QRectF(10, 6, 38, 50), 4, 4);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(14, 10, 30, 42));
    QPen line(c(colour::Mid), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(19, 17 + i * 7), QPointF(39, 17 + i * 7));
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Warm));
    p.drawEllipse(QRectF(36, 38, 22, 22));
    QPen tick(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(41, 49), QPointF(46, 54), QPointF(53, 44)}));
}

void drawHelp(QPainter &p)
{
    // An open book.
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Deep));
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
    p.setPen(QPen(c(colour::Sage), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int y = 22; y <= 40; y += 6) {
        p.drawLine(QPointF(13, y), QPointF(26, y + 1));
        p.drawLine(QPointF(38, y + 1), QPointF(51, y));
    }
}

void drawExit(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Deep));
    p.drawRoundedRect(QRectF(8, 6, 30, 52), 3, 3);
    p.setBrush(c(colour::Light));
    p.drawRect(QRectF(13, 11, 20, 42));
    p.setBrush(c(colour::Warm));
    p.drawEllipse(QRectF(27, 30, 4, 4));
    p.setPen(QPen(c(colour::DateRed), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(30, 32), QPointF(56, 32));
    p.drawLine(QPointF(46, 22), QPointF(56, 32));
    p.drawLine(QPointF(46, 42), QPointF(56, 32));
}

void drawWeb(QPainter &p)
{
    p.setPen(QPen(Qt::white, 3.2));
    p.setBrush(c(colour::Mid, 120));
    p.drawEllipse(QRectF(6, 6, 52, 52));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(20, 6, 24, 52));
    p.drawLine(QPointF(32, 6), QPointF(32, 58));
    p.drawLine(QPointF(6, 32), QPointF(58, 32));
    p.drawArc(QRectF(10, -8, 44, 30), 200 * 16, 140 * 16);
    p.drawArc(QRectF(10, 42, 44, 30), 20 * 16, 140 * 16);
}

void folderBack(QPainter &p)
{
    p.setPen(QPen(c(0xb8893a), 2));
    p.setBrush(c(0xe3b35b));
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
    p.setPen(QPen(c(0xb8893a), 2));
    p.setBrush(c(colour::Warm));
    p.drawRoundedRect(QRectF(6, 25, 52, 29), 2, 2);
}

void drawFolderOpen(QPainter &p)
{
    folderBack(p);
    p.setPen(QPen(c(0xb8893a), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 22, 40, 20));
    p.setBrush(c(colour::Warm));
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
    p.setBrush(c(0x5e9f80));
    QPainterPath leaf;
    leaf.moveTo(12, 52);
    leaf.cubicTo(8, 22, 30, 8, 56, 8);
    leaf.cubicTo(56, 34, 42, 56, 12, 52);
    p.drawPath(leaf);
    p.setPen(QPen(c(colour::Light), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 52), QPointF(44, 20));
    p.setPen(QPen(c(0x3f7a5e), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 52), QPointF(6, 58));
}

// Two leaves leaning together: care given and received.
void drawMotif(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c(colour::Sage));
    QPainterPath a;
    a.moveTo(31, 52);
    a.cubicTo(14, 46, 10, 26, 18, 12);
    a.cubicTo(30, 22, 34, 38, 31, 52);
    p.drawPath(a);
    p.setBrush(c(colour::Warm));
    QPainterPath b;
    b.moveTo(33, 52);
    b.cubicTo(50, 46, 54, 26, 46, 12);
    b.cubicTo(34, 22, 30, 38, 33, 52);
    p.drawPath(b);
}

void drawApp(QPainter &p)
{
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, c(colour::Mid));
    g.setColorAt(1, c(colour::Deep));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    drawMotif(p);
}

IconPainter painterFor(Icon which)
{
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

QPixmap iconPixmap(Icon which, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    painterFor(which)(p);
    return pm;
}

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
    p.drawText(box, flags | Qt::TextWordWrap, s);
}

} // namespace

QIcon swatch(const QColor &colour, const QSize &size)
{
    QPixmap pm(size);
    pm.fill(colour);
    QPainter p(&pm);
    p.setPen(Qt::gray);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pm);
}

QFont uiFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                   QStringLiteral("Sans Serif")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QPixmap iconAt(Icon which, int size)
{
    return iconPixmap(which, size);
}

QIcon icon(Icon which)
{
    QIcon ic;
    for (int size : {16, 24, 32, 48, 64})
        ic.addPixmap(iconPixmap(which, size));
    return ic;
}

void paintBanner(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, c(colour::Deep));
    g.setColorAt(0.6, c(colour::Mid));
    g.setColorAt(1, c(colour::Deep));
    p.fillRect(r, g);
    softCircle(p, QPointF(r.right() - 220, r.top() + 10), 120, c(colour::Sage, 90));
    softCircle(p, QPointF(r.right() - 420, r.bottom() + 20), 90, c(colour::Warm, 60));
    softCircle(p, QPointF(r.left() + 420, r.top() - 30), 110, c(0xffffff, 35));

    const int iconSize = qMin(52, r.height() - 16);
    const QRect iconBox(r.left() + 18, r.top() + (r.height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(iconBox, iconPixmap(Icon::App, 128));
    const int x = iconBox.right() + 16;
    text(p, QRectF(x, r.top() + 8, 520, 38), QStringLiteral("Velmo心理档案管理系统"), uiFont(28, true), Qt::white);
    text(p, QRectF(x + 2, r.top() + 44, 520, 24), QStringLiteral("心理咨询档案 · 建档 · 查询 · 打印 · 2.0 版"), uiFont(14),
         c(colour::Light));
}

void paintDateStrip(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c(0xffffff));
    g.setColorAt(1, c(colour::Light));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c(colour::Sage));
}

void paintNavColumn(QPainter &p, const QRect &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c(colour::Light));
    g.setColorAt(1, c(0xd9e8ed));
    p.fillRect(r, g);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c(0xb7cfd8));
}

void paintBottomBar(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, c(colour::Deep));
    g.setColorAt(0.5, c(colour::Mid));
    g.setColorAt(1, c(colour::Deep));
    p.fillRect(r, g);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 2), c(colour::Sage));
    // A quiet row of leaves at the right end.
    const int size = r.height() - 12;
    for (int i = 0; i < 5; ++i) {
        const QRect box(r.right() - 40 - i * (size + 10), r.top() + 7, size, size);
        p.setOpacity(0.35 + 0.12 * i);
        p.drawPixmap(box, iconPixmap(i % 2 ? Icon::Leaf : Icon::App, 64));
    }
    p.setOpacity(1);
}

void paintWelcome(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, c(0xf6fafb));
    bg.setColorAt(1, c(colour::Light));
    p.fillRect(r, bg);

    // The panel is designed at 940 x 520 and scaled down, never up, so it
    // always stays inside the tab area.
    const QSizeF design(940, 520);
    const qreal scale = qMin<qreal>(1.0, qMin((r.width() - 40) / design.width(), (r.height() - 40) / design.height()));
    if (scale <= 0.05)
        return;
    p.save();
    p.translate(r.left() + (r.width() - design.width() * scale) / 2, r.top() + (r.height() - design.height() * scale) / 2);
    p.scale(scale, scale);

    p.setPen(Qt::NoPen);
    p.setBrush(c(0x000000, 18));
    p.drawRoundedRect(QRectF(6, 8, design.width(), design.height()), 22, 22);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, design.width(), design.height()), 22, 22);

    // Left: the picture.
    QPainterPath clip;
    clip.setFillRule(Qt::WindingFill);
    clip.addRoundedRect(QRectF(0, 0, 340, design.height()), 22, 22);
    clip.addRect(QRectF(300, 0, 40, design.height()));
    p.save();
    p.setClipPath(clip);
    QLinearGradient side(0, 0, 340, design.height());
    side.setColorAt(0, c(colour::Mid));
    side.setColorAt(1, c(colour::Deep));
    p.fillRect(QRectF(0, 0, 340, design.height()), side);
    softCircle(p, QPointF(90, 110), 150, c(colour::Sage, 120));
    softCircle(p, QPointF(280, 420), 170, c(colour::Warm, 80));
    softCircle(p, QPointF(250, 140), 80, c(0xffffff, 50));
    p.restore();
    p.drawPixmap(QRectF(90, 150, 160, 160), iconPixmap(Icon::App, 256), QRectF(0, 0, 256, 256));
    text(p, QRectF(20, 340, 300, 40), QStringLiteral("用心倾听  妥善保管"), uiFont(24, true), Qt::white, Qt::AlignCenter);
    text(p, QRectF(20, 382, 300, 30), QStringLiteral("Velmo心理档案管理系统 2.0"), uiFont(15), c(colour::Light), Qt::AlignCenter);

    // Right: what the suite does.
    const qreal x = 380;
    text(p, QRectF(x, 36, 520, 50), QStringLiteral("欢迎使用"), uiFont(36, true), c(colour::Deep));
    text(p, QRectF(x, 90, 520, 30), QStringLiteral("本系统为心理咨询机构保管来访者的咨询档案。"), uiFont(17), c(0x44545a));
    p.fillRect(QRectF(x, 132, 520, 1), c(0xd5e3e8));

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
    qreal y = 152;
    for (const Entry &e : entries) {
        p.setPen(Qt::NoPen);
        p.setBrush(c(colour::Light));
        p.drawRoundedRect(QRectF(x, y, 52, 52), 12, 12);
        p.drawPixmap(QRectF(x + 8, y + 8, 36, 36), iconPixmap(e.icon, 72), QRectF(0, 0, 72, 72));
        text(p, QRectF(x + 68, y + 1, 460, 26), e.title, uiFont(18, true), c(colour::Deep));
        text(p, QRectF(x + 68, y + 27, 460, 24), e.line, uiFont(15), c(0x5a6a70));
        y += 68;
    }
    p.fillRect(QRectF(x, y + 6, 520, 1), c(0xd5e3e8));
    text(p, QRectF(x, y + 18, 520, 24), QStringLiteral("请从左侧导航栏选择要进行的工作。"), uiFont(15), c(0x44545a));
    text(p, QRectF(x, y + 44, 520, 24), QStringLiteral("咨询档案属于来访者的隐私，离开座位时请退出系统。"), uiFont(15),
         c(colour::DateRed));
    p.restore();
}

void paintExitScreen(QPainter &p, const QRect &r)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0, c(colour::Mid));
    bg.setColorAt(0.55, c(colour::Deep));
    bg.setColorAt(1, c(0x1b4252));
    p.fillRect(r, bg);
    softCircle(p, QPointF(r.right() - 180, r.top() + 200), 330, c(colour::Sage, 110));
    softCircle(p, QPointF(r.right() - 360, r.bottom() - 40), 220, c(colour::Warm, 70));
    softCircle(p, QPointF(r.left() + 120, r.top() + 40), 200, c(0xffffff, 40));

    // Title.
    p.drawPixmap(QRect(r.left() + 60, r.top() + 48, 64, 64), iconPixmap(Icon::App, 128));
    text(p, QRectF(r.left() + 140, r.top() + 44, 700, 44), QStringLiteral("Velmo心理档案管理系统 2.0"), uiFont(32, true),
         Qt::white);
    text(p, QRectF(r.left() + 142, r.top() + 88, 700, 28), QStringLiteral("系统退出"), uiFont(18), c(colour::Light));

    // Information area.
    const QRectF card(r.left() + 60, r.top() + 160, 700, 330);
    p.setPen(Qt::NoPen);
    p.setBrush(c(0xffffff, 34));
    p.drawRoundedRect(card, 20, 20);
    p.setBrush(c(colour::Warm));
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
        p.setBrush(c(colour::Sage));
        p.drawEllipse(QPointF(card.left() + 44, y + 15), 5, 5);
        text(p, QRectF(card.left() + 62, y, 620, 30), line, uiFont(19), c(0xf4f8f9));
        y += 46;
    }

    // Large picture on the right.
    const QRectF disc(r.right() - 350, r.top() + 150, 260, 260);
    p.setPen(QPen(c(0xffffff, 120), 2));
    p.setBrush(c(0xffffff, 28));
    p.drawEllipse(disc);
    p.drawPixmap(disc.adjusted(40, 40, -40, -30), iconPixmap(Icon::Motif, 360), QRectF(0, 0, 360, 360));

    // The plate behind the countdown and "直接退出" at the lower right; the
    // exit screen places its two labels on it.
    const QRectF plate(r.right() - 419, r.bottom() - 101, 390, 72);
    p.setPen(Qt::NoPen);
    p.setBrush(c(0x000000, 55));
    p.drawRoundedRect(plate, 36, 36);
    text(p, QRectF(plate.left() + 82, plate.top(), 130, plate.height()), QStringLiteral("秒后自动退出"), uiFont(18),
         c(colour::Light));
}

void paintDialogHeader(QPainter &p, const QRect &r, const QString &title, Icon which)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, c(colour::Deep));
    g.setColorAt(1, c(colour::Mid));
    p.fillRect(r, g);
    softCircle(p, QPointF(r.right() - 120, r.top()), 110, c(colour::Sage, 90));
    const int size = r.height() - 20;
    p.fillRect(QRect(r.left() + 20, r.top() + 10, size, size), Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(c(0xffffff, 230));
    p.drawRoundedRect(QRect(r.left() + 20, r.top() + 10, size, size), 8, 8);
    p.drawPixmap(QRect(r.left() + 24, r.top() + 14, size - 8, size - 8), iconPixmap(which, 64));
    text(p, QRectF(r.left() + 32 + size, r.top(), 500, r.height()), title, uiFont(22, true), Qt::white);
}

PictureBox::PictureBox(Painter paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_paint(p, rect());
}

} // namespace velmo::art
