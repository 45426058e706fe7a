/*
 * Builds the paper form both record editors write on, and the helpers that give its text boxes
 * their fonts, wrapping and colour. The constructor runs buildHeader, buildPanels, buildPicker and
 * buildMenu, then setHeights. That order matters: buildPanels appends the narrative box to the
 * Enter chain that buildHeader starts, and placePanels needs the panels, boxes, captions and
 * picker to exist. Panel heights are kept in m_heights, and placePanels lays out the panels from
 * them. The event filter moves focus along the Enter chain and asks the editor, through
 * recordEnter, whether Enter may go into the record box.
 */
#include "records/editor/RecordPaper.h"

#include "records/editor/RecordTools.h"
#include "shared/tables/RecordTable.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace
{

// The rows of the ruled header are chained from kHeaderTop. Changing one constant moves every line
// drawn in paintEvent and every particular placed in buildHeader.
constexpr int kTitleBlock = 111;
constexpr int kRowHeight = 39;
constexpr int kHeaderTop = 1;
constexpr int kCaptionRowTop = kHeaderTop + kTitleBlock;  // 112
constexpr int kValueRowTop = kCaptionRowTop + kRowHeight; // 151
// The extra pixel leaves room for the rule that paintEvent draws at kPanelsTop - 1, which is 190,
// just above the first panel.
constexpr int kPanelsTop = kValueRowTop + kRowHeight + 1; // 191

// These captions are in the same order as PaperNames.particulars and m_columns. Index 1 (sex) and
// index 3 (education) are the ones given item lists.
const char *const kParticularCaptions[6] = {"姓名", "性别", "年龄", "学历", "职业", "电话"};

// A box panel: the caption column, the ruled border and the text box.
class TBoxPanel : public QFrame
{
  public:
    using QFrame::QFrame;

  protected:
    // Draws a white panel with a one-pixel border and a divider at x 69. placePanels puts the
    // caption left of the divider and the text box right of it, from x 70.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(0, 0, width() - 1, height() - 1);
        p.drawLine(TRecordPaper::kCaptionWidth, 0, TRecordPaper::kCaptionWidth, height() - 1);
    }
};

// Captions are bottom-aligned so their text sits level with the ruled edits, which are placed at
// the same y with the same height.
QLabel *label(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    auto *l = new QLabel(text, parent);
    l->setFont(paperLabelFont(16));
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return l;
}

// A one-line field drawn as a rule under the text, as on a printed form.
QLineEdit *ruledEdit(QWidget *parent, const QString &name, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setFont(paperLabelFont(16));
    // Removing the frame and keeping only the bottom border leaves the text standing on a rule.
    e->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid black; background: transparent; }"));
    return e;
}

} // namespace

// Pixel sizes keep the labels the same size on screens of any DPI. The families are tried in the
// order listed.
QFont paperLabelFont(int pixels, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The boxes use point sizes: buildPanels passes 18 for the narrative and record boxes and 12 for
// the appendix.
QFont paperBoxFont(int points)
{
    QFont f;
    f.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"), QStringLiteral("DejaVu Serif")});
    f.setPointSize(points);
    return f;
}

void setupPaperBox(QTextEdit *box, paperlayout::BoxRole role, int points)
{
    // Plain text only, so pasted text brings no formatting of its own, and the box font and
    // palette colour apply to all of it.
    box->setAcceptRichText(false);
    box->setFrameStyle(QFrame::NoFrame);
    box->setFont(paperBoxFont(points));
    // With a fixed pixel width, where lines break depends only on kTextWidth and not on the box's
    // current geometry.
    box->setLineWrapColumnOrWidth(recordtools::kTextWidth);
    box->setLineWrapMode(QTextEdit::FixedPixelWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The panel grows with the text, so the box itself never scrolls.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus instead of inserting a tab character.
    box->setTabChangesFocus(true);
    // The role is stored as an int dynamic property, so other code can read it back with
    // property("paperRole").
    box->setProperty("paperRole", int(role));
    // A custom policy makes the box emit customContextMenuRequested. buildPanels answers that
    // signal with the paper's own KuaiJie menu.
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    setPaperBoxColour(box, Qt::black);
}

void setPaperBoxColour(QTextEdit *box, const QColor &colour)
{
    QPalette p = box->palette();
    // All three colour groups are set, so the colour holds whether the window is active or
    // inactive and whether the box is enabled or disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text, colour);
        p.setColor(group, QPalette::Base, Qt::white);
    }
    // As on paper, a selection shows only while the box has the focus: the
    // whole text stays selected after a spacing change without glaring at
    // the reader.
    p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, colour);
    box->setPalette(p);
}

// ---- TCalendarPicker -------------------------------------------------------------

TCalendarPicker::TCalendarPicker(QWidget *parent) : QDateEdit(parent)
{
    // QDateEdit's own popup is switched off; openCalendar shows a calendar built here instead.
    setCalendarPopup(false);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Only the calendar changes the date; no keys reach the hidden text.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // The line edit is hidden and paintEvent draws a button in its place, so the widget shows only
    // as the drop-down part.
    lineEdit()->hide();
}

void TCalendarPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionToolButton opt;
    opt.initFrom(this);
    opt.rect = rect();
    opt.toolButtonStyle = Qt::ToolButtonIconOnly;
    opt.subControls = QStyle::SC_ToolButton;
    opt.state |= QStyle::State_Raised;
    if (m_popup && m_popup->isVisible())
        opt.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    // The arrow's square is half the shorter side, centred. For a 30×26 button, side is 13 and the
    // arrow's rect starts at (8, 6).
    const int side = qMin(width(), height()) / 2;
    arrow.rect = QRect((width() - side) / 2, (height() - side) / 2, side, side);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void TCalendarPicker::mousePressEvent(QMouseEvent *e)
{
    // Only a left click on an enabled picker opens the calendar; any other press is ignored.
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    openCalendar();
}

void TCalendarPicker::openCalendar()
{
    // The calendar is created once and then reused. It is a child of the picker, so it is deleted
    // with it, and the Popup flag closes it on a click outside.
    if (!m_popup) {
        m_popup = new QCalendarWidget(this);
        m_popup->setWindowFlags(Qt::Popup);
        m_popup->setGridVisible(true);
        m_popup->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        // A click and an activation (Enter or a double click) both close the calendar and set the
        // date.
        connect(m_popup, &QCalendarWidget::clicked, this, [this](QDate d) {
            m_popup->hide();
            setDate(d);
        });
        connect(m_popup, &QCalendarWidget::activated, this, [this](QDate d) {
            m_popup->hide();
            setDate(d);
        });
    }
    // Each time the calendar opens, it starts on the date the picker holds.
    m_popup->setSelectedDate(date());
    const QSize size = m_popup->sizeHint();
    // The calendar appears under the button, with its right edge at the button's right edge: x is
    // width minus the calendar's width, in local coordinates mapped to global.
    m_popup->setGeometry(QRect(mapToGlobal(QPoint(width() - size.width(), height())), size));
    m_popup->show();
    m_popup->setFocus();
}

// ---- TVerticalCaption -----------------------------------------------------------

TVerticalCaption::TVerticalCaption(const QString &caption, QWidget *parent) : QLabel(parent), m_caption(caption)
{
    // Putting one character per line makes the label's size hint tall and narrow. paintEvent does
    // not draw this text; it draws from m_caption.
    QStringList chars;
    for (const QChar ch : caption)
        chars << QString(ch);
    setText(chars.join(QLatin1Char('\n')));
    setFont(paperLabelFont(24, true));
}

void TVerticalCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    const int n = int(m_caption.size());
    // An empty caption draws nothing, which also avoids dividing by zero below.
    if (n == 0)
        return;
    // The step is the font height, shrunk when the column is short. For 9 characters in a 98-pixel
    // column, the step is (98 - 8) / 9 = 10, so the characters close up, and y starts at (98 - 90)
    // / 2 = 5.
    const int step = qMin(fm.height(), (height() - 8) / n);
    int y = (height() - step * n) / 2;
    for (const QChar ch : m_caption) {
        p.drawText(QRect(0, y, width(), step), Qt::AlignCenter, QString(ch));
        y += step;
    }
}

// ---- TRecordPaper -----------------------------------------------------------------

TRecordPaper::TRecordPaper(const PaperNames &names, QWidget *parent) : QWidget(parent)
{
    // The form gets a fixed white and black palette, so it looks like paper whatever the
    // application's theme.
    setObjectName(names.paper);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    buildHeader(names);
    buildPanels(names);
    buildPicker(names);
    buildMenu();
    // The paper starts at the minimum panel heights from paperlayout, with the paper height
    // derived from them.
    setHeights(paperlayout::kNarrativeMin, paperlayout::kRecordMin, paperlayout::kAppendixMin,
               paperlayout::paperHeight(paperlayout::kNarrativeMin, paperlayout::kRecordMin, paperlayout::kAppendixMin));
}

void TRecordPaper::buildHeader(const PaperNames &names)
{
    title = new QLineEdit(this);
    title->setObjectName(names.title);
    QFont tf = paperLabelFont(24, true);
    tf.setUnderline(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setFrame(false);
    title->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: red; }"));
    title->setGeometry(20, 9, 848, 40);

    // There are two header rows, at y 56 and y 84, each 26 pixels high.
    const int row1 = 56, row2 = 84, rowH = 26;
    label(this, QStringLiteral("编号："), 24, row1, 56, rowH);
    number = ruledEdit(this, names.number, false);
    number->setGeometry(80, row1, 250, rowH);
    // The number's length is limited to what the record table's column takes.
    number->setMaxLength(velmo::RecordTable::NumberMaxLength);

    label(this, QStringLiteral("来访时间："), 520, row1, 90, rowH);
    // The date text is read-only, so typing cannot change it.
    dateText = ruledEdit(this, names.dateText, true);
    dateText->setGeometry(610, row1, 222, rowH);
    datePicker = new TCalendarPicker(this);
    datePicker->setObjectName(names.datePicker);
    datePicker->setToolTip(QStringLiteral("选择来访时间"));
    // Only the drop-down part shows: the date itself is read in the text beside it.
    datePicker->setGeometry(836, row1, 30, rowH);

    label(this, QStringLiteral("种类："), 24, row2, 56, rowH);
    // The category is read-only; the button beside it is its only way in.
    category = ruledEdit(this, names.category, true);
    category->setGeometry(80, row2, 222, rowH);
    categoryButton = new QToolButton(this);
    categoryButton->setObjectName(names.categoryButton);
    categoryButton->setText(QStringLiteral("…"));
    categoryButton->setToolTip(QStringLiteral("选择种类"));
    categoryButton->setGeometry(304, row2, 26, rowH);

    label(this, QStringLiteral("咨 询 师 ："), 520, row2, 90, rowH);
    counsellor = ruledEdit(this, names.counsellor, false);
    counsellor->setGeometry(610, row2, 256, rowH);

    // The particulars: captions over value boxes, six columns.
    m_columns = {148, 110, 110, 150, 170, 200};
    static const QStringList sexItems{QStringLiteral("男"), QStringLiteral("女")};
    static const QStringList educationItems{QStringLiteral("学前"), QStringLiteral("小学"), QStringLiteral("初中"),
                                            QStringLiteral("高中"), QStringLiteral("专科"), QStringLiteral("本科"),
                                            QStringLiteral("硕士"), QStringLiteral("博士")};
    int x = 0;
    for (int i = 0; i < 6; ++i) {
        const int w = m_columns[std::size_t(i)];
        auto *cap = new QLabel(QString::fromUtf8(kParticularCaptions[i]), this);
        cap->setFont(paperLabelFont(21));
        cap->setAlignment(Qt::AlignCenter);
        // Captions are inset by one pixel so they do not paint over the ruled lines.
        cap->setGeometry(x + 1, kCaptionRowTop + 1, w - 2, kRowHeight - 2);

        const QString &name = names.particulars[std::size_t(i)];
        QWidget *value;
        // The widget type comes from the name: a name beginning with "ComboBox" makes an editable
        // combo box, and any other name makes a line edit.
        if (name.startsWith(QLatin1String("ComboBox"))) {
            auto *cb = new QComboBox(this);
            cb->setEditable(true);
            // Text the user types is not added to the list.
            cb->setInsertPolicy(QComboBox::NoInsert);
            if (i == 1)
                cb->addItems(sexItems);
            else if (i == 3)
                cb->addItems(educationItems);
            // Index -1 leaves the combo empty, with no item chosen.
            cb->setCurrentIndex(-1);
            cb->lineEdit()->setAlignment(Qt::AlignCenter);
            cb->setFont(paperLabelFont(20));
            // Only the sex and education combos keep their drop-down arrow. Other combo boxes get
            // a zero-width drop-down and no arrow image, so they look like plain fields.
            const bool hasList = i == 1 || i == 3;
            cb->setStyleSheet(hasList ? QStringLiteral("QComboBox { border: none; background: transparent; }")
                                      : QStringLiteral("QComboBox { border: none; background: transparent; }"
                                                       " QComboBox::drop-down { width: 0px; border: none; }"
                                                       " QComboBox::down-arrow { image: none; }"));
            value = cb;
        } else {
            auto *e = new QLineEdit(this);
            e->setAlignment(Qt::AlignCenter);
            e->setFont(paperLabelFont(20));
            e->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
            value = e;
        }
        value->setObjectName(name);
        // Each value box is inset by 2 pixels, which for a 39-pixel row gives a 36-pixel box.
        value->setGeometry(x + 2, kValueRowTop + 2, w - 4, kRowHeight - 3);
        particulars[std::size_t(i)] = value;
        x += w;
    }

    // Enter moves the focus from the counsellor through the six particulars. buildPanels then
    // appends the narrative box as the last stop.
    m_enterChain = {counsellor};
    for (QWidget *w : particulars)
        m_enterChain << w;
    // Only these members get the filter. The narrative box, appended later, is only a target, so
    // Enter typed in it is passed on unchanged.
    for (QWidget *w : std::as_const(m_enterChain))
        w->installEventFilter(this);
}

void TRecordPaper::buildPanels(const PaperNames &names)
{
    static const char *const captionsText[3] = {"来访者情况简要叙述", "咨询记录", "附录"};
    static const paperlayout::BoxRole roles[3] = {paperlayout::BoxRole::Narrative, paperlayout::BoxRole::Record,
                                                  paperlayout::BoxRole::Appendix};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new TBoxPanel(this);
        panel->setObjectName(names.panels[std::size_t(i)]);
        auto *cap = new TVerticalCaption(QString::fromUtf8(captionsText[i]), panel);
        auto *box = new QTextEdit(panel);
        box->setObjectName(names.boxes[std::size_t(i)]);
        // The narrative and record boxes use 18 points and the appendix 12, which matches what
        // paperBoxFont expects.
        setupPaperBox(box, roles[i], i == 2 ? 12 : 18);
        // Opening the menu on a box makes that box the target of the menu commands. The menu
        // appears at the click position, mapped to global coordinates.
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint &pos) {
            m_menuTarget = box;
            KuaiJie->popup(box->mapToGlobal(pos));
        });
        panels[std::size_t(i)] = panel;
        boxes[std::size_t(i)] = box;
        captions[std::size_t(i)] = cap;
    }
    m_enterChain << boxes[0];
    // The record box's Enter is filtered so that recordEnter is emitted before the line break goes
    // in.
    boxes[1]->installEventFilter(this);
}

void TRecordPaper::buildPicker(const PaperNames &names)
{
    picker = new QFrame(this);
    picker->setObjectName(names.picker);
    static_cast<QFrame *>(picker)->setFrameStyle(QFrame::Box | QFrame::Plain);
    picker->setAutoFillBackground(true);
    // The picker floats over the paper below the category field. It starts hidden, and placePanels
    // raises it above the panels.
    picker->setGeometry(80, 110, 208, 385);
    pickerTree = new QTreeWidget(picker);
    pickerTree->setObjectName(names.pickerTree);
    pickerTree->setHeaderHidden(true);
    pickerTree->setIndentation(19);
    pickerTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree fills the frame except for the bottom strip, which holds the two buttons.
    pickerTree->setGeometry(2, 2, 204, 347);
    pickerSelect = new QToolButton(picker);
    pickerSelect->setObjectName(names.pickerSelect);
    pickerSelect->setText(QStringLiteral("选择"));
    pickerSelect->setGeometry(30, 353, 70, 28);
    pickerClose = new QToolButton(picker);
    pickerClose->setObjectName(names.pickerClose);
    pickerClose->setText(QStringLiteral("关闭"));
    pickerClose->setGeometry(108, 353, 70, 28);
    picker->hide();
}

void TRecordPaper::buildMenu()
{
    KuaiJie = new QMenu(this);
    KuaiJie->setObjectName(QStringLiteral("KuaiJie"));
    // Each action gets an object name and has its triggered signal connected to a member of the
    // paper.
    auto add = [this](const char *name, const QString &text, void (TRecordPaper::*slot)()) {
        QAction *a = KuaiJie->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("N8", QStringLiteral("全选"), &TRecordPaper::N8Click);
    add("N6", QStringLiteral("撤销"), &TRecordPaper::N6Click);
    KuaiJie->addSeparator()->setObjectName(QStringLiteral("N7"));
    add("MenuItem1", QStringLiteral("剪切"), &TRecordPaper::MenuItem1Click);
    add("N3", QStringLiteral("复制"), &TRecordPaper::N3Click);
    add("N4", QStringLiteral("粘贴"), &TRecordPaper::N4Click);
    add("N9", QStringLiteral("删除"), &TRecordPaper::N9Click);
}

QTextEdit *TRecordPaper::menuTarget() const
{
    // The box the menu was opened on comes first, then the focused box. With neither, the result
    // is null, and every command then does nothing.
    if (m_menuTarget)
        return m_menuTarget;
    for (QTextEdit *b : boxes)
        if (b->hasFocus())
            return b;
    return nullptr;
}

void TRecordPaper::N8Click()
{
    if (QTextEdit *b = menuTarget())
        b->selectAll();
}

void TRecordPaper::N6Click()
{
    if (QTextEdit *b = menuTarget())
        b->undo();
}

void TRecordPaper::MenuItem1Click()
{
    if (QTextEdit *b = menuTarget())
        b->cut();
}

void TRecordPaper::N3Click()
{
    if (QTextEdit *b = menuTarget())
        b->copy();
}

void TRecordPaper::N4Click()
{
    if (QTextEdit *b = menuTarget())
        b->paste();
}

void TRecordPaper::N9Click()
{
    QTextEdit *b = menuTarget();
    // A read-only box is left unchanged.
    if (!b || b->isReadOnly())
        return;
    // Like the Delete key: the selection, or else the character after the caret.
    QTextCursor c = b->textCursor();
    if (c.hasSelection())
        c.removeSelectedText();
    else
        c.deleteChar();
    // The edited cursor is set back on the box so that its caret follows the deletion.
    b->setTextCursor(c);
}

void TRecordPaper::setBoxColour(const QColor &colour)
{
    for (QTextEdit *b : boxes)
        setPaperBoxColour(b, colour);
}

QString TRecordPaper::fieldText(const QWidget *w)
{
    // For an editable combo, currentText is the text in its edit. Any widget that is neither a
    // combo nor a line edit gives an empty string.
    if (auto *cb = qobject_cast<const QComboBox *>(w))
        return cb->currentText();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    return QString();
}

void TRecordPaper::setFieldText(QWidget *w, const QString &text)
{
    if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // The selection is cleared first, so text that is not in the list does not sit beside a
        // stale chosen item.
        cb->setCurrentIndex(-1);
        cb->setEditText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(text);
    }
}

void TRecordPaper::setHeights(int narrative, int record, int appendix, int paper)
{
    // The heights are stored without any check; the paper's width always stays kWidth.
    m_heights = {narrative, record, appendix};
    setFixedSize(kWidth, paper);
    placePanels();
}

void TRecordPaper::placePanels()
{
    const int h = height();
    // The narrative panel starts right under the header, at 191, and the record panel follows it.
    // A 310-pixel narrative puts the record panel's top at 501.
    panels[0]->setGeometry(0, kPanelsTop, kWidth, m_heights[0]);
    panels[1]->setGeometry(0, kPanelsTop + m_heights[0], kWidth, m_heights[1]);
    // The appendix keeps to the paper's bottom edge, over the record panel's spare lines.
    panels[2]->setGeometry(0, h - m_heights[2], kWidth, m_heights[2]);
    for (int i = 0; i < 3; ++i) {
        const int ph = m_heights[std::size_t(i)];
        captions[std::size_t(i)]->setGeometry(1, 1, kCaptionWidth - 1, ph - 2);
        // The box starts just after the caption divider, at x 70, and is 888 - 69 - 2 = 817 pixels
        // wide.
        boxes[std::size_t(i)]->setGeometry(kCaptionWidth + 1, 1, kWidth - kCaptionWidth - 2, ph - 2);
    }
    // The appendix is raised so it is drawn over the record panel where they overlap, and the
    // picker is raised over everything.
    panels[2]->raise();
    picker->raise();
}

void TRecordPaper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(0, 0, width() - 1, height() - 1);
    // The three horizontal rules, at 112, 151 and 190, bound the caption row and the value row.
    // The five column dividers run between the first and the last of them.
    p.drawLine(0, kCaptionRowTop, width() - 1, kCaptionRowTop);
    p.drawLine(0, kValueRowTop, width() - 1, kValueRowTop);
    p.drawLine(0, kPanelsTop - 1, width() - 1, kPanelsTop - 1);
    int x = 0;
    for (int i = 0; i < 5; ++i) {
        x += m_columns[std::size_t(i)];
        p.drawLine(x, kCaptionRowTop, x, kPanelsTop - 1);
    }
}

bool TRecordPaper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Unless a slot clears accept, the key goes into the record box. With no slot connected,
        // accept stays true and the box gets its line break.
        if (enter && watched == boxes[1]) {
            bool accept = true;
            emit recordEnter(&accept);
            return !accept;
        }
        if (enter) {
            QWidget *w = qobject_cast<QWidget *>(watched);
            // A widget outside the chain gives -1, and the last member (the narrative box) has no
            // next stop, so in both cases the focus stays where it is.
            const int i = int(m_enterChain.indexOf(w));
            if (i >= 0 && i + 1 < m_enterChain.size()) {
                // Focus moves on; the key itself goes on to the box it was typed in.
                m_enterChain.at(i + 1)->setFocus(Qt::TabFocusReason);
                // Returning false passes the Enter key on to the widget it was typed in, even
                // after the focus has moved.
                return false;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
