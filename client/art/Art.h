#pragma once
// The client's pictures: banner, bands, icons, the welcome page and the exit
// screen. They are painted rather than shipped as bitmaps so that they scale
// to any window width and stay sharp, and so that their Chinese text is set
// in a CJK font that every installation has (Noto Sans CJK).
#include <QFont>
#include <QIcon>
#include <QWidget>
#include <functional>

class QPainter;

namespace velmo::art
{

// Calm palette shared by every picture.
namespace colour
{
inline constexpr unsigned Deep = 0x24576b;    // deep blue-teal
inline constexpr unsigned Mid = 0x3f7f96;     // mid teal
inline constexpr unsigned Light = 0xe9f2f5;   // pale background
inline constexpr unsigned Sage = 0x8dbfa8;    // soft green
inline constexpr unsigned Warm = 0xf0c987;    // warm highlight
inline constexpr unsigned DateRed = 0xc0392b; // the date line
} // namespace colour

// A font that shows Chinese well, in pixels so pictures lay out the same on
// every screen.
QFont uiFont(int pixelSize, bool bold = false);

// A colour sample of the given size with a grey frame, for colour choices.
QIcon swatch(const QColor &colour, const QSize &size);

enum class Icon {
    Records,    // 咨询档案系统
    Categories, // 档案类别管理
    Operators,  // 操作员工管理
    Company,    // 公司基本信息
    Help,       // 软件使用说明
    Exit,       // 退出
    Web,        // the product web page
    FolderClosed,
    Leaf,
    FolderOpen,
    App,
    Motif,  // the two leaves of the program's picture, without a ground
    Backup, // 数据备份与恢复
    Log,    // 操作日志
};
QIcon icon(Icon which);
// One picture of the icon, drawn at that size (for files outside the program).
QPixmap iconAt(Icon which, int size);

using Painter = std::function<void(QPainter &, const QRect &)>;

void paintBanner(QPainter &p, const QRect &r);
void paintDateStrip(QPainter &p, const QRect &r);
void paintNavColumn(QPainter &p, const QRect &r);
void paintBottomBar(QPainter &p, const QRect &r);
// The welcome page: a background and a centred picture panel that always
// stays inside the given rectangle.
void paintWelcome(QPainter &p, const QRect &r);
// The exit screen's background and information area.
void paintExitScreen(QPainter &p, const QRect &r);
// The header strip of a dialog, with its title.
void paintDialogHeader(QPainter &p, const QRect &r, const QString &title, Icon which);

// A widget that shows one of the pictures above at its current size.
class PictureBox : public QWidget
{
  public:
    explicit PictureBox(Painter paint, QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    Painter m_paint;
};

} // namespace velmo::art
