/*
 * Shows one stored record on the "档案详细" page, either for viewing or for modifying, and writes
 * changes back to its row. open looks the record up by number and checks its signature, since a
 * signed record always falls back to the view title. It then records the mode as the text of tab 0
 * and fills the paper, linking the editor to the row's id and generation. The mode text and the
 * page marker are the state that switchPage, askToLeave, printing and the write paths read back.
 * Every write runs validation, unify and the capacity check, then writeRecord, which may save a
 * copy as a new record when a restore made the link stale.
 */
#include "records/editor/RecordDetailEditor.h"

#include "audit/ClientAudit.h"
#include "audit/YFangWenJiLu.h"
#include "operators/ClientAccess.h"
#include "operators/Passwords.h"
#include "records/RecordsHost.h"
#include "records/RecordsUnit.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/RecordNumber.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/access/AccessCheck.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace YDangAnGuanLi;
using velmo::Msg;

namespace
{

// The object names of this editor's paper widgets, passed to the base constructor so the shared
// form is built with this page's names.
PaperNames detailPaperNames()
{
    PaperNames n;
    n.paper = QStringLiteral("Panel10");
    n.title = QStringLiteral("Edit9");
    n.number = QStringLiteral("Edit10");
    n.dateText = QStringLiteral("Edit11");
    n.datePicker = QStringLiteral("CalendarPicker3");
    n.category = QStringLiteral("Edit12");
    n.categoryButton = QStringLiteral("SpeedButton5");
    n.counsellor = QStringLiteral("Edit13");
    n.particulars = {QStringLiteral("Edit14"),     QStringLiteral("ComboBox11"), QStringLiteral("Edit15"),
                     QStringLiteral("ComboBox12"), QStringLiteral("Edit16"),     QStringLiteral("Edit17")};
    n.panels = {QStringLiteral("Panel11"), QStringLiteral("Panel12"), QStringLiteral("Panel13")};
    n.boxes = {QStringLiteral("RichEdit4"), QStringLiteral("RichEdit5"), QStringLiteral("RichEdit6")};
    n.picker = QStringLiteral("Panel14");
    n.pickerTree = QStringLiteral("TreeView4");
    n.pickerSelect = QStringLiteral("SpeedButton8");
    n.pickerClose = QStringLiteral("SpeedButton10");
    return n;
}

// Object names for the toolbar controls and the four page buttons, indexed 0..3 for pages 1..4.
EditorToolNames detailToolNames()
{
    EditorToolNames n;
    n.scroll = QStringLiteral("ScrollBox2");
    n.spacing = QStringLiteral("ComboBox10");
    n.size = QStringLiteral("SpinEdit3");
    n.colour = QStringLiteral("ColorBox3");
    n.unify = QStringLiteral("SpeedButton20");
    n.marker = QStringLiteral("Label38");
    n.pages = {QStringLiteral("SpeedButton33"), QStringLiteral("SpeedButton34"), QStringLiteral("SpeedButton35"),
               QStringLiteral("SpeedButton36")};
    return n;
}

const QString kMismatch = QStringLiteral("该咨询档案的内容与签名不符");
namespace ST = velmo::SignatureTable;
// The text of tab 0 in modify mode; tabText(0) is compared with it wherever the editor needs to
// know its mode.
const QString kModify = QStringLiteral("修改档案");

// Any mode other than kModify, including a signed record forced to view, is logged as a view.
velmo::audit::Event openEvent(const QString &mode)
{
    return mode == kModify ? velmo::audit::Event::RecordOpenedForEdit : velmo::audit::Event::RecordViewed;
}

} // namespace

TRecordDetailEditor::TRecordDetailEditor(RecordsHost *host, QWidget *parent)
    : TRecordEditorBase(host, detailPaperNames(), detailToolNames(), QStringLiteral("PageControl1"), QStringLiteral("档案详细"),
                        parent)
{
    // The number cannot be typed here; it changes only through proposeNumber, for example after a
    // date change.
    m_paper->number->setReadOnly(true);
    m_marker->setText(QStringLiteral("第  1  页"));
    // All page buttons stay disabled until open enables them for the record it shows.
    for (QToolButton *b : m_pageButtons)
        b->setEnabled(false);

    m_barLayout->addWidget(m_spacing);
    m_barLayout->addWidget(m_colour);
    m_barLayout->addWidget(m_size);
    m_barLayout->addWidget(m_unify);
    for (QToolButton *b : m_pageButtons)
        m_barLayout->addWidget(b);
    m_barLayout->addSpacing(8);
    m_barLayout->addWidget(m_marker);
    m_barLayout->addStretch(1);
    m_save = barButton(QStringLiteral("SpeedButton4"), QStringLiteral("保存"));
    QToolButton *print = barButton(QStringLiteral("SpeedButton14"), QStringLiteral("打印"));
    QToolButton *quit = barButton(QStringLiteral("SpeedButton3"), QStringLiteral("退出"));
    QToolButton *access = barButton(QStringLiteral("FangWenJiLu"), QStringLiteral("访问记录"));
    access->setToolTip(QStringLiteral("谁在何时查看、修改、打印过本档案"));
    m_sign = barButton(QStringLiteral("BtnQianMing"), QStringLiteral("签名锁定"));
    m_sign->setToolTip(QStringLiteral("签名后档案内容不能再修改，更正请添加补充说明"));
    m_reopen = barButton(QStringLiteral("BtnCheXiaoQianMing"), QStringLiteral("撤销签名"));
    // Both signing buttons start hidden; nothing in this constructor shows them.
    m_sign->hide();
    m_reopen->hide();
    for (QToolButton *b : {m_sign, m_reopen, access, m_save, print, quit})
        m_barLayout->addWidget(b);
    connect(access, &QToolButton::clicked, this, &TRecordDetailEditor::FangWenJiLuClick);
    connect(m_sign, &QToolButton::clicked, this, &TRecordDetailEditor::QianMingClick);
    connect(m_reopen, &QToolButton::clicked, this, &TRecordDetailEditor::CheXiaoQianMingClick);

    // Beneath the paper: the signature, and the addenda of a signed record.
    m_signPanel = new QWidget(widget(0));
    m_signPanel->setObjectName(QStringLiteral("QianMingQu"));
    auto *sv = new QVBoxLayout(m_signPanel);
    sv->setContentsMargins(8, 4, 8, 4);
    sv->setSpacing(3);
    m_signLabel = new QLabel(m_signPanel);
    m_signLabel->setObjectName(QStringLiteral("LblQianMing"));
    m_mismatch = new QLabel(kMismatch, m_signPanel);
    m_mismatch->setObjectName(QStringLiteral("LblQianMingBuFu"));
    m_mismatch->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_mismatch->hide();
    m_addenda = new QListWidget(m_signPanel);
    m_addenda->setObjectName(QStringLiteral("ListBuChong"));
    m_addenda->setMaximumHeight(120);
    m_addenda->setWordWrap(true);
    auto *addRow = new QHBoxLayout;
    m_addendumBox = new QPlainTextEdit(m_signPanel);
    m_addendumBox->setObjectName(QStringLiteral("MemoBuChong"));
    m_addendumBox->setPlaceholderText(QStringLiteral("补充说明（添加后不能修改或删除）"));
    m_addendumBox->setMaximumHeight(60);
    m_addAddendum = new QToolButton(m_signPanel);
    m_addAddendum->setObjectName(QStringLiteral("BtnTianJiaBuChong"));
    m_addAddendum->setText(QStringLiteral("签名添加"));
    addRow->addWidget(m_addendumBox, 1);
    addRow->addWidget(m_addAddendum);
    sv->addWidget(m_signLabel);
    sv->addWidget(m_mismatch);
    sv->addWidget(m_addenda);
    sv->addLayout(addRow);
    // The signature panel goes directly below the first child of page 0, but only when that page's
    // layout is a QVBoxLayout; otherwise it is never placed in a layout.
    if (auto *pageLayout = qobject_cast<QVBoxLayout *>(widget(0)->layout()))
        pageLayout->insertWidget(1, m_signPanel);
    m_signPanel->hide();
    connect(m_addAddendum, &QToolButton::clicked, this, [this] { TianJiaBuChongClick(); });

    connect(m_save, &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton4Click);
    connect(print, &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton14Click);
    connect(quit, &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton3Click);
    connect(m_unify, &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton20Click);
    connect(m_pageButtons[0], &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton33Click);
    connect(m_pageButtons[1], &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton34Click);
    connect(m_pageButtons[2], &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton35Click);
    connect(m_pageButtons[3], &QToolButton::clicked, this, &TRecordDetailEditor::SpeedButton36Click);
    // Loading a record sets this picker with its signals blocked, so only a user's date change
    // reaches CalendarPicker3Change and proposes a new number.
    connect(m_paper->datePicker, &QDateEdit::dateChanged, this, &TRecordDetailEditor::CalendarPicker3Change);
}

QString &TRecordDetailEditor::categoryId()
{
    return C_BuMenID1;
}

// Requires the editor to be visible as well, so a hidden editor whose tab still reads kModify does
// not count.
bool TRecordDetailEditor::isModifying() const
{
    return tabText(0) == kModify && !isHidden();
}

QString TRecordDetailEditor::pageMarker(int page)
{
    return QStringLiteral("第 %1 页").arg(page);
}

// Returns 0 for any text that is not exactly one of the four markers "第 1 页".."第 4 页".
int TRecordDetailEditor::pageFromMarker(const QString &marker)
{
    for (int p = 1; p <= 4; ++p)
        if (marker == pageMarker(p))
            return p;
    return 0;
}

// Any unmatched marker counts as page 1, including the constructor's "第  1  页", whose extra spaces
// pageFromMarker does not match.
int TRecordDetailEditor::currentPage() const
{
    const int p = pageFromMarker(m_marker->text());
    return p ? p : 1;
}

// These are the eleven widgets that the two SW_GongNengQuanXian methods switch together; the
// title, number and date fields are not among them.
std::array<QWidget *, 11> TRecordDetailEditor::modeControls() const
{
    const auto &pp = m_paper->particulars;
    return {m_paper->categoryButton,
            m_paper->counsellor,
            pp[0],
            pp[1],
            pp[2],
            pp[3],
            pp[4],
            pp[5],
            narrative(),
            record(),
            appendix()};
}

// ---- Opening ----------------------------------------------------------------------

bool TRecordDetailEditor::open(const QString &number, const QString &asked)
{
    // Only a visible editor first settles its draft addendum; if that refuses, the record already
    // shown stays and nothing is read.
    if (!isHidden() && !settleDraftAddendum())
        return false;
    // The trimmed number is used both for the lookup and for every audit note of this open.
    const QString key = velmo::trimBlanks(number);
    QString mode = asked;
    try {
        bool found = false;
        const velmo::Row row = velmo::RecordTable::byNumber(velmo::db(), key, &found);
        if (!found) {
            // Each failed open is audited before the user is told, with the mode that was asked
            // for.
            clientaudit::note(messageParent(), openEvent(mode), key, QStringLiteral("打开失败：档案不存在或已删除"));
            Msg::warn(messageParent(), QStringLiteral("当前档案不存在或已删除"));
            return false;
        }
        // A signed record opens read-only, whichever way it was asked for.
        const qint64 id = row.integer(velmo::RecordTable::col::ID);
        // The signature is checked by row id; a signed record is switched to the view title before
        // the tab text is set.
        const ST::Check signature = ST::check(velmo::db(), id);
        if (signature.signedOff)
            mode = TRecordDetailEditor::kViewTitle;
        if (signature.signedOff && !signature.matches)
            clientaudit::note(messageParent(), velmo::audit::Event::SignatureMismatch, key,
                              QStringLiteral("签名 %1（%2 %3）")
                                  .arg(signature.signature.hash, signature.signature.signerName, signature.signature.time),
                              id);
        setTabText(0, mode);
        // In modify mode all four page buttons are enabled. In view mode only pages whose column
        // holds text are enabled, so a record with text on pages 1 and 2 enables buttons 1 and 2.
        for (int p = 1; p <= 4; ++p)
            m_pageButtons[std::size_t(p - 1)]->setEnabled(mode == kModify ||
                                                          !row.text(velmo::RecordTable::pageColumn(p)).isEmpty());
        // The marker is reset to page 1 because SW_XianShiDangAnXiangXi loads the record box from
        // the first page column.
        m_marker->setText(pageMarker(1));
        m_paper->picker->hide();
        SW_XianShiDangAnXiangXi(row);
        SW_ZiDongDangAnPaiBan();
        m_host->showEditor(this);
        m_save->setVisible(mode == kModify);
        m_addendumBox->clear();
        // refreshSigning runs before lockSigned reads m_signed.
        refreshSigning(row);
        lockSigned(m_signed);
        scrollTo(0);
        clientaudit::note(messageParent(), openEvent(mode), key, pageMarker(1), row.integer(velmo::RecordTable::col::ID));
        return true;
    } catch (const velmo::DbError &e) {
        clientaudit::note(messageParent(), openEvent(mode), key, QStringLiteral("打开失败：%1").arg(e.engineText()));
        Msg::error(messageParent(), e.message());
        return false;
    }
}

bool TRecordDetailEditor::openForView(const QString &number)
{
    if (!open(number, kViewTitle))
        return false;
    applySpacing();
    SW_GongNengQuanXian_False();
    return true;
}

// open may succeed yet leave the view title when the record is signed, so the tab text is checked
// again here instead of trusting the request.
bool TRecordDetailEditor::openForEdit(const QString &number)
{
    if (!open(number, kModify))
        return false;
    if (tabText(0) != kModify) {
        // Signed: shown as "查看档案" shows it.
        applySpacing();
        SW_GongNengQuanXian_False();
        return true;
    }
    // The narrative and record boxes take the chosen size, while the appendix is always set to 12.
    const int size = sizeChoice().toInt();
    recordtools::setBoxPointSize(narrative(), size);
    recordtools::setBoxPointSize(record(), size);
    recordtools::setBoxPointSize(appendix(), 12);
    applySpacing();
    SW_ZiDongDangAnPaiBan();
    SW_GongNengQuanXian_True();
    return true;
}

void TRecordDetailEditor::SW_XianShiDangAnXiangXi(const velmo::Row &row)
{
    const auto t = [&row](const QString &column) { return row.text(column); };
    m_paper->title->setText(t(velmo::RecordTable::col::C_MingCheng));
    m_paper->number->setText(t(velmo::RecordTable::col::I_BianBho));
    m_paper->dateText->setText(t(velmo::RecordTable::col::D_RiQi));
    // The picker is set only when the stored date parses; otherwise it keeps its previous date
    // while the text field shows the stored text.
    if (const QDate d = velmo::parseDate(t(velmo::RecordTable::col::D_RiQi)); d.isValid()) {
        QSignalBlocker block(m_paper->datePicker);
        m_paper->datePicker->setDate(d);
    }
    m_paper->category->setText(t(velmo::RecordTable::col::C_LieBie));
    // C_BuMenID1 holds the category id that categoryId() returns and fields() writes.
    C_BuMenID1 = t(velmo::RecordTable::col::I_LeibieID);
    m_paper->counsellor->setText(t(velmo::RecordTable::col::C_ZiXunShi));
    const auto &pp = m_paper->particulars;
    TRecordPaper::setFieldText(pp[0], t(velmo::RecordTable::col::C_XingMing));
    TRecordPaper::setFieldText(pp[1], t(velmo::RecordTable::col::C_XingBie));
    TRecordPaper::setFieldText(pp[2], t(velmo::RecordTable::col::I_NianLing));
    TRecordPaper::setFieldText(pp[3], t(velmo::RecordTable::col::C_XueLi));
    TRecordPaper::setFieldText(pp[4], t(velmo::RecordTable::col::C_ZhiYe));
    TRecordPaper::setFieldText(pp[5], t(velmo::RecordTable::col::C_DianHua));
    recordtools::setBoxText(narrative(), t(velmo::RecordTable::col::C_JianYaoXuShu));
    recordtools::setBoxText(record(), t(velmo::RecordTable::col::C_ZiXunJiLu1));
    recordtools::setBoxText(appendix(), t(velmo::RecordTable::col::C_FuLu1));
    // Read in the generation this desk logged in on: once a restore renews
    // it, the database refuses this editor's writes to the row.
    RecordLink::linkTo(row.integer(velmo::RecordTable::col::ID), velmo::db().expectedGeneration());
}

void TRecordDetailEditor::SW_GongNengQuanXian_True()
{
    for (QWidget *w : modeControls())
        w->setEnabled(true);
}

// The boxes are forced black through setPaperBoxColour, so the text-edit boxes skip the palette
// change below, which only the other disabled controls need.
void TRecordDetailEditor::SW_GongNengQuanXian_False()
{
    for (QTextEdit *box : m_paper->boxes)
        setPaperBoxColour(box, Qt::black);
    for (QWidget *w : modeControls()) {
        w->setEnabled(false);
        if (qobject_cast<QTextEdit *>(w))
            continue;
        // Read-only text stays black and readable rather than greyed out.
        QPalette p = w->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Text, Qt::black);
            p.setColor(group, QPalette::WindowText, Qt::black);
            p.setColor(group, QPalette::ButtonText, Qt::black);
        }
        w->setPalette(p);
    }
}

// ---- Date and category -------------------------------------------------------------

void TRecordDetailEditor::CalendarPicker3Change()
{
    // The text field follows the picker first, then a number is proposed for the new date; a
    // database error while proposing is shown, but the date change stays.
    m_paper->dateText->setText(velmo::formatDate(m_paper->datePicker->date()));
    try {
        N10();
    } catch (const velmo::DbError &e) {
        Msg::error(messageParent(), e.message());
    }
}

void TRecordDetailEditor::N10()
{
    proposeNumber();
}

void TRecordDetailEditor::SpeedButton5Click()
{
    openPicker();
}

void TRecordDetailEditor::SpeedButton8Click()
{
    takeCategory();
}

void TRecordDetailEditor::SpeedButton10Click()
{
    m_paper->picker->hide();
}

// ---- Validation and writing ----------------------------------------------------------

velmo::Fields TRecordDetailEditor::fields() const
{
    // A single clock reading feeds both time columns, so the write time and the modification date
    // always agree.
    const QDateTime now = velmo::Clock::now();
    // paperFields receives the column of the page shown, so the record box text goes into that
    // page's column.
    velmo::Fields f = paperFields(C_BuMenID1, velmo::RecordTable::pageColumn(currentPage()));
    f.insert(velmo::RecordTable::col::I_BianBho, velmo::trimBlanks(m_paper->number->text()));
    f.insert(velmo::RecordTable::col::T_ShiJian, velmo::formatDateTime(now));
    f.insert(velmo::RecordTable::col::T_XiuGaiShiJian, velmo::formatDate(now.date()));
    return f;
}

// On a refused write, a signed record is answered and fails. Otherwise answerRestore decides the
// outcome: the generic failure message when the error is not about a restore, a copy only for the
// Copy answer, and failure for any other answer.
TRecordDetailEditor::Write TRecordDetailEditor::writeRecord(bool ask)
{
    QWidget *p = messageParent();
    try {
        return storeRecord(ask);
    } catch (const velmo::DbError &e) {
        if (e.isSignedRecord()) {
            answerSigned(e);
            return Write::Failed;
        }
        switch (answerRestore(e)) {
        case RestoreAnswer::NotRestore:
            Msg::warn(p, QStringLiteral("修改咨询档案失败"));
            return Write::Failed;
        case RestoreAnswer::Copy:
            break;
        default:
            return Write::Failed;
        }
    }
    // The copy is a new record of the restored database, with the title and
    // number a new record gets; the write checks the number again.
    try {
        velmo::Connection &c = velmo::db();
        m_paper->title->setText(recordtools::proposeTitle(c));
        proposeNumber();
        qint64 id = 0;
        // The proposed number is checked again by the insert itself. A number taken meanwhile
        // returns Taken and leaves the editor linked to the old row.
        if (velmo::RecordTable::insertNumbered(c, fields(), &id) == velmo::RecordTable::NumberedWrite::NumberTaken) {
            warnNumberTaken();
            return Write::Taken;
        }
        // Relinking to the new row makes later saves and page switches act on the copy.
        linkToCurrent(id);
        Msg::info(p, QStringLiteral("当前内容已另存为一份新的咨询档案，编号：%1").arg(m_paper->number->text()));
        return Write::Copied;
    } catch (const velmo::DbError &e) {
        // The warning is shown only for an error that is not about a restore; answerRestore
        // handles restore errors itself.
        if (answerRestore(e) == RestoreAnswer::NotRestore)
            Msg::warn(p, QStringLiteral("修改咨询档案失败"));
        return Write::Failed;
    }
}

// The returned Write values are Gone when there is no id or the row no longer exists, Taken when
// another record holds the number or the update refuses, Declined when the user says no, and
// Updated otherwise.
TRecordDetailEditor::Write TRecordDetailEditor::storeRecord(bool ask)
{
    QWidget *p = messageParent();
    {
        velmo::Connection &c = velmo::db();
        // Written under the generation the record was read in: the database
        // refuses the write once a restore has replaced it.
        const velmo::GenerationScope generation(c, RecordLink::generation());
        bool linked = false;
        if (!ID.isEmpty())
            velmo::RecordTable::byId(c, ID.toLongLong(), &linked);
        if (!linked)
            return Write::Gone;
        if (numberHeldByAnother(c, velmo::trimBlanks(m_paper->number->text())))
            return Write::Taken;
        // The question comes only after the existence and number checks pass, so the user is never
        // asked about a write that cannot happen.
        if (ask && !Msg::ask(p, QStringLiteral("是否修改当前咨询档案")))
            return Write::Declined;
        return updateLinked(c, fields()) ? Write::Updated : Write::Taken;
    }
}

// Unchecked means validation or the capacity check stopped the write before anything was stored.
// The missing-record warning is given here because writeRecord passes Gone through silently.
TRecordDetailEditor::Write TRecordDetailEditor::checkAndWrite(bool ask)
{
    if (!validate(CheckOrder::NumberFirst))
        return Write::Unchecked;
    unify();
    if (!capacity(recordtools::CheckOp::DetailWrite))
        return Write::Unchecked;
    const Write w = writeRecord(ask);
    if (w == Write::Gone)
        Msg::warn(messageParent(), QStringLiteral("当前咨询档案不存在或已删除"));
    return w;
}

// Only an update is announced here; a copy has already shown its new number in writeRecord.
void TRecordDetailEditor::SpeedButton4Click()
{
    // A copy has said where it went.
    if (checkAndWrite(true) == Write::Updated)
        Msg::info(messageParent(), QStringLiteral("咨询档案修改成功"));
}

// Returns whether the host actually hid the editor. Outside modify mode the list is shown with
// false and nothing is written. In modify mode Cancel keeps everything, No leaves without writing,
// and Yes runs the save checks.
bool TRecordDetailEditor::askToLeave()
{
    if (!settleDraftAddendum())
        return false;
    if (tabText(0) != kModify) {
        m_paper->picker->hide();
        m_host->showList(false);
        return isHidden();
    }
    // Escape or the box's close button (Cancel) keeps the editor and what is typed.
    const velmo::MsgAnswer a = Msg::askSave(messageParent(), QStringLiteral("退出前是否保存当前咨询档案"));
    if (a == velmo::MsgAnswer::Cancel)
        return false;
    if (a == velmo::MsgAnswer::No) {
        m_paper->picker->hide();
        m_host->showList(true);
        return isHidden();
    }
    if (!validate(CheckOrder::NumberFirst))
        return false;
    unify();
    if (!capacity(recordtools::CheckOp::DetailWrite))
        return false;
    // The user already chose to save, so the write asks no second question. Only an update or a
    // copy lets the editor close.
    const Write w = writeRecord(false);
    if (w == Write::Gone) {
        Msg::warn(messageParent(), QStringLiteral("当前咨询档案不存在或已删除"));
        return false;
    }
    if (w != Write::Updated && w != Write::Copied)
        return false;
    if (w == Write::Updated)
        Msg::info(messageParent(), QStringLiteral("咨询档案修改成功"));
    m_paper->picker->hide();
    m_host->showList(true);
    return isHidden();
}

// ---- Pages ------------------------------------------------------------------------------

void TRecordDetailEditor::loadPage(int page, int scrollExtra)
{
    // The number was read before a restore: in this database it may name
    // another record, or none.
    if (linkIsStale()) {
        warnStalePages();
        return;
    }
    try {
        bool found = false;
        // The page is read by the number shown, not by the linked id.
        const QString text = velmo::RecordTable::pageText(velmo::db(), m_paper->number->text(), page, &found);
        if (found) {
            recordtools::setBoxText(record(), text);
            m_marker->setText(pageMarker(page));
            // The scroll goes past the narrative box plus scrollExtra, which is 0 from view mode
            // and 98 after a save in modify mode.
            scrollTo(narrative()->height() + scrollExtra);
            clientaudit::note(messageParent(), velmo::audit::Event::PageShown, m_paper->number->text().trimmed(),
                              pageMarker(page), ID.toLongLong());
        } else {
            clientaudit::note(messageParent(), velmo::audit::Event::PageShown, m_paper->number->text().trimmed(),
                              QStringLiteral("%1 读取失败：档案不存在").arg(pageMarker(page)), ID.toLongLong());
            Msg::info(messageParent(), QStringLiteral("当前咨询档案数据不存在"));
        }
    } catch (const velmo::DbError &e) {
        clientaudit::note(messageParent(), velmo::audit::Event::PageShown, m_paper->number->text().trimmed(),
                          QStringLiteral("%1 读取失败：%2").arg(pageMarker(page), e.engineText()), ID.toLongLong());
        Msg::error(messageParent(), e.message());
    }
    // Spacing and layout are redone after a loaded page, a missing record and a database error
    // alike.
    applySpacing();
    SW_ZiDongDangAnPaiBan();
}

// In view mode the page is loaded directly. In modify mode the user must agree to save, and the
// save must pass every check, before the page changes. Any other tab text does nothing.
void TRecordDetailEditor::switchPage(int page)
{
    const QString mode = tabText(0);
    if (mode == TRecordDetailEditor::kViewTitle) {
        loadPage(page, 0);
        return;
    }
    if (mode != kModify)
        return;
    if (!Msg::ask(messageParent(), QStringLiteral("翻页前，是否保存当前咨询档案")))
        return;
    if (!validate(CheckOrder::NumberFirst))
        return;
    unify();
    if (!capacity(recordtools::CheckOp::DetailWrite))
        return;
    // The page loads after an update, a copy, or a missing record (Gone); it does not load after a
    // taken number or a failure.
    const Write w = writeRecord(false);
    if (w == Write::Updated || w == Write::Gone || w == Write::Copied)
        loadPage(page, 98);
}

// ---- Formatting and the capacity check -------------------------------------------------

void TRecordDetailEditor::SpeedButton20Click()
{
    // The capacity check runs as a check only; nothing is written.
    unify();
    BJianCe();
}

bool TRecordDetailEditor::BJianCe()
{
    return capacity(recordtools::CheckOp::DetailCheck);
}

// Printing is offered only in visible modify mode, with a reminder to save first, or in view mode;
// any other state prints nothing.
void TRecordDetailEditor::SpeedButton14Click()
{
    if (isModifying())
        printRecord(QStringLiteral("是否打印当前咨询档案\r提示：打印前请先保存当前咨询档案"));
    else if (tabText(0) == kViewTitle)
        printRecord(QStringLiteral("是否打印当前咨询档案"));
}

// ---- Access record ---------------------------------------------------------------------

void TRecordDetailEditor::FangWenJiLuClick()
{
    // An editor not linked to a row shows no access record, and the dialog opens only if the
    // access check allows it.
    if (ID.isEmpty())
        return;
    const qint64 id = ID.toLongLong();
    if (!clientaccess::ask(messageParent(), velmo::access::Action::RecordLog, clientaccess::recordFacts(id),
                           m_paper->number->text().trimmed(), id))
        return;
    // The access dialog runs modally on the stack and is destroyed when exec returns.
    THFangWenJiLu w(id, m_paper->number->text().trimmed(), messageParent());
    w.exec();
}
