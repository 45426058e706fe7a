// The detail editor's signing: the signature panel, signing with the
// password typed again, addenda to a signed record and taking a signature
// back. Kept apart from the opening, writing and pages of the editor.
#include "records/editor/RecordDetailEditor.h"

#include "audit/ClientAudit.h"
#include "operators/ClientAccess.h"
#include "operators/Passwords.h"
#include "records/RecordsHost.h"
#include "records/RecordsUnit.h"
#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/access/AccessCheck.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

#include "records/editor/RecordPaper.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>

using namespace YDangAnGuanLi;
using velmo::Msg;

namespace
{
namespace ST = velmo::SignatureTable;
} // namespace

// ---- Signing ------------------------------------------------------------------------------

bool TRecordDetailEditor::refreshSigning(const velmo::Row &row)
{
    // Every visible part of the signing panel is derived here from the stored state, so calling it
    // again after signing, reopening or adding redraws it wholly; m_signed is set before the
    // buttons and also returned, and callers such as lockSigned(m_signed) read it afterwards.
    velmo::Connection &c = velmo::db();
    const qint64 id = row.integer(velmo::RecordTable::col::ID);
    const ST::Check signature = ST::check(c, id);
    m_signed = signature.signedOff;
    velmo::access::RecordFacts facts = velmo::access::factsOf(row);
    // The signature table's check overrides whatever factsOf read from the row, so the Sign,
    // Reopen and AddAddendum permissions below are judged on the signature as checked now.
    facts.signedOff = m_signed;
    const velmo::access::Account who = clientaccess::current();
    const velmo::access::Policy policy = velmo::access::storedPolicy(c);
    using velmo::access::Action;
    // Sign shows only on an unsigned record and Reopen only on a signed one; the addendum box and
    // its button show only on a signed record where this account may add.
    m_sign->setVisible(!m_signed && velmo::access::allowed(who, Action::Sign, facts, policy));
    m_reopen->setVisible(m_signed && velmo::access::allowed(who, Action::Reopen, facts, policy));
    const bool mayAdd = m_signed && velmo::access::allowed(who, Action::AddAddendum, facts, policy);

    const QList<velmo::AddendumTable::Addendum> addenda = velmo::AddendumTable::forRecord(c, id);
    // Cleared before filling, so repeated refreshes never stack entries; each item has the author
    // and time on one line and the text beneath.
    m_addenda->clear();
    for (const auto &a : addenda) {
        QString head = QStringLiteral("%1  %2").arg(a.authorName, a.time);
        // An addendum whose content no longer matches its digest stays listed, marked and in red,
        // rather than being hidden.
        if (!a.intact)
            head += QStringLiteral("  （内容与其摘要不符）");
        auto *item = new QListWidgetItem(head + QLatin1Char('\n') + a.text, m_addenda);
        if (!a.intact)
            item->setForeground(Qt::red);
    }
    m_addenda->setVisible(!addenda.isEmpty());
    // On an unsigned record the label is only seen when addenda remain (see the panel's visibility
    // below), hence the text saying the signature was revoked.
    m_signLabel->setText(
        m_signed
            ? QStringLiteral("已签名锁定　签名人：%1　签名时间：%2").arg(signature.signature.signerName, signature.signature.time)
            : QStringLiteral("签名已撤销，补充说明如下"));
    m_mismatch->setVisible(m_signed && !signature.matches);
    m_addendumBox->setVisible(mayAdd);
    m_addAddendum->setVisible(mayAdd);
    // A reopened record keeps its earlier addenda on view, so the panel shows for either a
    // signature or any addendum.
    m_signPanel->setVisible(m_signed || !addenda.isEmpty());
    return m_signed;
}

// Locking disables the title, the date picker and the spacing, size, colour and unify tools, and
// hides save; unlocking re-enables those tools but does not touch the save button's visibility.
void TRecordDetailEditor::lockSigned(bool locked)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_paper->title, m_paper->datePicker, m_spacing, m_size, m_colour, m_unify})
        w->setEnabled(!locked);
    if (locked)
        m_save->hide();
}

// Returns true only when the typed text is accepted for the operator row of the login's
// I_YuanGongID; a cancelled prompt returns false with no message, a database error is shown and
// returns false, and a missing row or a wrong password both get the warning with notDone appended,
// e.g. "密码不正确，未签名锁定".
bool TRecordDetailEditor::confirmPassword(const QString &notDone)
{
    QWidget *p = messageParent();
    const std::optional<QString> typed =
        velmo::Shell::getText(p, QStringLiteral("您好"), QStringLiteral("请再次输入您的登录密码："), QLineEdit::Password);
    if (!typed)
        return false;
    try {
        bool found = false;
        const velmo::Row r = velmo::OperatorTable::byNumber(velmo::db(), velmo::loginIdentity().I_YuanGongID, &found);
        // Any Match other than No is accepted.
        if (found &&
            velmo::Passwords::checkPassword(r.text(velmo::OperatorTable::col::C_MiMa), *typed) != velmo::Passwords::Match::No)
            return true;
    } catch (const velmo::DbError &e) {
        Msg::error(p, e.message());
        return false;
    }
    Msg::warn(p, QStringLiteral("密码不正确，%1").arg(notDone));
    return false;
}

void TRecordDetailEditor::QianMingClick()
{
    if (ID.isEmpty())
        return;
    QWidget *p = messageParent();
    if (!Msg::ask(p, QStringLiteral("签名锁定后，该咨询档案的内容不能再修改，如需更正只能添加补充说明。\r"
                                    "是否签名锁定当前咨询档案？")))
        return;
    // The order is the question, then the password, then the save (view mode writes nothing, and
    // any write result other than Updated, Copied included, ends here), then the signature;
    // backing out at any step leaves the record unsigned.
    if (!confirmPassword(QStringLiteral("未签名锁定")))
        return;
    // What is typed is saved first, so that the signature covers it.
    if (isModifying() && checkAndWrite(false) != Write::Updated)
        return;
    const qint64 id = ID.toLongLong();
    try {
        velmo::Connection &c = velmo::db();
        // The record link's generation is held for the calls below; a DbError from them is first
        // offered to answerRestore.
        const velmo::GenerationScope generation(c, RecordLink::generation());
        // AlreadySigned still goes on to redraw the panel; Gone, Refused and any other outcome
        // stop without redrawing.
        switch (ST::sign(c, id, velmo::loginIdentity().I_YuanGongID)) {
        case ST::Outcome::Done:
            Msg::info(p, QStringLiteral("咨询档案已签名锁定"));
            break;
        case ST::Outcome::AlreadySigned:
            Msg::info(p, QStringLiteral("该咨询档案已经签名锁定"));
            break;
        case ST::Outcome::Gone:
            Msg::warn(p, QStringLiteral("当前咨询档案不存在或已删除"));
            return;
        case ST::Outcome::Refused:
            Msg::warn(p, velmo::access::refusalText(velmo::access::Action::Sign));
            return;
        default:
            return;
        }
        bool found = false;
        // Reread after signing so the panel shows the new signer and time; a row gone by now
        // leaves the editor as it was.
        const velmo::Row row = velmo::RecordTable::byId(c, id, &found);
        if (!found)
            return;
        // isModifying reads the tab caption, so renaming the tab to the view title is what ends
        // modify mode.
        setTabText(0, kViewTitle);
        SW_GongNengQuanXian_False();
        refreshSigning(row);
        lockSigned(m_signed);
    } catch (const velmo::DbError &e) {
        // Restore-related errors are answered inside answerRestore; only other errors get the
        // generic failure text here.
        if (answerRestore(e) == RestoreAnswer::NotRestore)
            Msg::warn(p, QStringLiteral("签名锁定失败\r%1").arg(e.message()));
    }
}

void TRecordDetailEditor::CheXiaoQianMingClick()
{
    if (ID.isEmpty())
        return;
    QWidget *p = messageParent();
    const std::optional<QString> reason =
        velmo::Shell::getText(p, QStringLiteral("撤销签名"), QStringLiteral("请输入撤销签名的原因："));
    if (!reason)
        return;
    // A reason of only spaces is refused here; the untrimmed text is what is passed on, and the
    // table's TextMissing answer gets the same warning.
    if (reason->trimmed().isEmpty()) {
        Msg::warn(p, QStringLiteral("请输入撤销签名的原因"));
        return;
    }
    const qint64 id = ID.toLongLong();
    try {
        velmo::Connection &c = velmo::db();
        const velmo::GenerationScope generation(c, RecordLink::generation());
        switch (ST::reopen(c, id, velmo::loginIdentity().I_YuanGongID, *reason)) {
        case ST::Outcome::Done:
            Msg::info(p, QStringLiteral("已撤销签名，该咨询档案可以重新修改"));
            break;
        case ST::Outcome::NotSigned:
            Msg::info(p, QStringLiteral("该咨询档案未签名锁定"));
            break;
        case ST::Outcome::Gone:
            Msg::warn(p, QStringLiteral("当前咨询档案不存在或已删除"));
            return;
        case ST::Outcome::Refused:
            Msg::warn(p, velmo::access::refusalText(velmo::access::Action::Reopen));
            return;
        case ST::Outcome::TextMissing:
            Msg::warn(p, QStringLiteral("请输入撤销签名的原因"));
            return;
        default:
            return;
        }
        bool found = false;
        const velmo::Row row = velmo::RecordTable::byId(c, id, &found);
        // Done and NotSigned both redraw; with the signature gone m_signed is false, so lockSigned
        // re-enables the formatting tools, while the tab keeps its caption.
        if (found) {
            refreshSigning(row);
            lockSigned(m_signed);
        }
    } catch (const velmo::DbError &e) {
        if (answerRestore(e) == RestoreAnswer::NotRestore)
            Msg::warn(p, QStringLiteral("撤销签名失败\r%1").arg(e.message()));
    }
}

// Returns true only when the addendum was stored; on every other path the typed text stays in the
// box, and only success clears it.
bool TRecordDetailEditor::TianJiaBuChongClick()
{
    if (ID.isEmpty())
        return false;
    QWidget *p = messageParent();
    const QString text = m_addendumBox->toPlainText();
    // Blankness is judged on the trimmed text, but the text is stored as typed.
    if (text.trimmed().isEmpty()) {
        Msg::warn(p, QStringLiteral("请输入补充说明"));
        m_addendumBox->setFocus();
        return false;
    }
    if (!Msg::ask(p, QStringLiteral("补充说明添加后不能修改或删除，是否签名添加当前补充说明？")))
        return false;
    if (!confirmPassword(QStringLiteral("补充说明未添加")))
        return false;
    const qint64 id = ID.toLongLong();
    try {
        velmo::Connection &c = velmo::db();
        const velmo::GenerationScope generation(c, RecordLink::generation());
        switch (velmo::AddendumTable::add(c, id, velmo::loginIdentity().I_YuanGongID, text)) {
        case ST::Outcome::Done:
            break;
        case ST::Outcome::NotSigned:
            Msg::warn(p, QStringLiteral("该咨询档案的签名已被撤销，不能添加补充说明；补充说明仍保留"));
            return false;
        case ST::Outcome::Gone:
            Msg::warn(p, QStringLiteral("当前咨询档案不存在或已删除"));
            return false;
        case ST::Outcome::Refused:
            Msg::warn(p, velmo::access::refusalText(velmo::access::Action::AddAddendum));
            return false;
        // Any other outcome is reported as missing text.
        default:
            Msg::warn(p, QStringLiteral("请输入补充说明"));
            return false;
        }
        m_addendumBox->clear();
        bool found = false;
        const velmo::Row row = velmo::RecordTable::byId(c, id, &found);
        if (found)
            refreshSigning(row);
        Msg::info(p, QStringLiteral("补充说明添加成功"));
        return true;
    } catch (const velmo::DbError &e) {
        if (answerRestore(e) == RestoreAnswer::NotRestore)
            Msg::warn(p, QStringLiteral("添加补充说明失败，补充说明仍保留\r%1").arg(e.message()));
        return false;
    }
}

// True lets the editor go on: no visible box or only whitespace in it, the draft added, or the
// draft dropped with No; a Yes whose addition fails returns false and keeps the editor.
bool TRecordDetailEditor::settleDraftAddendum()
{
    if (m_addendumBox->isHidden() || m_addendumBox->toPlainText().trimmed().isEmpty())
        return true;
    // Escape or the box's close button (Cancel) keeps the editor and the draft.
    const velmo::MsgAnswer a = Msg::askSave(messageParent(), QStringLiteral("补充说明尚未添加，是否添加当前补充说明"));
    if (a == velmo::MsgAnswer::Cancel)
        return false;
    if (a == velmo::MsgAnswer::Yes)
        return TianJiaBuChongClick();
    m_addendumBox->clear();
    return true;
}

// Shows the refusal, then rereads the row; if the row is gone, turns out unsigned, or the reread
// fails, it stops there with save still shown.
void TRecordDetailEditor::answerSigned(const velmo::DbError &e)
{
    QWidget *p = messageParent();
    Msg::warn(p, e.message());
    // The fields keep what was typed; the record's signature and addenda are
    // shown as they now stand.
    try {
        bool found = false;
        const velmo::Row row = velmo::RecordTable::byId(velmo::db(), ID.toLongLong(), &found);
        if (!found || !refreshSigning(row))
            return;
    } catch (const velmo::DbError &) {
        return;
    }
    // Signed: save is hidden, and the offer below only comes when refreshSigning showed the
    // addendum box, meaning this account may add one.
    m_save->hide();
    if (m_addendumBox->isHidden())
        return;
    const QString typed = record()->toPlainText();
    if (typed.trimmed().isEmpty())
        return;
    // The current page's record box text replaces any draft already in the addendum box.
    if (Msg::ask(p, QStringLiteral("是否把当前页的咨询记录复制到补充说明中？"))) {
        m_addendumBox->setPlainText(typed);
        m_addendumBox->setFocus();
    }
}
