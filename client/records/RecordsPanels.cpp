/*
 * Builds the search panel and the pager bar of the records window in code. Each constructor
 * creates its widgets under fixed object names, stores them in public members and lays them out.
 * Apart from the date picker, every signal is left to the window that owns them. The search panel
 * caps each field at recordlist::SearchTextMaxLength and lists the edits where Enter should
 * search. The pager limits its page-size and page-number boxes to at most nine digits and sizes
 * its buttons to their captions.
 */
#include "records/RecordsPanels.h"

#include "art/Art.h"

#include "records/ElidedLabel.h"
#include "records/list/SearchConditions.h"
#include "shared/TextFormat.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace
{

QLineEdit *digitsOnly(QLineEdit *e)
{
    // Typed and pasted text alike: nothing but the digits 0 to 9. Nine digits
    // keep every value within range of the paging arithmetic.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
    return e;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

namespace recordspanels
{
QPushButton *pushButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With auto-default off, a button that takes focus inside a dialog does not become the one
    // Enter presses.
    b->setAutoDefault(false);
    return b;
}
} // namespace recordspanels

using recordspanels::pushButton;

TRecordsSearchPanel::TRecordsSearchPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel7"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto *group = new QGroupBox(QStringLiteral("档案搜索查询"), this);
    auto *g = new QGridLayout(group);
    g->setHorizontalSpacing(4);

    Edit1 = lineEdit(QStringLiteral("Edit1"), group);
    Edit2 = lineEdit(QStringLiteral("Edit2"), group);
    Edit19 = lineEdit(QStringLiteral("Edit19"), group);
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("男"), QStringLiteral("女")});
    ComboBox2 = new QComboBox(group);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    // Ages 3 to 80 are offered, 78 items in all; the box is editable, so other text can still be
    // typed.
    for (int age = 3; age <= 80; ++age)
        ComboBox2->addItem(QString::number(age));
    for (QComboBox *c : {ComboBox1, ComboBox2}) {
        // NoInsert keeps typed text out of the item lists. Index -1 and an empty edit text start
        // both boxes blank instead of showing the first item.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    }
    Edit3 = lineEdit(QStringLiteral("Edit3"), group);
    SpeedButton17 = new QToolButton(group);
    SpeedButton17->setObjectName(QStringLiteral("SpeedButton17"));
    SpeedButton17->setText(QStringLiteral("…"));
    Edit18 = lineEdit(QStringLiteral("Edit18"), group);
    EditGuanJianZi = lineEdit(QStringLiteral("EditGuanJianZi"), group);
    EditGuanJianZi->setToolTip(QStringLiteral("在简要叙述、四页咨询记录和附录中查找"));
    CalendarPicker1 = new QToolButton(group);
    CalendarPicker1->setObjectName(QStringLiteral("CalendarPicker1"));
    CalendarPicker1->setArrowType(Qt::DownArrow);
    // InstantPopup opens the menu on press; the calendar sits in the menu through a QWidgetAction.
    CalendarPicker1->setPopupMode(QToolButton::InstantPopup);
    auto *dropDown = new QMenu(CalendarPicker1);
    CalendarPicker1Calendar = new QCalendarWidget(dropDown);
    CalendarPicker1Calendar->setObjectName(QStringLiteral("CalendarPicker1Calendar"));
    // The calendar starts on the date velmo::Clock::today returns.
    CalendarPicker1Calendar->setSelectedDate(velmo::Clock::today());
    auto *holder = new QWidgetAction(dropDown);
    holder->setDefaultWidget(CalendarPicker1Calendar);
    dropDown->addAction(holder);
    CalendarPicker1->setMenu(dropDown);
    // clicked and activated (Enter or a double-click) both put the date, formatted by
    // velmo::formatDate, into Edit18 and close the drop-down. An invalid date only closes it.
    const auto pickDate = [this, dropDown](QDate d) {
        if (d.isValid())
            Edit18->setText(velmo::formatDate(d));
        dropDown->close();
    };
    connect(CalendarPicker1Calendar, &QCalendarWidget::clicked, this, pickDate);
    connect(CalendarPicker1Calendar, &QCalendarWidget::activated, this, pickDate);

    struct Field {
        const char *label;
        QWidget *w;
        QWidget *extra;
    };
    // Each entry becomes one grid row, so the eight entries fill rows 0 to 7. With an extra widget
    // the field takes column 1 and the extra column 2; otherwise the field spans both columns.
    const Field fields[] = {
        {"姓    名", Edit1, nullptr},          {"编    号", Edit2, nullptr},
        {"咨询师", Edit19, nullptr},           {"性     别", ComboBox1, nullptr},
        {"年    龄", ComboBox2, nullptr},      {"种    类", Edit3, SpeedButton17},
        {"时    间", Edit18, CalendarPicker1}, {"内容关键字", EditGuanJianZi, nullptr},
    };
    int row = 0;
    for (const Field &f : fields) {
        // The labels are UTF-8 literals, so they are converted with fromUtf8.
        g->addWidget(new QLabel(QString::fromUtf8(f.label), group), row, 0);
        if (f.extra) {
            g->addWidget(f.w, row, 1);
            g->addWidget(f.extra, row, 2);
        } else {
            g->addWidget(f.w, row, 1, 1, 2);
        }
        ++row;
    }
    outer->addWidget(group);

    auto *buttons = new QHBoxLayout;
    BtnChaXun = pushButton(QStringLiteral("BtnChaXun"), QStringLiteral("查询"), this);
    BtnChaXun->setToolTip(QStringLiteral("档案查询"));
    BtnChongZhi = pushButton(QStringLiteral("BtnChongZhi"), QStringLiteral("重置"), this);
    BtnChongZhi->setToolTip(QStringLiteral("查询重置"));
    buttons->addWidget(BtnChaXun);
    buttons->addWidget(BtnChongZhi);
    outer->addLayout(buttons);
    // The stretch keeps the group and buttons at the top when the panel is taller than they need.
    outer->addStretch(1);

    // The combos' inner line edits and Edit19 get the same cap as the other fields.
    for (QLineEdit *e : {Edit1, Edit2, Edit19, ComboBox1->lineEdit(), ComboBox2->lineEdit(), Edit3, Edit18, EditGuanJianZi})
        e->setMaxLength(recordlist::SearchTextMaxLength);
}

QList<QLineEdit *> TRecordsSearchPanel::searchOnEnter() const
{
    // Edit19 is left out, so Enter there does not search; the combos contribute their inner line
    // edits.
    return {Edit1, Edit2, ComboBox1->lineEdit(), ComboBox2->lineEdit(), Edit3, Edit18, EditGuanJianZi};
}

TRecordsPager::TRecordsPager(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel3"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);

    ColorBox2 = new QComboBox(this);
    ColorBox2->setObjectName(QStringLiteral("ColorBox2"));
    const struct {
        const char *name;
        QColor color;
    } colors[] = {
        {"黑色", QColor(0, 0, 0)},       {"褐红色", QColor(128, 0, 0)},   {"绿色", QColor(0, 128, 0)},
        {"橄榄色", QColor(128, 128, 0)}, {"藏青色", QColor(0, 0, 128)},   {"紫色", QColor(128, 0, 128)},
        {"蓝绿色", QColor(0, 128, 128)}, {"灰色", QColor(128, 128, 128)}, {"银色", QColor(192, 192, 192)},
        {"红色", QColor(255, 0, 0)},     {"亮绿色", QColor(0, 255, 0)},   {"黄色", QColor(255, 255, 0)},
        {"蓝色", QColor(0, 0, 255)},     {"紫红色", QColor(255, 0, 255)}, {"浅蓝色", QColor(0, 255, 255)},
        {"白色", QColor(255, 255, 255)},
    };
    // Each item carries its QColor as item data and a 14 by 14 swatch as its icon.
    for (const auto &c : colors)
        ColorBox2->addItem(velmo::art::swatch(c.color, QSize(14, 14)), QString::fromUtf8(c.name), c.color);
    h->addWidget(ColorBox2);

    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
    // The text size runs from 1 to 200 and starts at 16.
    SpinEdit2->setRange(1, 200);
    SpinEdit2->setValue(16);
    h->addWidget(SpinEdit2);

    // The status line takes what the pager leaves; its text never widens the
    // window (a long one is cut, and shown whole as the tooltip).
    Label34 = new ElidedLabel(QStringLiteral("系统提示："), this);
    Label34->setObjectName(QStringLiteral("Label34"));
    Label34->setStyleSheet(QStringLiteral("color: red;"));
    // Stretch factor 1 gives the status line all the width the other controls leave.
    h->addWidget(Label34, 1);

    BtnShouYe = pushButton(QStringLiteral("BtnShouYe"), QStringLiteral("首页"), this);
    BtnShangYiYe = pushButton(QStringLiteral("BtnShangYiYe"), QStringLiteral("上一页"), this);
    BtnXiaYiYe = pushButton(QStringLiteral("BtnXiaYiYe"), QStringLiteral("下一页"), this);
    BtnWeiYe = pushButton(QStringLiteral("BtnWeiYe"), QStringLiteral("尾页"), this);
    BtnTiaoZhuan = pushButton(QStringLiteral("BtnTiaoZhuan"), QStringLiteral("跳转"), this);
    // As wide as their captions, not the style's wide default, so that the
    // whole pager fits beside the status line on a laptop screen.
    for (QPushButton *b : {BtnShouYe, BtnShangYiYe, BtnXiaYiYe, BtnWeiYe, BtnTiaoZhuan})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 20);
    for (QPushButton *b : {BtnShouYe, BtnShangYiYe, BtnXiaYiYe, BtnWeiYe})
        h->addWidget(b);
    h->addWidget(new QLabel(QStringLiteral("    每页"), this));
    // The page size starts at 30 and the page number at 1; both boxes are 48 pixels wide and take
    // digits only.
    Edits = digitsOnly(lineEdit(QStringLiteral("Edits"), this));
    Edits->setText(QStringLiteral("30"));
    Edits->setFixedWidth(48);
    h->addWidget(Edits);
    h->addWidget(new QLabel(QStringLiteral("条"), this));
    Edit = digitsOnly(lineEdit(QStringLiteral("Edit"), this));
    Edit->setText(QStringLiteral("1"));
    Edit->setFixedWidth(48);
    h->addWidget(Edit);
    // The jump button sits after the page-number box.
    h->addWidget(BtnTiaoZhuan);
}
