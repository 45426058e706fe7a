// Signed records in the editors: 签名锁定 asks and checks the password, a
// signed record opens read-only with its signer, every editor's save of it is
// refused and keeps what was typed, addenda go beneath it, an administrator
// reopens it with a reason, and a row changed behind the program's back is
// shown in red at opening.
#include "EditorFixture.h"
#include "operators/Passwords.h"
#include "shared/LoginIdentity.h"
#include "shared/Seams.h"
#include "shared/audit/AuditLog.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/SignatureTable.h"

#include <QListWidget>
#include <QPlainTextEdit>

using namespace edtest;
namespace ST = velmo::SignatureTable;
namespace AT = velmo::AddendumTable;

namespace
{

// The password every test here types. setPassword and addCounsellor store its hash, and tests
// queue it in Inputs to answer the signing and addendum prompts, so a check passes only when the
// typed text matches this value.
const QString kPassword = QStringLiteral("正确密码1");
// The refusal text the tests look for among the message texts after a save of a signed record;
// both the new-record editor and the detail editor are expected to show exactly this text.
const QString kRefused = QStringLiteral("该咨询档案已签名锁定，不能修改；如需更正，请添加补充说明");

// The texts the input boxes are answered with, in order; none left: cancelled.
struct Inputs {
    // Answers are taken from the front, one per prompt, so tests push them in the order the
    // prompts come. A test that wants a prompt cancelled leaves the queue empty.
    QStringList queue;
    // Every prompt shown, answered or not. Tests compare it to prove which prompts appeared: three
    // signing attempts leave two entries when the third is declined before the password is asked.
    QStringList prompts;
    Inputs()
    {
        // Installs the text-input hook for the object's lifetime. The title and echo mode are
        // ignored; only the prompt is recorded.
        velmo::Shell::hooks().getText = [this](const QString &, const QString &prompt,
                                               QLineEdit::EchoMode) -> std::optional<QString> {
            prompts << prompt;
            if (queue.isEmpty())
                return std::nullopt;
            return queue.takeFirst();
        };
    }
    // Clears the hook because the lambda captures this. Left installed, a prompt shown after the
    // object is gone would write through a dangling pointer.
    ~Inputs() { velmo::Shell::hooks().getText = nullptr; }
};

// Gives an existing operator row the hash of kPassword. No row is created here, so the number must
// already be in the operator table.
void setPassword(velmo::Connection &c, const QString &number)
{
    c.exec(QStringLiteral("UPDATE %1 SET C_MiMa = ? WHERE I_YuanGongID = ?").arg(velmo::tbl::Operator),
           {velmo::Passwords::hash(kPassword), number});
}

// Creates an operator with role 咨询师, I_TingYong "0" and kPassword's hash, so it can sign with the
// same queued password as the administrator.
void addCounsellor(velmo::Connection &c, const QString &number, const QString &name)
{
    namespace oc = velmo::OperatorTable::col;
    velmo::OperatorTable::insert(c, {{oc::I_YuanGongID, number},
                                     {oc::C_XingMing, name},
                                     {oc::C_JueSe, QStringLiteral("咨询师")},
                                     {oc::I_TingYong, QStringLiteral("0")},
                                     {oc::C_MiMa, velmo::Passwords::hash(kPassword)}});
}

// Changes only the number and role of the global login identity. The editor reads them at its next
// opening, which is how buttonsFollowTheRole switches users without a new fixture.
void logInAs(const QString &number, const QString &role)
{
    velmo::loginIdentity().I_YuanGongID = number;
    velmo::loginIdentity().C_JueSe = role;
}

// Counts audit rows of one event through a filter that sets nothing else, so rows from earlier
// steps of the same test count too. The tests compare against 1 to show that exactly one was
// written.
qint64 entries(velmo::Connection &c, velmo::audit::Event e)
{
    velmo::audit::Filter f;
    f.event = e;
    return velmo::audit::count(c, f);
}

} // namespace

class TstSignedEditor : public QObject
{
    Q_OBJECT
  private slots:
    void signingSavesAndLocksTheDetailEditor();
    void wrongOrCancelledPasswordSignsNothing();
    void newRecordEditorSaveOfASignedRecordIsRefused();
    void staleDetailEditorKeepsTextAndOffersAnAddendum();
    void reopenEditAndSignAgain();
    void changedRowIsShownAtOpening();
    void buttonsFollowTheRole();
    void draftAddendumIsAskedAboutOnLeaving();
};

void TstSignedEditor::signingSavesAndLocksTheDetailEditor()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    setPassword(f.c(), QStringLiteral("CZ001"));
    Inputs in;
    const qint64 id = f.store(QStringLiteral("2017081801"));
    // ToolButton3Click opens the stored record in the detail editor for changes. While the record
    // is unsigned, the sign button shows and the reopen button stays hidden.
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    QVERIFY(f.d<QToolButton>("BtnQianMing")->isVisibleTo(f.detail));
    QVERIFY(f.d<QToolButton>("BtnCheXiaoQianMing")->isHidden());
    // Typed and not yet saved: the signature covers it.
    f.d<QTextEdit>("RichEdit5")->setPlainText(QStringLiteral("签名前写下的记录"));
    // Order matters: the yes answers the confirmation, which comes before the password box, and
    // the queued password answers the box. wrongOrCancelledPasswordSignsNothing shows that a no
    // asks for no password.
    in.queue << kPassword;
    f.answers->answerYes();
    f.click(f.detail, "BtnQianMing");
    // Exactly one prompt: signing asks for the password once and opens no other input box.
    QCOMPARE(in.prompts, QStringList{QStringLiteral("请再次输入您的登录密码：")});
    QVERIFY(f.answers->texts().contains(QStringLiteral("咨询档案已签名锁定")));
    // The page text typed before signing is in the stored row, so signing saves the editor before
    // it hashes what was stored.
    QCOMPARE(f.row(id).text(QStringLiteral("C_ZiXunJiLu1")), QStringLiteral("签名前写下的记录"));
    const auto s = ST::validSignature(f.c(), id);
    QVERIFY(s);
    // The signature's hash equals a fresh contentHash of the stored row; this is the value
    // compared at later openings.
    QCOMPARE(s->hash, ST::contentHash(f.row(id)));
    QCOMPARE(s->signerName, QStringLiteral("测试管理员"));

    // Read-only: fields, formatting tools and 保存 off; signer and time shown.
    QCOMPARE(f.detail->tabText(0), QStringLiteral("查看档案"));
    QVERIFY(!f.detail->isModifying());
    // Each listed editing control must be disabled. The name is printed when one is not, so a
    // failing run names the widget.
    for (const char *name : {"RichEdit4", "RichEdit5", "RichEdit6", "Edit13", "Edit14", "Edit9", "CalendarPicker3", "ComboBox10",
                             "SpinEdit3", "ColorBox3", "SpeedButton20"})
        QVERIFY2(!f.d<QWidget>(name)->isEnabled(), name);
    QVERIFY(f.d<QToolButton>("SpeedButton4")->isHidden());
    QVERIFY(f.d<QToolButton>("BtnQianMing")->isHidden());
    const QString label = f.d<QLabel>("LblQianMing")->text();
    QVERIFY2(label.contains(QStringLiteral("已签名锁定")) && label.contains(QStringLiteral("测试管理员")) &&
                 label.contains(s->time),
             qPrintable(label));
    QVERIFY(f.d<QLabel>("LblQianMingBuFu")->isHidden());

    // "修改档案" opens it read-only too.
    f.click(f.detail, "SpeedButton3");
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    QCOMPARE(f.detail->tabText(0), QStringLiteral("查看档案"));
    QVERIFY(!f.d<QTextEdit>("RichEdit5")->isEnabled());
    QVERIFY(f.d<QToolButton>("SpeedButton4")->isHidden());
    QVERIFY(f.d<QWidget>("QianMingQu")->isVisibleTo(f.detail));
}

void TstSignedEditor::wrongOrCancelledPasswordSignsNothing()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    setPassword(f.c(), QStringLiteral("CZ001"));
    Inputs in;
    const qint64 id = f.store(QStringLiteral("2017081801"));
    // ToolButton5Click opens the record for viewing; the sign button is offered there too while
    // the record is unsigned.
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    // Three tries in turn: a wrong password (box shown, refused), an empty queue (box shown,
    // cancelled) and a declined confirmation (no box). None of them may leave a valid signature.
    in.queue << QStringLiteral("错误密码");
    f.answers->answerYes();
    f.click(f.detail, "BtnQianMing");
    QCOMPARE(f.answers->last(), QStringLiteral("密码不正确，未签名锁定"));
    f.answers->answerYes(); // the queue is empty: the box is cancelled
    f.click(f.detail, "BtnQianMing");
    f.answers->answerNo(); // not confirmed
    f.click(f.detail, "BtnQianMing");
    // Two prompts for three clicks: the declined confirmation ends the attempt before the password
    // box appears.
    QCOMPARE(in.prompts.size(), 2);
    QVERIFY(!ST::validSignature(f.c(), id));
    QVERIFY(f.d<QToolButton>("BtnQianMing")->isVisibleTo(f.detail));
}

void TstSignedEditor::newRecordEditorSaveOfASignedRecordIsRefused()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // The first save of the new-record editor sets YDangAnGuanLi::ID to the stored id. The second
    // save below is then a change to an existing record that is by then signed.
    f.ed->openFromNavigation();
    f.fillNew();
    f.answers->answerYes();
    f.click(f.ed, "SpeedButton13");
    QVERIFY(!YDangAnGuanLi::ID.isEmpty());
    const qint64 id = YDangAnGuanLi::ID.toLongLong();
    // Another desk signs it while it is still open here.
    auto other = f.db.connect();
    QCOMPARE(ST::sign(*other, id, QStringLiteral("CZ001")), ST::Outcome::Done);
    // Hash of the signed content; an accepted write would change it.
    const QString before = ST::contentHash(f.row(id));
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("签名之后的修改"));
    // Cleared so the texts checked below come only from the second save.
    f.answers->clear();
    f.click(f.ed, "SpeedButton13");
    QVERIFY2(f.answers->texts().contains(kRefused), qPrintable(f.answers->texts().join(QLatin1Char('|'))));
    // The refused save keeps the typed text in the editor, so the user loses nothing.
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("签名之后的修改"));
    QCOMPARE(ST::contentHash(f.row(id)), before);
    // One SignedWriteRefused entry for the one refused save.
    QCOMPARE(entries(f.c(), velmo::audit::Event::SignedWriteRefused), 1);
}

// Desk A has the record open for modifying; desk B signs it; A's save is
// refused, A keeps the text and is offered to put it into an addendum.
void TstSignedEditor::staleDetailEditorKeepsTextAndOffersAnAddendum()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    setPassword(f.c(), QStringLiteral("CZ001"));
    Inputs in;
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // Desk A's unsaved change, typed before desk B signs.
    f.d<QTextEdit>("RichEdit5")->setPlainText(QStringLiteral("A 桌的更正"));
    auto deskB = f.db.connect();
    QCOMPARE(ST::sign(*deskB, id, QStringLiteral("CZ001")), ST::Outcome::Done);

    f.answers->answerYes(); // 是否修改当前咨询档案
    f.answers->answerYes(); // copy into an addendum
    f.click(f.detail, "SpeedButton4");
    QVERIFY(f.answers->texts().contains(kRefused));
    QVERIFY(!f.answers->texts().contains(QStringLiteral("咨询档案修改成功")));
    // The row still holds 第一页, not A's text: the refused save wrote nothing.
    QCOMPARE(f.row(id).text(QStringLiteral("C_ZiXunJiLu1")), QStringLiteral("第一页"));
    QCOMPARE(f.d<QTextEdit>("RichEdit5")->toPlainText(), QStringLiteral("A 桌的更正"));
    // The yes to the addendum offer copies the refused page text into MemoBuChong, ready to be
    // added beneath the record.
    QCOMPARE(f.d<QPlainTextEdit>("MemoBuChong")->toPlainText(), QStringLiteral("A 桌的更正"));
    // The save button is gone, since the editor now treats the record as signed.
    QVERIFY(f.d<QToolButton>("SpeedButton4")->isHidden());

    // Adding an addendum asks for confirmation (the yes) and the password (the queued text), as
    // signing does.
    in.queue << kPassword;
    f.answers->answerYes();
    f.click(f.detail, "BtnTianJiaBuChong");
    QVERIFY(f.answers->texts().contains(QStringLiteral("补充说明添加成功")));
    const QList<AT::Addendum> added = AT::forRecord(f.c(), id);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].text, QStringLiteral("A 桌的更正"));
    QCOMPARE(f.d<QListWidget>("ListBuChong")->count(), 1);
    QVERIFY(f.d<QListWidget>("ListBuChong")->item(0)->text().contains(QStringLiteral("测试管理员")));
    // After a successful add the draft box is emptied, so leaving does not ask about it again.
    QVERIFY(f.d<QPlainTextEdit>("MemoBuChong")->toPlainText().isEmpty());
    // The addendum does not touch the signed row: its content hash still matches the signature.
    QVERIFY(ST::check(f.c(), id).matches);
}

void TstSignedEditor::reopenEditAndSignAgain()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    setPassword(f.c(), QStringLiteral("CZ001"));
    Inputs in;
    const qint64 id = f.store(QStringLiteral("2017081801"));
    QCOMPARE(ST::sign(f.c(), id, QStringLiteral("CZ001")), ST::Outcome::Done);
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    QVERIFY(f.d<QToolButton>("BtnCheXiaoQianMing")->isVisibleTo(f.detail));
    // A reason of blanks only counts as none. The reopen is refused with a request for a reason,
    // and the signature stays valid.
    in.queue << QStringLiteral("   ");
    f.click(f.detail, "BtnCheXiaoQianMing");
    QCOMPARE(f.answers->last(), QStringLiteral("请输入撤销签名的原因"));
    QVERIFY(ST::validSignature(f.c(), id));
    // A real reason reopens the record; the reason is kept in the history checked at the end.
    in.queue << QStringLiteral("来访者姓名写错");
    f.click(f.detail, "BtnCheXiaoQianMing");
    QCOMPARE(f.answers->last(), QStringLiteral("已撤销签名，该咨询档案可以重新修改"));
    QVERIFY(!ST::validSignature(f.c(), id));
    QVERIFY(f.d<QToolButton>("BtnQianMing")->isVisibleTo(f.detail));

    // Leaving and opening for changes now gives the editable tab, since no valid signature
    // remains.
    f.click(f.detail, "SpeedButton3");
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    QCOMPARE(f.detail->tabText(0), QStringLiteral("修改档案"));
    f.d<QLineEdit>("Edit14")->setText(QStringLiteral("李思"));
    f.answers->answerYes();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.row(id).text(QStringLiteral("C_XingMing")), QStringLiteral("李思"));
    // Signing again after the change makes a new signature; the old one is kept as invalid, not
    // deleted.
    in.queue << kPassword;
    f.answers->answerYes();
    f.click(f.detail, "BtnQianMing");
    // The history is expected oldest first: index 0 is the reopened signature with its reason,
    // index 1 the new one, whose hash matches the row with the changed name.
    const QList<ST::Signature> h = ST::history(f.c(), id);
    QCOMPARE(h.size(), 2);
    QVERIFY(!h[0].valid);
    QCOMPARE(h[0].reason, QStringLiteral("来访者姓名写错"));
    QVERIFY(h[1].valid);
    QCOMPARE(h[1].hash, ST::contentHash(f.row(id)));
}

void TstSignedEditor::changedRowIsShownAtOpening()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    // Signed through the table directly, with no confirmation, no password box and no Inputs
    // object.
    QCOMPARE(ST::sign(f.c(), id, QStringLiteral("CZ001")), ST::Outcome::Done);
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    // Right after signing the row matches its signature, so the mismatch label is hidden.
    QVERIFY(f.d<QLabel>("LblQianMingBuFu")->isHidden());
    f.click(f.detail, "SpeedButton3");
    // Changes the row behind the program's back with plain SQL, bypassing the editor and its
    // refusal of signed writes. C_FuLu1 must be covered by the content hash for the mismatch to
    // show.
    f.c().exec(QStringLiteral("UPDATE %1 SET C_FuLu1 = ? WHERE ID = ?").arg(velmo::tbl::Record), {QStringLiteral("附录改"), id});
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    QLabel *mismatch = f.d<QLabel>("LblQianMingBuFu");
    QVERIFY(mismatch->isVisibleTo(f.detail));
    QCOMPARE(mismatch->text(), QStringLiteral("该咨询档案的内容与签名不符"));
    QCOMPARE(mismatch->palette().color(QPalette::WindowText), QColor(Qt::red));
    // One SignatureMismatch entry for the one opening that found the mismatch; the opening before
    // the change wrote none.
    QCOMPARE(entries(f.c(), velmo::audit::Event::SignatureMismatch), 1);
}

void TstSignedEditor::buttonsFollowTheRole()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // Two counsellors besides the administrator CZ001: CZ002 will own the record, CZ003 will not.
    addCounsellor(f.c(), QStringLiteral("CZ002"), QStringLiteral("王文静"));
    addCounsellor(f.c(), QStringLiteral("CZ003"), QStringLiteral("李老师"));
    // The setting row ZiXunShiChaKanQuanBu = '1' is in place before any opening.
    f.c().exec(QStringLiteral("INSERT INTO %1 (C_Key, C_Value) VALUES (?, '1')").arg(velmo::tbl::Setting),
               {QStringLiteral("ZiXunShiChaKanQuanBu")});
    // The third argument gives the stored row I_SuoYouZhe = CZ002.
    const qint64 id = f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"),
                              {{QStringLiteral("I_SuoYouZhe"), QStringLiteral("CZ002")}});
    struct Seen {
        bool sign, reopen, add;
    };
    // Logs in as the given user, opens the record for viewing and notes which of the sign, reopen
    // and addendum buttons can be seen. It then leaves through SpeedButton3, so the next look
    // opens afresh.
    const auto look = [&](const QString &number, const QString &role) {
        logInAs(number, role);
        f.detail->ToolButton5Click(QStringLiteral("2017081801"));
        Seen s{f.d<QToolButton>("BtnQianMing")->isVisibleTo(f.detail),
               f.d<QToolButton>("BtnCheXiaoQianMing")->isVisibleTo(f.detail),
               f.d<QToolButton>("BtnTianJiaBuChong")->isVisibleTo(f.detail)};
        f.click(f.detail, "SpeedButton3");
        return s;
    };
    // Expected in order: the owner may sign the unsigned record, and the other counsellor sees
    // none of the three buttons. Once it is signed, the owner may only add addenda and the other
    // counsellor still sees none. The administrator may reopen and add, but not sign an already
    // signed record.
    Seen s = look(QStringLiteral("CZ002"), QStringLiteral("咨询师"));
    QVERIFY(s.sign && !s.reopen && !s.add);
    s = look(QStringLiteral("CZ003"), QStringLiteral("咨询师"));
    QVERIFY(!s.sign && !s.reopen && !s.add);
    QCOMPARE(ST::sign(f.c(), id, QStringLiteral("CZ002")), ST::Outcome::Done);
    s = look(QStringLiteral("CZ002"), QStringLiteral("咨询师"));
    QVERIFY(!s.sign && !s.reopen && s.add);
    s = look(QStringLiteral("CZ003"), QStringLiteral("咨询师"));
    QVERIFY(!s.sign && !s.reopen && !s.add);
    s = look(QStringLiteral("CZ001"), QStringLiteral("管理员"));
    QVERIFY(!s.sign && s.reopen && s.add);
}

void TstSignedEditor::draftAddendumIsAskedAboutOnLeaving()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    setPassword(f.c(), QStringLiteral("CZ001"));
    Inputs in;
    const qint64 id = f.store(QStringLiteral("2017081801"));
    QCOMPARE(ST::sign(f.c(), id, QStringLiteral("CZ001")), ST::Outcome::Done);
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    f.d<QPlainTextEdit>("MemoBuChong")->setPlainText(QStringLiteral("尚未添加的补充"));
    const QString question = QStringLiteral("补充说明尚未添加，是否添加当前补充说明");
    // Cancel on the leave question keeps the editor shown with the draft untouched.
    f.answers->answerCancel();
    f.click(f.detail, "SpeedButton3");
    QCOMPARE(f.answers->last(), question);
    QCOMPARE(f.host->shown, f.detail);
    QCOMPARE(f.d<QPlainTextEdit>("MemoBuChong")->toPlainText(), QStringLiteral("尚未添加的补充"));
    // Yes adds it (confirmed and signed with the password), then leaves.
    in.queue << kPassword;
    // Two yes answers in order: the first answers the leave question, the second the addendum's
    // confirmation; the queued password answers the box.
    f.answers->answerYes();
    f.answers->answerYes();
    f.click(f.detail, "SpeedButton3");
    QVERIFY(f.host->shown == nullptr);
    QCOMPARE(AT::forRecord(f.c(), id).size(), 1);
    // No drops it.
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    f.d<QPlainTextEdit>("MemoBuChong")->setPlainText(QStringLiteral("不要了"));
    // No on the leave question leaves without adding, so the count stays at the one addendum added
    // above.
    f.answers->answerNo();
    f.click(f.detail, "SpeedButton3");
    QVERIFY(f.host->shown == nullptr);
    QCOMPARE(AT::forRecord(f.c(), id).size(), 1);
}

QTEST_MAIN(TstSignedEditor)
#include "tst_signededitor.moc"
