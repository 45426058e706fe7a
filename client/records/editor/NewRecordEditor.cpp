/*
 * Lets a user write a new counselling record and store it, reached from the records window through
 * RecordsHost, on top of the shared TRecordEditorBase paper and bar. The constructor lays out the
 * bar and wires its buttons. startNew and openFromNavigation show the editor and, apart from a
 * draft, reset the fields through SW_XJDAChuShi, which proposes a title and a number. Every write
 * goes through writeRecord and storeRecord: the first write inserts a row and links the editor to
 * it, and later writes update that linked row. The marker label holds the current page, from 1 to
 * 4; saving, switching page and adding a page each ask about unsaved text before another page's
 * stored text is read.
 */
#include "records/editor/NewRecordEditor.h"

#include "operators/ClientAccess.h"
#include "records/RecordsHost.h"
#include "records/RecordsUnit.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/RecordNumber.h"
#include "shared/TextFormat.h"
#include "shared/tables/RecordTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>

using namespace YDangAnGuanLi;
using velmo::Msg;

namespace
{

// The object names of the paper's widgets, handed to the base constructor; the particulars, panels
// and boxes are lists whose order is kept as written here.
PaperNames newRecordPaperNames()
{
    PaperNames n;
    n.paper = QStringLiteral("Panel4");
    n.title = QStringLiteral("Edit4");
    n.number = QStringLiteral("Edit5");
    n.dateText = QStringLiteral("Edit6");
    n.datePicker = QStringLiteral("CalendarPicker2");
    n.category = QStringLiteral("Edit7");
    n.categoryButton = QStringLiteral("SpeedButton2");
    n.counsellor = QStringLiteral("Edit8");
    n.particulars = {QStringLiteral("ComboBox3"), QStringLiteral("ComboBox4"), QStringLiteral("ComboBox5"),
                     QStringLiteral("ComboBox6"), QStringLiteral("ComboBox7"), QStringLiteral("ComboBox8")};
    n.panels = {QStringLiteral("Panel17"), QStringLiteral("Panel18"), QStringLiteral("Panel20")};
    n.boxes = {QStringLiteral("RichEdit1"), QStringLiteral("RichEdit2"), QStringLiteral("RichEdit3")};
    n.picker = QStringLiteral("Panel5");
    n.pickerTree = QStringLiteral("TreeView3");
    n.pickerSelect = QStringLiteral("SpeedButton6");
    n.pickerClose = QStringLiteral("SpeedButton7");
    return n;
}

// The bar's object names; the four page buttons listed here are m_pageButtons[0] to [3], wired in
// that order to SpeedButton28Click to SpeedButton31Click in the constructor.
EditorToolNames newRecordToolNames()
{
    EditorToolNames n;
    n.scroll = QStringLiteral("ScrollBox1");
    n.spacing = QStringLiteral("ComboBox9");
    n.size = QStringLiteral("SpinEdit1");
    n.colour = QStringLiteral("ColorBox1");
    n.unify = QStringLiteral("SpeedButton11");
    n.marker = QStringLiteral("Label36");
    n.pages = {QStringLiteral("SpeedButton28"), QStringLiteral("SpeedButton29"), QStringLiteral("SpeedButton30"),
               QStringLiteral("SpeedButton31")};
    return n;
}

// Shared by the save button, the leave path and the add-page button, so all three word success,
// failure and the save question alike.
const QString kSaved = QStringLiteral("咨询档案保存成功");
const QString kSaveFailed = QStringLiteral("咨询档案保存失败");
const QString kAskSave = QStringLiteral("是否保存当前咨询档案");

} // namespace

TNewRecordEditor::TNewRecordEditor(RecordsHost *host, QWidget *parent)
    : TRecordEditorBase(host, newRecordPaperNames(), newRecordToolNames(), QStringLiteral("PageControl3"),
                        QStringLiteral("新建档案"), parent)
{
    // The tooltip shows the expected layout of a record number.
    m_paper->number->setToolTip(QStringLiteral("格式：17081801"));
    // currentPage reads this label back, so the editor starts on page 1.
    m_marker->setText(QStringLiteral("1"));

    m_barLayout->addWidget(m_colour);
    m_barLayout->addWidget(m_spacing);
    m_barLayout->addWidget(m_size);
    m_barLayout->addWidget(m_unify);
    for (QToolButton *b : m_pageButtons)
        m_barLayout->addWidget(b);
    // From here on the bar shows the page marker between its two labels, then a stretch and the
    // four action buttons at the right end.
    m_barLayout->addSpacing(8);
    m_barLayout->addWidget(barLabel(QStringLiteral("系统提示:当前第")));
    m_barLayout->addWidget(m_marker);
    m_barLayout->addWidget(barLabel(QStringLiteral("页，最大为  4  页。")));
    m_barLayout->addStretch(1);
    QToolButton *save = barButton(QStringLiteral("SpeedButton13"), QStringLiteral("保存"));
    QToolButton *addPage = barButton(QStringLiteral("SpeedButton32"), QStringLiteral("增页"));
    QToolButton *print = barButton(QStringLiteral("SpeedButton12"), QStringLiteral("打印"));
    QToolButton *quit = barButton(QStringLiteral("SpeedButton9"), QStringLiteral("退出"));
    for (QToolButton *b : {save, addPage, print, quit})
        m_barLayout->addWidget(b);

    connect(save, &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton13Click);
    connect(addPage, &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton32Click);
    connect(print, &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton12Click);
    connect(quit, &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton9Click);
    connect(m_unify, &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton11Click);
    connect(m_pageButtons[0], &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton28Click);
    connect(m_pageButtons[1], &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton29Click);
    connect(m_pageButtons[2], &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton30Click);
    connect(m_pageButtons[3], &QToolButton::clicked, this, &TNewRecordEditor::SpeedButton31Click);
    connect(m_paper->datePicker, &QDateEdit::dateChanged, this, &TNewRecordEditor::CalendarPicker2Change);

    // The blocker keeps CalendarPicker2Change from running while the editor is built, so building
    // it proposes no number and reaches no database; startNew and openFromNavigation fill the
    // fields later.
    QSignalBlocker block(m_paper->datePicker);
    m_paper->datePicker->setDate(velmo::Clock::today());
}

// Hands out the member itself, so a caller that writes through the reference changes the category
// id that SW_TianJiaData stores.
QString &TNewRecordEditor::categoryId()
{
    return C_BuMenID;
}

int TNewRecordEditor::currentPage() const
{
    // Text that is not a number gives 0 and so page 1; "7" gives 4. Every page lookup stays within
    // the four page columns, whatever the label holds.
    return qBound(1, m_marker->text().toInt(), 4);
}

void TNewRecordEditor::setPage(int page)
{
    // No range check here: currentPage clamps on every read.
    m_marker->setText(QString::number(page));
}

// ---- Opening and initialisation ------------------------------------------------

void TNewRecordEditor::startNew()
{
    // The link to a stored row is dropped first, so the next save takes storeRecord's insert path.
    // Any std::exception ends in one warning, which may come after the editor is already shown.
    try {
        RecordLink::clear();
        setPage(1);
        hidePicker();
        m_host->showEditor(this);
        SW_XJDAChuShi();
    } catch (const std::exception &) {
        Msg::warn(messageParent(), QStringLiteral("新建档案失败"));
    }
}

void TNewRecordEditor::openFromNavigation()
{
    try {
        RecordLink::clear();
        applySpacing();
        m_host->showEditor(this);
        // A draft keeps its page and fields as they stand; any other function resets them the way
        // startNew does.
        if (GongNeng != QStringLiteral("新建咨询档案草稿")) {
            // A fresh record starts on its first page, as from the toolbar.
            setPage(1);
            SW_XJDAChuShi();
        }
    } catch (const std::exception &) {
        Msg::warn(messageParent(), QStringLiteral("新建档案失败"));
    }
}

void TNewRecordEditor::hidePicker()
{
    m_paper->picker->hide();
}

void TNewRecordEditor::SW_XJDAChuShi()
{
    const QDate today = velmo::Clock::today();
    {
        // The handler is blocked, so the date text is set by hand on the next line and the number
        // is proposed once, at the end.
        QSignalBlocker block(m_paper->datePicker);
        m_paper->datePicker->setDate(today);
    }
    m_paper->dateText->setText(velmo::formatDate(today));
    m_paper->category->clear();
    m_paper->counsellor->clear();
    for (QWidget *w : m_paper->particulars)
        TRecordPaper::setFieldText(w, QString());
    // The client's details are anyone's to file; the summary, the pages and
    // the appendix only for an account that may write its own records.
    velmo::access::RecordFacts own;
    own.owner = velmo::loginIdentity().I_YuanGongID;
    // Writing content is checked against a record owned by the login account, the owner that
    // storeRecord gives a new row.
    const bool mayWrite = clientaccess::allows(velmo::access::Action::WriteContent, own);
    for (QTextEdit *box : m_paper->boxes) {
        recordtools::setBoxText(box, QString());
        box->setReadOnly(!mayWrite);
    }
    // What is typed next follows the spacing choice shown in the bar.
    applySpacing();
    // Both proposals come last, after the date is in place; a later date change proposes the
    // number again.
    SW_SCZongBianHao();
    SW_SCZiBianHao();
}

void TNewRecordEditor::SW_SCZongBianHao()
{
    m_paper->title->setText(recordtools::proposeTitle(velmo::db()));
}

void TNewRecordEditor::SW_SCZiBianHao()
{
    proposeNumber();
}

void TNewRecordEditor::CalendarPicker2Change()
{
    // The date text follows the picker, then a new number is proposed; a database error becomes a
    // message instead of leaving this signal handler.
    m_paper->dateText->setText(velmo::formatDate(m_paper->datePicker->date()));
    try {
        SW_SCZiBianHao();
    } catch (const velmo::DbError &e) {
        Msg::error(messageParent(), e.message());
    }
}

// ---- Category picker -------------------------------------------------------------

void TNewRecordEditor::SpeedButton2Click()
{
    openPicker();
}

void TNewRecordEditor::SpeedButton6Click()
{
    takeCategory();
}

void TNewRecordEditor::SpeedButton7Click()
{
    hidePicker();
}

// ---- Validation and writing --------------------------------------------------------

velmo::Fields TNewRecordEditor::SW_TianJiaData() const
{
    // The paper's fields go to the column of the page shown, together with the trimmed number and
    // a time stamp taken at each call, so a write records the moment it was made.
    velmo::Fields f = paperFields(C_BuMenID, velmo::RecordTable::pageColumn(currentPage()));
    f.insert(velmo::RecordTable::col::I_BianBho, velmo::trimBlanks(m_paper->number->text()));
    f.insert(velmo::RecordTable::col::T_ShiJian, velmo::formatDateTime(velmo::Clock::now()));
    return f;
}

// A signed-record error, or any restore answer other than Copy, ends as Failed, with the
// save-failed warning shown only for NotRestore. With Copy the text is stored again as a new
// record with a fresh title and number, without a second question.
TNewRecordEditor::Write TNewRecordEditor::writeRecord(const QString &question)
{
    QWidget *p = messageParent();
    try {
        return storeRecord(question);
    } catch (const velmo::DbError &e) {
        // Signed on another desk since it was stored here: nothing written,
        // the editor keeps its text.
        if (e.isSignedRecord()) {
            Msg::warn(p, e.message());
            return Write::Failed;
        }
        switch (answerRestore(e)) {
        case RestoreAnswer::NotRestore:
            Msg::warn(p, kSaveFailed);
            return Write::Failed;
        case RestoreAnswer::Copy:
            break;
        default:
            return Write::Failed;
        }
    }
    // The copy is a new record: it lets go of the row it was read as, and
    // gets the title and number a new record gets (the write checks the
    // number again).
    try {
        RecordLink::clear();
        SW_SCZongBianHao();
        SW_SCZiBianHao();
        return storeRecord(QString());
    } catch (const velmo::DbError &e) {
        if (answerRestore(e) == RestoreAnswer::NotRestore)
            Msg::warn(p, kSaveFailed);
        return Write::Failed;
    }
}

TNewRecordEditor::Write TNewRecordEditor::storeRecord(const QString &question)
{
    QWidget *p = messageParent();
    const QString number = velmo::trimBlanks(m_paper->number->text());
    // Focus moves to the number only for a record that was never stored.
    auto taken = [&] {
        warnNumberTaken();
        if (ID.isEmpty())
            m_paper->number->setFocus();
        return Write::Taken;
    };
    {
        velmo::Connection &c = velmo::db();
        // A record stored before a restore is written under the generation
        // it was stored in: the database refuses it once that is gone.
        const velmo::GenerationScope generation(c, RecordLink::generation());
        if (!ID.isEmpty()) {
            bool linked = false;
            // Only the found flag is used: it chooses between updating the linked row and
            // inserting a new one.
            velmo::RecordTable::byId(c, ID.toLongLong(), &linked);
            if (linked) {
                // An update asks no question: it gives Taken when another row holds the number or
                // the update does not succeed, and Updated otherwise.
                if (numberHeldByAnother(c, number) || !updateLinked(c, SW_TianJiaData()))
                    return Write::Taken;
                return Write::Updated;
            }
            // The linked row is gone: the record is stored again as a new row.
        }
        // The number is checked before the question, so the user is not asked to save a number
        // already in use; insertNumbered checks it again and may still report NumberTaken.
        if (velmo::RecordTable::numberExists(c, number))
            return taken();
        if (!question.isEmpty() && !Msg::ask(p, question))
            return Write::Declined;
        qint64 id = 0;
        // The record belongs to the account creating it, or to the counsellor it names.
        velmo::Fields fields = SW_TianJiaData();
        fields.insert(velmo::RecordTable::col::I_SuoYouZhe, velmo::loginIdentity().I_YuanGongID);
        if (velmo::RecordTable::insertNumbered(c, fields, &id) == velmo::RecordTable::NumberedWrite::NumberTaken)
            return taken();
        // Links the editor to the new row with its id and the connection's generation, so the next
        // write updates this row instead of inserting another one.
        RecordLink::linkTo(id, c.expectedGeneration());
        return Write::Inserted;
    }
}

void TNewRecordEditor::SpeedButton13Click()
{
    // Validation, unify and the capacity check run in this order, and any failure stops the save
    // before the database is reached.
    if (!validate(CheckOrder::TitleFirst))
        return;
    unify();
    if (!capacity(recordtools::CheckOp::NewWrite))
        return;
    const Write w = writeRecord(kAskSave);
    // Only Updated or Inserted is reported as saved; Taken, Declined and Failed have already shown
    // their own messages or none.
    if (w == Write::Updated || w == Write::Inserted)
        Msg::info(messageParent(), kSaved);
}

void TNewRecordEditor::leave()
{
    // Clearing GongNeng means a later openFromNavigation resets the fields unless a draft function
    // is set again.
    GongNeng.clear();
    hidePicker();
    m_host->showList(true);
}

bool TNewRecordEditor::askToLeave()
{
    // Escape or the box's close button (Cancel) keeps the editor and what is typed.
    const velmo::MsgAnswer a = Msg::askSave(messageParent(), QStringLiteral("退出前是否保存当前咨询档案"));
    // Returns whether the editor ended hidden, judged after the host has handled showList.
    if (a == velmo::MsgAnswer::Cancel)
        return false;
    // No leaves without saving, and the typed text is lost.
    if (a == velmo::MsgAnswer::No) {
        leave();
        return isHidden();
    }
    if (!validate(CheckOrder::TitleFirst))
        return false;
    unify();
    if (!capacity(recordtools::CheckOp::NewLeave))
        return false;
    const Write w = writeRecord(kAskSave);
    if (w != Write::Updated && w != Write::Inserted)
        return false;
    Msg::info(messageParent(), kSaved);
    leave();
    return isHidden();
}

// ---- Pages ------------------------------------------------------------------------------

std::optional<QString> TNewRecordEditor::storedPage(int page)
{
    // A record that was never stored has no other pages yet: they start empty.
    if (ID.isEmpty())
        return QString();
    // nullopt tells the caller to stay on the current page; an empty string stands for a page with
    // nothing stored.
    if (linkIsStale()) {
        warnStalePages();
        return std::nullopt;
    }
    try {
        bool found = false;
        const velmo::Row row = velmo::RecordTable::byId(velmo::db(), ID.toLongLong(), &found);
        // A linked row that has since gone gives an empty page instead of an error.
        return found ? row.text(velmo::RecordTable::pageColumn(page)) : QString();
    } catch (const velmo::DbError &e) {
        Msg::error(messageParent(), e.message());
        return std::nullopt;
    }
}

void TNewRecordEditor::showPage(int page, const QString &text)
{
    // The box gets the page's text first, then the marker, then the paper's size, the scroll
    // position and the spacing follow it.
    recordtools::setBoxText(record(), text);
    setPage(page);
    adjustPaper();
    scrollTo(narrative()->height() + 98);
    applySpacing();
}

void TNewRecordEditor::switchPage(int page)
{
    // Yes saves the page shown before the switch; a failed check or write keeps it. No switches at
    // once.
    const velmo::MsgAnswer a = Msg::askSave(messageParent(), QStringLiteral("翻页前，是否保存当前咨询档案"));
    if (a == velmo::MsgAnswer::Cancel)
        return;
    if (a == velmo::MsgAnswer::Yes) {
        if (!validate(CheckOrder::TitleFirst))
            return;
        unify();
        if (!capacity(recordtools::CheckOp::NewWrite))
            return;
        // Empty question: the askSave answer above already counts as the consent, so storeRecord
        // asks nothing more.
        const Write w = writeRecord(QString());
        if (w != Write::Updated && w != Write::Inserted)
            return;
    }
    // Without saving, the edits of the page shown are dropped.
    if (const auto text = storedPage(page))
        showPage(page, *text);
}

void TNewRecordEditor::SpeedButton32Click()
{
    if (!validate(CheckOrder::TitleFirst))
        return;
    unify();
    if (!capacity(recordtools::CheckOp::NewWrite))
        return;
    QWidget *p = messageParent();
    const int m = currentPage();
    // Page 4 is the last page: the button then only offers to save, and the page does not change.
    if (m == 4) {
        if (!Msg::ask(p, QStringLiteral("新增页最大页为4页，是否保存当前示范案例数据")))
            return;
        // Stored as the save stores it; a record never stored gets its own row.
        const Write w = writeRecord(QString());
        if (w == Write::Updated || w == Write::Inserted)
            Msg::info(p, kSaved);
        return;
    }
    const QString question = QStringLiteral("新增页需要保存当前咨询档案，是否保存");
    // A record never stored must be inserted before a page is added; its later pages are still
    // empty, so page m+1 starts blank without a database read. For example, from page 1 the marker
    // becomes 2.
    if (ID.isEmpty()) {
        if (writeRecord(question) != Write::Inserted)
            return;
        setPage(m + 1);
        Msg::info(p, kSaved);
        recordtools::setBoxText(record(), QString());
        applySpacing();
        record()->setFocus();
        return;
    }
    const velmo::MsgAnswer a = Msg::askSave(p, question);
    if (a == velmo::MsgAnswer::Cancel)
        return;
    if (a == velmo::MsgAnswer::Yes) {
        const Write w = writeRecord(QString());
        if (w != Write::Updated && w != Write::Inserted)
            return;
        Msg::info(p, kSaved);
        if (const auto text = storedPage(m + 1)) {
            recordtools::setBoxText(record(), *text);
            applySpacing();
            setPage(m + 1);
        }
        return;
    }
    // No moves on without saving, so the edits on page m are dropped; for example, with m = 2 page
    // 3's stored text is loaded and the marker shows 3.
    if (const auto text = storedPage(m + 1)) {
        recordtools::setBoxText(record(), *text);
        applySpacing();
        setPage(m + 1);
    }
}

// ---- Formatting and the capacity check ---------------------------------------------

void TNewRecordEditor::SpeedButton11Click()
{
    // Unifies the text's format, then runs the capacity check under NewCheck.
    unify();
    AJianCe();
}

bool TNewRecordEditor::AJianCe()
{
    return capacity(recordtools::CheckOp::NewCheck);
}

void TNewRecordEditor::SpeedButton12Click()
{
    // The pages travel as last saved, hence the reminder.
    printRecord(QStringLiteral("是否打印当前咨询档案\r提示：打印前请先保存当前咨询档案"));
}
