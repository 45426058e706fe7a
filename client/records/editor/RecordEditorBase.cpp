/*
 * Builds the scrolling paper both record editors share, plus the checks, writes and restore
 * answers around it. The single tab holds a scroll area whose sheet carries a TRecordPaper, with a
 * bar beneath for spacing, size, colour, unify, four page buttons and the page marker. Text
 * changes re-measure the panels (adjustPaper), which resizes the sheet (layoutSheet), and an event
 * filter turns wheels over the paper into scrolling. Saving code uses paperFields, validate and
 * the number checks against the record in YDangAnGuanLi::ID, takes categoryId() from the subclass,
 * and sends restore errors through answerRestore.
 */
#include "records/editor/RecordEditorBase.h"

#include "art/Art.h"
#include "categories/DirTreeBuilder.h"
#include "operators/ClientAccess.h"
#include "records/RecordsHost.h"
#include "records/RecordsUnit.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/RecordNumber.h"
#include "shared/TextFormat.h"
#include "shared/access/AccessCheck.h"
#include "shared/tables/DirTable.h"
#include "shared/tables/RecordTable.h"
#include "shell/RestoreWatch.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace
{

// The paper sits 10 px below the sheet's top with 20 px under it; when it is wider than the view
// it starts 20 px from the left and gets 20 px to its right.
constexpr int kSheetTop = 10;
constexpr int kSheetBottom = 20;
constexpr int kWideLeft = 20;
const QString kNumberTaken = QStringLiteral("当前编号已被占用，请从新输入其它编号");
const QString kAskCopy = QStringLiteral("该咨询档案读取后数据库已被恢复，不能保存到恢复后的数据库中。"
                                        "是否把当前内容另存为一份新的咨询档案？");
const QString kNotSavedLogin = QStringLiteral("\n当前咨询档案未保存，内容仍保留在编辑窗口中，请重新登录后再保存。");

// Height a panel needs so its box shows the whole text.
int neededPanelHeight(QTextEdit *box)
{
    // The layout's document height rounded up plus 2, e.g. 153.4 gives 156.
    const qreal h = box->document()->documentLayout()->documentSize().height();
    return int(std::ceil(h)) + 2;
}

} // namespace

TRecordEditorBase::TRecordEditorBase(RecordsHost *host, const PaperNames &paperNames, const EditorToolNames &toolNames,
                                     const QString &objectName, const QString &tabCaption, QWidget *parent)
    : QTabWidget(parent), m_host(host)
{
    setObjectName(objectName);
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    m_scroll = new QScrollArea(page);
    m_scroll->setObjectName(toolNames.scroll);
    // Not resizable: the sheet keeps the size layoutSheet gives it, so the scroll range follows
    // the paper, not the view.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setFrameStyle(QFrame::NoFrame);
    m_scroll->setBackgroundRole(QPalette::Base);
    {
        QPalette p = m_scroll->palette();
        p.setColor(QPalette::Base, QColor(0xe8, 0xe8, 0xe8));
        m_scroll->setPalette(p);
    }
    m_scroll->verticalScrollBar()->setTracking(true);
    m_sheet = new QWidget;
    m_sheet->setObjectName(toolNames.scroll + QStringLiteral("Sheet"));
    m_paper = new TRecordPaper(paperNames, m_sheet);
    m_scroll->setWidget(m_sheet);
    // On the viewport the filter scrolls on the wheel, takes focus on a press and re-lays the
    // sheet on a resize.
    m_scroll->viewport()->installEventFilter(this);
    v->addWidget(m_scroll, 1);

    m_bar = new QWidget(page);
    m_bar->setFixedHeight(26);
    m_barLayout = new QHBoxLayout(m_bar);
    m_barLayout->setContentsMargins(4, 0, 4, 0);
    m_barLayout->setSpacing(4);
    v->addWidget(m_bar);

    m_spacing = new QComboBox(m_bar);
    m_spacing->setObjectName(toolNames.spacing);
    m_spacing->addItems({QStringLiteral("减小"), QStringLiteral("标准")});
    m_spacing->setCurrentIndex(1);
    m_spacing->setToolTip(QStringLiteral("行距"));

    m_size = new QComboBox(m_bar);
    m_size->setObjectName(toolNames.size);
    for (int s = paperlayout::kMinSize; s <= paperlayout::kMaxSize; ++s)
        m_size->addItem(QString::number(s));
    // Picks the item reading 18 when the size range includes it; otherwise the first item stays
    // current.
    m_size->setCurrentText(QStringLiteral("18"));
    m_size->setToolTip(QStringLiteral("字号"));

    m_colour = new QComboBox(m_bar);
    m_colour->setObjectName(toolNames.colour);
    m_colour->setToolTip(QStringLiteral("字体颜色"));
    const QList<QPair<QString, QColor>> colours{
        {QStringLiteral("黑色"), Qt::black},
        {QStringLiteral("深红"), QColor(0x80, 0, 0)},
        {QStringLiteral("绿色"), QColor(0, 0x80, 0)},
        {QStringLiteral("橄榄"), QColor(0x80, 0x80, 0)},
        {QStringLiteral("深蓝"), QColor(0, 0, 0x80)},
        {QStringLiteral("紫色"), QColor(0x80, 0, 0x80)},
        {QStringLiteral("青色"), QColor(0, 0x80, 0x80)},
        {QStringLiteral("灰色"), QColor(0x80, 0x80, 0x80)},
        {QStringLiteral("红色"), Qt::red},
        {QStringLiteral("蓝色"), Qt::blue},
    };
    // Each item's data is the QColor that colourChanged reads back.
    for (const auto &c : colours)
        m_colour->addItem(velmo::art::swatch(c.second, QSize(16, 12)), c.first, c.second);
    m_colour->setCurrentIndex(0);

    m_unify = barButton(toolNames.unify, QStringLiteral("统一格式"));
    m_unify->setToolTip(QStringLiteral("统一格式"));
    for (int i = 0; i < 4; ++i)
        m_pageButtons[std::size_t(i)] = barButton(toolNames.pages[std::size_t(i)], QString::number(i + 1));
    m_marker = new QLabel(m_bar);
    m_marker->setObjectName(toolNames.marker);

    // Connected only after the defaults above are set, so setting them does not run the handlers.
    connect(m_spacing, &QComboBox::currentTextChanged, this, [this] { spacingChanged(); });
    connect(m_size, &QComboBox::currentTextChanged, this, [this] { sizeChanged(); });
    connect(m_colour, &QComboBox::currentIndexChanged, this, [this] { colourChanged(); });
    for (QTextEdit *box : m_paper->boxes) {
        connect(box, &QTextEdit::textChanged, this, [this] { adjustPaper(); });
        connect(box, &QTextEdit::cursorPositionChanged, this, [this, box] { followCaret(box); });
        // The boxes never scroll themselves: the wheel (with or without Ctrl,
        // which would zoom a box) moves the paper.
        box->viewport()->installEventFilter(this);
    }
    // The paper asks through a bool pointer whether Enter may go through, and the subclass's
    // enterCheck answers.
    connect(m_paper, &TRecordPaper::recordEnter, this, [this](bool *accept) { *accept = enterCheck(); });
    connect(m_paper->categoryButton, &QToolButton::clicked, this, [this] { openPicker(); });
    connect(m_paper->pickerSelect, &QToolButton::clicked, this, [this] { takeCategory(); });
    connect(m_paper->pickerTree, &QTreeWidget::itemDoubleClicked, this, [this] { takeCategory(); });
    connect(m_paper->pickerClose, &QToolButton::clicked, m_paper->picker, &QWidget::hide);
    dirtree::InstallIconRule(m_paper->pickerTree);
    // The date picker and the drop-down particulars get the filter only for the wheel, so
    // scrolling over them moves the paper.
    m_paper->datePicker->installEventFilter(this);
    for (QWidget *w : m_paper->particulars)
        if (qobject_cast<QComboBox *>(w))
            w->installEventFilter(this);

    addTab(page, tabCaption);
    // Places the paper once before any resize event arrives.
    layoutSheet();
}

QToolButton *TRecordEditorBase::barButton(const QString &name, const QString &text)
{
    auto *b = new QToolButton(m_bar);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLabel *TRecordEditorBase::barLabel(const QString &text)
{
    return new QLabel(text, m_bar);
}

QWidget *TRecordEditorBase::messageParent() const
{
    // Messages go over the host's window, or over the editor itself when there is no host.
    return m_host ? m_host->window() : const_cast<TRecordEditorBase *>(this);
}

QString TRecordEditorBase::sizeChoice() const
{
    return m_size->currentText();
}

QString TRecordEditorBase::spacingChoice() const
{
    return m_spacing->currentText();
}

void TRecordEditorBase::adjustPaper()
{
    // Line counts of the three boxes, with the current spacing and size, give the panels' table
    // heights; when this gives nothing, the paper keeps its heights.
    const auto h = paperlayout::panelHeights(spacingChoice(), sizeChoice().toInt(), recordtools::displayLineCount(narrative()),
                                             recordtools::displayLineCount(record()), recordtools::displayLineCount(appendix()));
    if (!h)
        return;
    // The table is the paper's measure; a face whose lines run taller than the
    // table's still shows its last line, and the record's last line stays
    // clear of the appendix that covers the record panel's foot.
    const int n = qMax(h->narrative, neededPanelHeight(narrative()));
    const int r = qMax(h->record, neededPanelHeight(record()) + paperlayout::kOverlap);
    const int a = qMax(h->appendix, neededPanelHeight(appendix()));
    // Heights first, then the sheet, so the scroll range follows the new paper height.
    m_paper->setHeights(n, r, a, paperlayout::paperHeight(n, r, a));
    layoutSheet();
}

void TRecordEditorBase::applySpacing()
{
    // Spacing and size reach only the narrative and record boxes; among these handlers only unify
    // also passes the appendix.
    recordtools::applySpacingChoice(narrative(), record(), spacingChoice());
}

void TRecordEditorBase::spacingChanged()
{
    applySpacing();
}

void TRecordEditorBase::sizeChanged()
{
    const int size = sizeChoice().toInt();
    recordtools::setBoxPointSize(narrative(), size);
    recordtools::setBoxPointSize(record(), size);
    // A new size changes line heights, so the paper is measured again.
    adjustPaper();
}

void TRecordEditorBase::colourChanged()
{
    m_paper->setBoxColour(m_colour->currentData().value<QColor>());
}

void TRecordEditorBase::unify()
{
    recordtools::unifyFormat(narrative(), record(), appendix(), sizeChoice(), spacingChoice());
}

bool TRecordEditorBase::capacity(recordtools::CheckOp op)
{
    // Measured first so the capacity check sees panels sized for the current text.
    adjustPaper();
    return recordtools::capacityCheck(record(), m_scroll, narrative(), sizeChoice(), op, messageParent());
}

void TRecordEditorBase::scrollTo(int y)
{
    m_scroll->verticalScrollBar()->setValue(y);
}

// Runs on every caret move of every box; only the focused box moves the paper, so a box changed by
// code leaves the scroll where it is.
void TRecordEditorBase::followCaret(QTextEdit *box)
{
    // Typing runs on below the view: the paper follows the caret of the box
    // being written in, as a text box that scrolls itself would.
    if (!box->hasFocus())
        return;
    const QRect caret = box->cursorRect();
    const QPoint at = box->viewport()->mapTo(m_sheet, caret.center());
    // The caret's centre, mapped into sheet coordinates, is kept in view with a 20 px margin
    // sideways and one caret height above and below.
    m_scroll->ensureVisible(at.x(), at.y(), 20, caret.height());
}

void TRecordEditorBase::layoutSheet()
{
    const int viewW = m_scroll->viewport()->width();
    const int paperW = m_paper->width();
    // Example: view 800 and paper 600 give left 100 and sheet width 800; view 500 and paper 600
    // give left 20 and width 640, so the paper scrolls sideways.
    const int left = paperW < viewW ? (viewW - paperW) / 2 : kWideLeft;
    m_paper->move(left, kSheetTop);
    m_sheet->resize(qMax(viewW, left + paperW + kWideLeft), kSheetTop + m_paper->height() + kSheetBottom);
}

void TRecordEditorBase::centrePaper()
{
    layoutSheet();
}

void TRecordEditorBase::openPicker()
{
    QWidget *picker = m_paper->picker;
    picker->show();
    picker->raise();
    try {
        // A failed tree build is shown, but the picker stays open and the tree still takes focus.
        dirtree::BuildDirTree(m_paper->pickerTree);
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(messageParent(), e.message());
    }
    m_paper->pickerTree->setFocus();
}

void TRecordEditorBase::takeCategory()
{
    const QList<QTreeWidgetItem *> sel = m_paper->pickerTree->selectedItems();
    if (sel.isEmpty())
        return;
    try {
        bool found = false;
        // The category is found by the selected item's trimmed caption; with no match nothing
        // changes and the picker stays open.
        const velmo::Row row = velmo::DirTable::byCaption(velmo::db(), sel.first()->text(0).trimmed(), &found);
        if (!found)
            return;
        // categoryId() returns the subclass's own string by reference, so this assignment is what
        // the next paperFields call writes as I_LeibieID.
        categoryId() = row.text(velmo::DirTable::col::ID);
        m_paper->category->setText(row.text(velmo::DirTable::col::Caption));
        m_paper->picker->hide();
    } catch (const velmo::DbError &e) {
        velmo::Msg::error(messageParent(), e.message());
    }
}

bool TRecordEditorBase::eventFilter(QObject *watched, QEvent *event)
{
    // Other watched objects (the box viewports, the date picker and the drop-downs) are handled
    // only for the wheel; presses and resizes there pass on untouched.
    const bool onPaperField = watched != m_scroll->viewport() && event->type() == QEvent::Wheel;
    if (watched == m_scroll->viewport() || onPaperField) {
        switch (event->type()) {
        case QEvent::Wheel: {
            // One notch (120) moves the paper 120 px; wheel up scrolls up. Over
            // the date picker and the drop-downs it scrolls too, rather than
            // changing a visit date or a value in passing.
            auto *we = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = m_scroll->verticalScrollBar();
            // Example: an angleDelta().y() of -240 (two notches down) adds 240 to the bar's value,
            // which the bar clamps to its range.
            bar->setValue(bar->value() - we->angleDelta().y());
            we->accept();
            return true;
        }
        case QEvent::MouseButtonPress:
            m_scroll->setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::Resize:
            layoutSheet();
            break;
        default:
            break;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

// ---- Printing ---------------------------------------------------------------------

handoff::EditorSnapshot TRecordEditorBase::printSnapshot() const
{
    // The six particulars are read by position: name, sex, age, education, occupation, phone.
    const TRecordPaper *p = m_paper;
    handoff::EditorSnapshot s;
    s.number = p->number->text();
    s.title = p->title->text();
    s.date = p->dateText->text();
    s.category = p->category->text();
    s.counsellor = p->counsellor->text();
    s.name = TRecordPaper::fieldText(p->particulars[0]);
    s.sex = TRecordPaper::fieldText(p->particulars[1]);
    s.age = TRecordPaper::fieldText(p->particulars[2]);
    s.education = TRecordPaper::fieldText(p->particulars[3]);
    s.occupation = TRecordPaper::fieldText(p->particulars[4]);
    s.phone = TRecordPaper::fieldText(p->particulars[5]);
    s.narrative = p->narrative()->toPlainText();
    s.appendix = p->appendix()->toPlainText();
    return s;
}

void TRecordEditorBase::printRecord(const QString &question)
{
    const handoff::EditorSnapshot shown = printSnapshot();
    // A stored record prints as its owner's; one not saved yet is the writer's own.
    velmo::access::RecordFacts facts;
    facts.owner = velmo::loginIdentity().I_YuanGongID;
    qint64 id = 0;
    try {
        bool found = false;
        // The number shown is looked up; when found, the stored row's facts and ID are used,
        // otherwise id stays 0.
        const velmo::Row stored = velmo::RecordTable::byNumber(velmo::db(), shown.number, &found);
        if (found) {
            facts = velmo::access::factsOf(stored);
            id = stored.integer(velmo::RecordTable::col::ID);
        }
    } catch (const velmo::DbError &) {
        facts = {}; // unknown: only an administrator goes on
    }
    // Permission comes before the question, and the hand-off happens only when both are agreed to.
    if (!clientaccess::ask(messageParent(), velmo::access::Action::PrintExport, facts, shown.number, id))
        return;
    if (!velmo::Msg::ask(messageParent(), question))
        return;
    handoff::sendEditorPrint(messageParent(), shown);
}

// ---- What both editors write --------------------------------------------------------

velmo::Fields TRecordEditorBase::paperFields(const QString &categoryId, const QString &pageColumn) const
{
    // Line fields are trimmed but the date text is not; the record box goes to pageColumn, the
    // column the caller names for the page shown.
    const auto &pp = m_paper->particulars;
    velmo::Fields f;
    f.insert(velmo::RecordTable::col::C_MingCheng, m_paper->title->text().trimmed());
    f.insert(velmo::RecordTable::col::D_RiQi, m_paper->dateText->text());
    f.insert(velmo::RecordTable::col::C_LieBie, m_paper->category->text().trimmed());
    f.insert(velmo::RecordTable::col::I_LeibieID, categoryId.trimmed());
    f.insert(velmo::RecordTable::col::C_ZiXunShi, m_paper->counsellor->text().trimmed());
    f.insert(velmo::RecordTable::col::C_XingMing, TRecordPaper::fieldText(pp[0]).trimmed());
    f.insert(velmo::RecordTable::col::C_XingBie, TRecordPaper::fieldText(pp[1]).trimmed());
    f.insert(velmo::RecordTable::col::I_NianLing, TRecordPaper::fieldText(pp[2]).trimmed());
    f.insert(velmo::RecordTable::col::C_XueLi, TRecordPaper::fieldText(pp[3]).trimmed());
    f.insert(velmo::RecordTable::col::C_ZhiYe, TRecordPaper::fieldText(pp[4]).trimmed());
    f.insert(velmo::RecordTable::col::C_DianHua, TRecordPaper::fieldText(pp[5]).trimmed());
    f.insert(velmo::RecordTable::col::C_JianYaoXuShu, recordtools::boxText(narrative()));
    f.insert(pageColumn, recordtools::boxText(record()));
    f.insert(velmo::RecordTable::col::C_FuLu1, recordtools::boxText(appendix()));
    return f;
}

void TRecordEditorBase::proposeNumber()
{
    const QDate date = m_paper->datePicker->date();
    // The global mystamp is set from the picker's date before a number is proposed; a DbError from
    // the proposal is not caught here.
    YDangAnGuanLi::mystamp = velmo::dateStamp(date);
    m_paper->number->setText(recordtools::proposeNumber(velmo::db(), date, m_paper->dateText->text()));
}

// Stops at the first gap with one warning: number and title in the given order (the number box
// takes focus only when the title came first), then the category, which opens the picker, then the
// counsellor. Emptiness is isEmpty on the raw text, so spaces count as filled.
bool TRecordEditorBase::validate(CheckOrder order)
{
    QWidget *p = messageParent();
    const bool numberFirst = order == CheckOrder::NumberFirst;
    auto filled = [p](QLineEdit *box, const QString &message, bool focus) {
        if (!box->text().isEmpty())
            return true;
        velmo::Msg::warn(p, message);
        if (focus)
            box->setFocus();
        return false;
    };
    const auto number = [&] { return filled(m_paper->number, QStringLiteral("请输入编号"), !numberFirst); };
    const auto title = [&] { return filled(m_paper->title, QStringLiteral("请输入标题名称"), true); };
    if (numberFirst ? !(number() && title()) : !(title() && number()))
        return false;
    if (m_paper->category->text().isEmpty()) {
        velmo::Msg::warn(p, QStringLiteral("请选择种类"));
        openPicker();
        return false;
    }
    return filled(m_paper->counsellor, QStringLiteral("请输入咨询师"), true);
}

bool TRecordEditorBase::numberHeldByAnother(velmo::Connection &c, const QString &number)
{
    bool other = false;
    const velmo::Row holder = velmo::RecordTable::byNumber(c, number, &other);
    // Not found, or held by the record in YDangAnGuanLi::ID (compared as text), is no clash; a
    // DbError is left to the caller.
    if (!other || holder.text(velmo::RecordTable::col::ID) == YDangAnGuanLi::ID)
        return false;
    warnNumberTaken();
    return true;
}

bool TRecordEditorBase::updateLinked(velmo::Connection &c, const velmo::Fields &f)
{
    // Another desk may have stored the number since: the write checks again.
    if (velmo::RecordTable::updateNumbered(c, YDangAnGuanLi::ID.toLongLong(), f) == velmo::RecordTable::NumberedWrite::Stored)
        return true;
    // Reached for any NumberedWrite other than Stored.
    warnNumberTaken();
    return false;
}

void TRecordEditorBase::warnNumberTaken()
{
    velmo::Msg::warn(messageParent(), kNumberTaken);
}

// Four answers: a restore under way is Handled after its message; an error that is no restore is
// NotRestore, for the caller's own message; a restored database read by a stale desk is Handled
// after a message and noticed(true); otherwise the user picks Copy or Keep.
TRecordEditorBase::RestoreAnswer TRecordEditorBase::answerRestore(const velmo::DbError &e)
{
    QWidget *p = messageParent();
    if (e.isRestoring()) {
        // Nothing was written; a moment later the same save goes through.
        velmo::Msg::warn(p, e.message());
        return RestoreAnswer::Handled;
    }
    if (!e.isRestored())
        return RestoreAnswer::NotRestore;
    if (restorewatch::deskIsStale()) {
        // This desk still reads the database as it was: it logs in again
        // first, and a save after that is answered below.
        velmo::Msg::warn(p, e.message() + kNotSavedLogin);
        restorewatch::noticed(true);
        return RestoreAnswer::Handled;
    }
    // The desk is on the restored database, this record is not: what it was
    // read as may now be another record's row, or none.
    return velmo::Msg::ask(p, kAskCopy) ? RestoreAnswer::Copy : RestoreAnswer::Keep;
}

void TRecordEditorBase::linkToCurrent(qint64 id)
{
    // The link records the connection's expected generation at this moment, which linkIsStale
    // later compares against.
    YDangAnGuanLi::RecordLink::linkTo(id, velmo::db().expectedGeneration());
}

bool TRecordEditorBase::linkIsStale() const
{
    const QString &g = YDangAnGuanLi::RecordLink::generation();
    // Stale only when a record is linked, a generation was recorded, and a connection exists whose
    // expected generation differs; any missing piece counts as not stale.
    return !YDangAnGuanLi::ID.isEmpty() && !g.isEmpty() && TData && TData->Adata() && g != TData->Adata()->expectedGeneration();
}

void TRecordEditorBase::warnStalePages()
{
    velmo::Msg::warn(
        messageParent(),
        QStringLiteral("该咨询档案读取后数据库已被恢复，它的其它页不在恢复后的数据库中，无法翻页；当前页的内容仍保留。"));
}
