// The operator window, driven offscreen through its controls, on a real database.
#include "common/TestSupport.h"

#include "operators/Passwords.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/opart/DefaultPhoto.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/Schema.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/tables/OperatorTable.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmo;
using velmo::test::ScriptedResponder;
using velmo::test::TestDb;

namespace
{

// The clock is fixed to this date in init, so the date box's default can be compared exactly.
const QDate kToday(2024, 5, 6);

// Paints a 40x50 image in one colour and encodes it in memory in the given format. The result of
// save is not checked, so a format the image plugins cannot write gives empty bytes.
QByteArray encoded(const char *format, QColor colour)
{
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// QImageReader detects the format from the bytes, not from a file name, so a PNG saved under a
// .jpg name still reports "png". Unreadable data gives an empty format.
QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return QImageReader(&buf).format();
}

} // namespace

// Each test runs on a fresh database with the clock fixed to kToday and a detail window opened by
// open in the given mode. The responder and the file-dialog hook stand in for the user's answers.
class TstOperatorWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedResponder> m_msgs;
    // Replaced by each open, which destroys the previous window.
    std::unique_ptr<THCaoZuoYuanGongXiangXi> m_win;
    // Lives as long as the test object, so files written by earlier import rows stay. Rows that
    // reuse a name overwrite the same file.
    QTemporaryDir m_files;
    QString m_pickedFile; // what the file dialog answers
    // Every filter passed to the file dialog, in order; init clears it.
    QStringList m_filters;

    Connection &conn() { return velmo::db(); }

    template <typename T> T *get(const char *name) const
    {
        T *w = m_win->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) const { return get<QLineEdit>(name); }
    void click(const char *name) { get<QPushButton>(name)->click(); }

    // The mode is set before show, so loading on show already sees it. Going by the titles
    // checked, "1" adds and "2" modifies.
    void open(const QString &mode)
    {
        m_win = std::make_unique<THCaoZuoYuanGongXiangXi>();
        m_win->Var_GongNeng = mode;
        m_win->show();
    }
    // Fills every box of the window the way a user would.
    void fillAll()
    {
        edit("YongHuMing")->setText(QStringLiteral("  李四 "));
        edit("JianMa")->setText(QStringLiteral(" LS "));
        edit("GuanLiMiMa")->setText(QStringLiteral(" pw 1 "));
        edit("QueRenMiMa")->setText(QStringLiteral(" pw 1 "));
        edit("ZhaoHui")->setText(QStringLiteral("  我的'找回 "));
        edit("QueRenZhaoHui")->setText(QStringLiteral("我的'找回")); // the phrase is stored trimmed
        get<QComboBox>("XingBie")->setEditText(QStringLiteral(" 女 "));
        get<QPlainTextEdit>("LianXiFangShi")->setPlainText(QStringLiteral("  13800000000\n"));
        get<QComboBox>("ShenFenZheng")->setEditText(QStringLiteral(" 110101 "));
        get<QComboBox>("DiZhi")->setEditText(QStringLiteral(" 北京 "));
        get<QPlainTextEdit>("BeiZhu")->setPlainText(QStringLiteral("  备注\n第二行 "));
        get<QDateEdit>("ChuangJianRiQi")->setDate(QDate(2020, 1, 2));
    }
    // Inserts a full row directly. miMa and weiXin are stored exactly as passed, so a test can
    // store a hash, a scrambled value or plain text. An invalid QVariant photo leaves the photo
    // column null.
    qint64 addOperator(const QString &name, const QString &miMa, const QString &weiXin, const QVariant &photo,
                       const QString &number = QStringLiteral("CZ001"))
    {
        Fields f;
        f.insert(QStringLiteral("I_YuanGongID"), number);
        f.insert(QStringLiteral("C_XingMing"), name);
        f.insert(QStringLiteral("C_JianMa"), QStringLiteral("jm"));
        f.insert(QStringLiteral("C_MiMa"), miMa);
        f.insert(QStringLiteral("C_XingBie"), QStringLiteral("男"));
        f.insert(QStringLiteral("C_LianXiFangShi"), QStringLiteral("电话 1"));
        f.insert(QStringLiteral("C_ShenFenZheng"), QStringLiteral("110"));
        f.insert(QStringLiteral("C_Dizhi"), QStringLiteral("上海"));
        f.insert(QStringLiteral("C_WeiXin"), weiXin);
        f.insert(QStringLiteral("C_BeiZhu"), QStringLiteral("  旧备注"));
        f.insert(QStringLiteral("D_RiQi"), QStringLiteral("2019-03-04"));
        f.insert(QStringLiteral("V_XiangPian"), photo);
        return OperatorTable::insert(conn(), f);
    }
    // Aborts the run unless exactly one operator row exists, so a stray or missing row cannot pass
    // silently.
    Row only()
    {
        const Rows rows = OperatorTable::all(conn());
        if (rows.size() != 1)
            qFatal("expected one operator, found %d", int(rows.size()));
        return rows.first();
    }
    // The real table 003, every column readable, that refuses every write
    // of the window: triggers fail each insert and update after the row.
    void breakOperatorTable(bool withRow)
    {
        if (withRow)
            OperatorTable::insert(conn(), {{QStringLiteral("I_YuanGongID"), QStringLiteral("CZ001")},
                                           {QStringLiteral("C_XingMing"), QStringLiteral("admin")},
                                           {QStringLiteral("C_WeiXin"), Passwords::hash(QStringLiteral("p"))}});
        if (conn().engine() == Engine::PostgreSQL) {
            conn().exec(QStringLiteral("CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'write refused'; END $$"));
            conn().exec(QStringLiteral("CREATE TRIGGER refuse_write BEFORE INSERT OR UPDATE ON %1 "
                                       "FOR EACH ROW EXECUTE FUNCTION refuse_write()")
                            .arg(tbl::Operator));
        } else {
            // This trigger form takes one event each, so two triggers are created: one for INSERT
            // and one for UPDATE.
            for (const char *event : {"INSERT", "UPDATE"})
                conn().exec(
                    QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'write refused'); END")
                        .arg(QLatin1String(event), tbl::Operator));
        }
    }

  private slots:
    void initTestCase()
    {
        // The hook returns m_pickedFile; when that is empty, the dialog counts as cancelled.
        Shell::hooks().getOpenFileName = [this](const QString &, const QString &filter) {
            m_filters << filter;
            return m_pickedFile;
        };
    }

    void init()
    {
        // The clock is fixed before anything else so every default date the window computes is
        // kToday. m_pickedFile is cleared so the dialog answers as cancelled unless a row picks a
        // file.
        Clock::setFixed(QDateTime(kToday, QTime(9, 30)));
        m_pickedFile.clear();
        m_filters.clear();
        m_db = std::make_unique<TestDb>();
        VELMO_REQUIRE_DB(*m_db);
        m_db->installDataModule();
        m_msgs = std::make_unique<ScriptedResponder>();
    }

    void cleanup()
    {
        m_win.reset();
        m_msgs.reset();
        m_db.reset();
        // A null QDateTime releases the fixed clock for whatever runs next.
        Clock::setFixed(QDateTime());
    }

    // Checks the defaults of add mode on an empty table: CZ001 proposed and locked, focus on the
    // name, today's date, masked password boxes and the default photo. It then checks the save: a
    // No-icon confirmation, an information success message, and the window closed as accepted.
    void addStoresTheOperator()
    {
        open(QStringLiteral("1"));
        QCOMPARE(m_win->windowTitle(), QStringLiteral("操作员工详细"));
        QCOMPARE(edit("YongHuBianHao")->text(), QStringLiteral("CZ001"));
        QVERIFY(!edit("YongHuBianHao")->isEnabled());
        QCOMPARE(m_win->focusWidget(), edit("YongHuMing"));
        QCOMPARE(get<QDateEdit>("ChuangJianRiQi")->date(), kToday);
        QCOMPARE(edit("GuanLiMiMa")->echoMode(), QLineEdit::Password);
        QCOMPARE(edit("QueRenMiMa")->echoMode(), QLineEdit::Password);
        // The recovery phrase is to be written down: shown while it is typed.
        QCOMPARE(edit("ZhaoHui")->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit("QueRenZhaoHui")->echoMode(), QLineEdit::Normal);
        QVERIFY(!get<QLabel>("XiangPian")->pixmap().isNull()); // the default photo
        fillAll();
        click("BaoCun");

        QCOMPARE(m_msgs->texts(),
                 (QStringList{QStringLiteral("是否添加当前操作员工信息"), QStringLiteral("操作员工添加成功！")}));
        QVERIFY(m_msgs->calls()[0].yesNo);
        QCOMPARE(m_msgs->calls()[0].icon, MsgIcon::None);
        QCOMPARE(m_msgs->calls()[1].icon, MsgIcon::Information);
        QVERIFY(!m_win->isVisible());
        QCOMPARE(m_win->result(), int(QDialog::Accepted));

        const Row r = only();
        QCOMPARE(r.text(QStringLiteral("I_YuanGongID")), QStringLiteral("CZ001"));
        QCOMPARE(r.text(QStringLiteral("C_XingMing")), QStringLiteral("李四"));
        QCOMPARE(r.text(QStringLiteral("C_JianMa")), QStringLiteral("LS"));
        QCOMPARE(r.text(QStringLiteral("C_XingBie")), QStringLiteral("女"));
        QCOMPARE(r.text(QStringLiteral("C_LianXiFangShi")), QStringLiteral("13800000000"));
        QCOMPARE(r.text(QStringLiteral("C_ShenFenZheng")), QStringLiteral("110101"));
        QCOMPARE(r.text(QStringLiteral("C_Dizhi")), QStringLiteral("北京"));
        // The remark keeps its spaces and its second line: it is the one text stored without
        // trimming.
        QCOMPARE(r.text(QStringLiteral("C_BeiZhu")), QStringLiteral("  备注\n第二行 ")); // untouched
        QCOMPARE(r.text(QStringLiteral("D_RiQi")), QStringLiteral("2020-01-02"));
        // Secrets: hashes of the password as typed and of the trimmed phrase.
        const QString miMa = r.text(QStringLiteral("C_MiMa"));
        QVERIFY(Passwords::isHash(miMa));
        QVERIFY(!miMa.contains(QStringLiteral("pw 1")));
        // The password is hashed as typed: it verifies with its spaces and fails without them.
        QVERIFY(Passwords::verify(miMa, QStringLiteral(" pw 1 ")));
        QVERIFY(!Passwords::verify(miMa, QStringLiteral("pw 1")));
        // The phrase was typed padded and confirmed unpadded, and it verifies against the trimmed
        // text, so the trimmed phrase is what was hashed.
        QVERIFY(Passwords::verify(r.text(QStringLiteral("C_WeiXin")), QStringLiteral("我的'找回")));
        // The photo: the default picture, as JPEG bytes.
        QCOMPARE(r.blob(QStringLiteral("V_XiangPian")), opart::defaultPhotoJpeg());
        QCOMPARE(formatOf(r.blob(QStringLiteral("V_XiangPian"))), QByteArray("jpeg"));
    }

    // How field works: a box name empties that box; a trailing space fills it with spaces;
    // "box=text" sets that text; "exists" and "no" are the two special cases. An empty focus means
    // no warning and no focus check.
    void addRefusals_data()
    {
        QTest::addColumn<QString>("field"); // the box emptied (or "exists" / "no")
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << QStringLiteral("YongHuMing") << QStringLiteral("请输入员工姓名")
                                 << QStringLiteral("YongHuMing");
        QTest::newRow("blank name") << QStringLiteral("YongHuMing ") << QStringLiteral("请输入员工姓名")
                                    << QStringLiteral("YongHuMing");
        QTest::newRow("no phrase") << QStringLiteral("ZhaoHui") << QStringLiteral("请输入找回密码") << QStringLiteral("ZhaoHui");
        QTest::newRow("no password") << QStringLiteral("GuanLiMiMa") << QStringLiteral("请输入管理密码")
                                     << QStringLiteral("GuanLiMiMa");
        // A secret that differs from its confirmation is never stored.
        QTest::newRow("password not confirmed")
            << QStringLiteral("QueRenMiMa") << QStringLiteral("两次输入的密码不一致，请重新输入") << QStringLiteral("QueRenMiMa");
        // The confirmation differs from the password " pw 1 " by one character.
        QTest::newRow("password typo") << QStringLiteral("QueRenMiMa= pw 2 ")
                                       << QStringLiteral("两次输入的密码不一致，请重新输入") << QStringLiteral("QueRenMiMa");
        // The trimmed password does not match the untrimmed one, so passwords are compared as
        // typed.
        QTest::newRow("password trimmed is not the same")
            << QStringLiteral("QueRenMiMa=pw 1") << QStringLiteral("两次输入的密码不一致，请重新输入")
            << QStringLiteral("QueRenMiMa");
        QTest::newRow("phrase not confirmed")
            << QStringLiteral("QueRenZhaoHui") << QStringLiteral("两次输入的找回信息不一致，请重新输入")
            << QStringLiteral("QueRenZhaoHui");
        QTest::newRow("phrase typo") << QStringLiteral("QueRenZhaoHui=我的'找会")
                                     << QStringLiteral("两次输入的找回信息不一致，请重新输入") << QStringLiteral("QueRenZhaoHui");
        QTest::newRow("number taken") << QStringLiteral("exists") << QStringLiteral("当前员工编号已存在") << QString();
        QTest::newRow("answered no") << QStringLiteral("no") << QStringLiteral("是否添加当前操作员工信息") << QString();
    }
    void addRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        open(QStringLiteral("1"));
        fillAll();
        // The CZ001 row is inserted after the window has already proposed CZ001, so the number is
        // only found taken at save.
        if (field == QLatin1String("exists"))
            addOperator(QStringLiteral("someone"), Passwords::hash(QStringLiteral("x")), Passwords::hash(QStringLiteral("y")),
                        QVariant());
        else if (field == QLatin1String("no"))
            m_msgs->answerNo();
        else if (field.contains(QLatin1Char('=')))
            edit(qPrintable(field.section(QLatin1Char('='), 0, 0)))->setText(field.section(QLatin1Char('='), 1));
        else if (field.endsWith(QLatin1Char(' ')))
            edit(qPrintable(field.trimmed()))->setText(QStringLiteral("   "));
        else
            edit(qPrintable(field))->clear();
        // Counted after the "exists" insert, so a refused save must leave the count where it is.
        const int before = OperatorTable::all(conn()).size();
        click("BaoCun");
        QCOMPARE(m_msgs->texts(), QStringList{message});
        // Each warning moves focus to the box that caused it.
        if (!focus.isEmpty()) {
            QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
            QCOMPARE(m_win->focusWidget()->objectName(), focus);
        }
        QCOMPARE(OperatorTable::all(conn()).size(), before);
        QVERIFY(m_win->isVisible());
    }

    // Modify with empty password and phrase boxes keeps both; the old password
    // still logs in.
    void modifyKeepsTheStoredSecrets()
    {
        const QString miMa = Passwords::hash(QStringLiteral("old pw"));
        const QString weiXin = Passwords::hash(QStringLiteral("phrase"));
        // Var_BianHao is left unset. The row stored as CZ001 is the one loaded here, while a lone
        // CZ002 row is not, as the fallback test shows.
        addOperator(QStringLiteral("admin"), miMa, weiXin, encoded("JPG", Qt::red));
        open(QStringLiteral("2"));
        QCOMPARE(m_win->windowTitle(), QStringLiteral("操作员工修改"));
        // Loading shows no message.
        QVERIFY(m_msgs->texts().isEmpty());
        QCOMPARE(edit("YongHuMing")->text(), QStringLiteral("admin"));
        QCOMPARE(edit("JianMa")->text(), QStringLiteral("jm"));
        QCOMPARE(get<QComboBox>("XingBie")->currentText(), QStringLiteral("男"));
        QCOMPARE(get<QPlainTextEdit>("LianXiFangShi")->toPlainText(), QStringLiteral("电话 1"));
        QCOMPARE(get<QComboBox>("DiZhi")->currentText(), QStringLiteral("上海"));
        QCOMPARE(get<QPlainTextEdit>("BeiZhu")->toPlainText(), QStringLiteral("  旧备注"));
        QCOMPARE(get<QDateEdit>("ChuangJianRiQi")->date(), QDate(2019, 3, 4));
        QVERIFY(edit("GuanLiMiMa")->text().isEmpty()); // never shown
        QVERIFY(edit("ZhaoHui")->text().isEmpty());
        QCOMPARE(m_win->focusWidget(), edit("YongHuMing"));

        // The name is stored trimmed. The empty secret boxes keep both stored hashes as they were.
        edit("YongHuMing")->setText(QStringLiteral(" admin2 "));
        click("BaoCun");
        QCOMPARE(m_msgs->texts(),
                 (QStringList{QStringLiteral("是否修改当前操作员工信息"), QStringLiteral("操作员工修改成功！")}));
        QCOMPARE(m_win->result(), int(QDialog::Accepted));
        const Row r = only();
        QCOMPARE(r.text(QStringLiteral("C_XingMing")), QStringLiteral("admin2"));
        QCOMPARE(r.text(QStringLiteral("C_MiMa")), miMa);
        QCOMPARE(r.text(QStringLiteral("C_WeiXin")), weiXin);
        QCOMPARE(r.text(QStringLiteral("C_BeiZhu")), QStringLiteral("  旧备注"));
        // The stored red JPEG comes back byte for byte: an unchanged photo is not re-encoded.
        QCOMPARE(r.blob(QStringLiteral("V_XiangPian")), encoded("JPG", Qt::red));
        QCOMPARE(Passwords::checkPassword(r.text(QStringLiteral("C_MiMa")), QStringLiteral("old pw")), Passwords::Match::Hash);
    }

    // Sets the same password again and a new, padded phrase, both confirmed, then checks what is
    // stored.
    void modifyWithNewSecrets()
    {
        const QString miMa = Passwords::hash(QStringLiteral("same"));
        addOperator(QStringLiteral("admin"), miMa, Passwords::hash(QStringLiteral("phrase")), QVariant());
        open(QStringLiteral("2"));
        edit("GuanLiMiMa")->setText(QStringLiteral("same"));
        edit("QueRenMiMa")->setText(QStringLiteral("same"));
        edit("ZhaoHui")->setText(QStringLiteral(" new phrase "));
        edit("QueRenZhaoHui")->setText(QStringLiteral(" new phrase "));
        click("BaoCun");
        const Row r = only();
        // The same password again gets a new salt.
        QVERIFY(r.text(QStringLiteral("C_MiMa")) != miMa);
        QVERIFY(Passwords::verify(r.text(QStringLiteral("C_MiMa")), QStringLiteral("same")));
        // The padded phrase verifies in its trimmed form.
        QVERIFY(Passwords::verify(r.text(QStringLiteral("C_WeiXin")), QStringLiteral("new phrase")));
    }

    // Changing one's own secrets asks for each twice as well; a new password
    // or phrase left unconfirmed keeps what is stored.
    void modifyRefusesUnconfirmedSecrets_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("passwordAgain");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("phraseAgain");
        QTest::addColumn<QString>("message");
        QTest::newRow("new password once") << "new"
                                           << ""
                                           << ""
                                           << ""
                                           << "两次输入的密码不一致，请重新输入";
        QTest::newRow("only the confirmation") << ""
                                               << "new"
                                               << ""
                                               << ""
                                               << "两次输入的密码不一致，请重新输入";
        QTest::newRow("new phrase once") << ""
                                         << ""
                                         << "new phrase"
                                         << ""
                                         << "两次输入的找回信息不一致，请重新输入";
        // The password is matched here, but the phrase typo still refuses the whole save, so the
        // matched password is not stored either.
        QTest::newRow("phrase typo") << "new"
                                     << "new"
                                     << "new phrase"
                                     << "new phrsae"
                                     << "两次输入的找回信息不一致，请重新输入";
    }
    // Only the warning is shown, with no confirmation question, so the secret checks run before
    // the question. Both stored hashes stay as they were.
    void modifyRefusesUnconfirmedSecrets()
    {
        QFETCH(QString, password);
        QFETCH(QString, passwordAgain);
        QFETCH(QString, phrase);
        QFETCH(QString, phraseAgain);
        QFETCH(QString, message);
        const QString miMa = Passwords::hash(QStringLiteral("old pw"));
        const QString weiXin = Passwords::hash(QStringLiteral("phrase"));
        addOperator(QStringLiteral("admin"), miMa, weiXin, QVariant());
        open(QStringLiteral("2"));
        edit("GuanLiMiMa")->setText(password);
        edit("QueRenMiMa")->setText(passwordAgain);
        edit("ZhaoHui")->setText(phrase);
        edit("QueRenZhaoHui")->setText(phraseAgain);
        click("BaoCun");
        QCOMPARE(m_msgs->texts(), QStringList{message});
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
        QVERIFY(m_win->isVisible());
        const Row r = only();
        QCOMPARE(r.text(QStringLiteral("C_MiMa")), miMa);
        QCOMPARE(r.text(QStringLiteral("C_WeiXin")), weiXin);
    }

    // An operator of the old program: the scrambled password stays until the
    // next login; the plain phrase is hashed at once.
    void modifyHashesAnOldPlainPhrase()
    {
        // The password is stored scrambled with the install's key and the phrase as plain text.
        // After a save without changes, the scrambled password is kept and the phrase is stored
        // hashed.
        const QString scrambled = Enc(QStringLiteral("old"), InstallSettings::current().xorKey);
        addOperator(QStringLiteral("admin"), scrambled, QStringLiteral("Blue Sky"), QVariant());
        open(QStringLiteral("2"));
        click("BaoCun");
        const Row r = only();
        QCOMPARE(r.text(QStringLiteral("C_MiMa")), scrambled);
        QVERIFY(Passwords::verify(r.text(QStringLiteral("C_WeiXin")), QStringLiteral("Blue Sky")));
    }

    // Mode "2" with only a CZ002 row present gives a warning, switches Var_GongNeng to "1" and
    // resets the window for an add. That add then succeeds with the number CZ001, which is still
    // free.
    void modifyWithoutOperatorFallsBackToAdd()
    {
        addOperator(QStringLiteral("other"), Passwords::hash(QStringLiteral("x")), Passwords::hash(QStringLiteral("y")),
                    QVariant(), QStringLiteral("CZ002"));
        open(QStringLiteral("2"));
        QCOMPARE(m_msgs->texts(), QStringList{QStringLiteral("当前操作员工不存在或已删除，系统自动进入添加")});
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
        QCOMPARE(m_win->Var_GongNeng, QStringLiteral("1"));
        QCOMPARE(m_win->windowTitle(), QStringLiteral("操作员工添加"));
        QCOMPARE(get<QDateEdit>("ChuangJianRiQi")->date(), kToday);
        QVERIFY(edit("YongHuMing")->text().isEmpty());
        QCOMPARE(m_win->focusWidget(), edit("YongHuMing"));
        QCOMPARE(m_win->photoJpeg(), opart::defaultPhotoJpeg());
        // Cleared so last() after the save can only be the add's own message.
        m_msgs->clear();
        fillAll();
        click("BaoCun"); // an add: a password is required and is stored
        QCOMPARE(m_msgs->last(), QStringLiteral("操作员工添加成功！"));
        QCOMPARE(OperatorTable::all(conn()).size(), 2);
    }

    // The main window's way of opening it: modal, destroyed afterwards.
    void modalModifyFromTheMainWindow()
    {
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")),
                    QVariant());
        QString title;
        // Runs once exec has started its event loop. It reads the modal window's title and closes
        // it with TuiChu, which rejects the dialog without saving.
        QTimer::singleShot(0, this, [&] {
            auto *w = qobject_cast<THCaoZuoYuanGongXiangXi *>(QApplication::activeModalWidget());
            if (!w)
                return;
            title = w->windowTitle();
            w->findChild<QPushButton *>(QStringLiteral("TuiChu"))->click();
        });
        // The dialog is a child of parent and declared after it, so it is destroyed first. The
        // parent never deletes a stack object.
        QWidget parent;
        THCaoZuoYuanGongXiangXi w(&parent);
        w.Var_GongNeng = QStringLiteral("2");
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QCOMPARE(title, QStringLiteral("操作员工修改"));
        QCOMPARE(only().text(QStringLiteral("C_XingMing")), QStringLiteral("admin"));
    }

    // A null photo column shows no picture and gives empty photoJpeg. Saving keeps the column null
    // rather than storing the default picture.
    void nullPhotoStaysNull()
    {
        addOperator(QStringLiteral("admin"), Passwords::hash(QStringLiteral("pw")), Passwords::hash(QStringLiteral("p")),
                    QVariant());
        open(QStringLiteral("2"));
        QVERIFY(get<QLabel>("XiangPian")->pixmap().isNull());
        QVERIFY(m_win->photoJpeg().isEmpty());
        click("BaoCun");
        QVERIFY(only().isNull(QStringLiteral("V_XiangPian")));
    }

    void importPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: the dialog is cancelled
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("keepsBytes"); // stored exactly as read
        // keepsBytes: a JPEG file is stored exactly as read, while other formats are re-encoded as
        // JPEG. Text content is refused with a warning, and an empty name with no content is a
        // cancelled dialog.
        QTest::newRow("jpeg") << "photo.jpg" << encoded("JPG", Qt::blue) << true << true;
        QTest::newRow("jpeg named .jpeg") << "photo.jpeg" << encoded("JPG", Qt::blue) << true << true;
        QTest::newRow("png, stored as JPEG") << "photo.png" << encoded("PNG", Qt::green) << true << false;
        QTest::newRow("png behind a .jpg name") << "photo.jpg" << encoded("PNG", Qt::green) << true << false;
        QTest::newRow("not a picture") << "photo.jpg" << QByteArray("just some text, no image") << false << false;
        QTest::newRow("cancelled") << "" << QByteArray() << false << false;
    }
    void importPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QFETCH(bool, keepsBytes);
        // The file is written only when the row has content. QFile closes at the end of the block,
        // before the window reads the file.
        if (!content.isEmpty()) {
            m_pickedFile = m_files.filePath(name);
            QFile f(m_pickedFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        open(QStringLiteral("1"));
        click("DaoRuTuPian");
        // The filter offered is compared exactly, including the three extensions.
        QCOMPARE(m_filters, QStringList{QStringLiteral("图片(*.jpg *.jpeg *.png)")});
        const QByteArray shown = m_win->photoJpeg();
        // A refused or cancelled import keeps the default photo. An unreadable file gives one
        // warning; a cancel gives no message.
        if (!accepted) {
            QCOMPARE(shown, opart::defaultPhotoJpeg());
            QCOMPARE(m_msgs->texts().size(), content.isEmpty() ? 0 : 1);
            if (!content.isEmpty())
                QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Warning);
            return;
        }
        QVERIFY(m_msgs->texts().isEmpty());
        // Whatever was imported is shown as JPEG bytes, and after a save those exact bytes are
        // stored.
        QCOMPARE(formatOf(shown), QByteArray("jpeg"));
        if (keepsBytes)
            QCOMPARE(shown, content);
        fillAll();
        click("BaoCun");
        QCOMPARE(only().blob(QStringLiteral("V_XiangPian")), shown);
    }

    void failedWritesKeepTheWindow_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("add") << QStringLiteral("1") << QStringLiteral("操作员工添加失败");
        QTest::newRow("modify") << QStringLiteral("2") << QStringLiteral("操作员工修改失败");
    }
    // The triggers make the write fail. The window shows an information-icon failure, stays open
    // with the entries as typed (untrimmed), leaves the row count unchanged and leaves no
    // transaction open.
    void failedWritesKeepTheWindow()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        // Only the modify row needs a stored operator to load.
        breakOperatorTable(mode == QLatin1String("2"));
        open(mode);
        fillAll();
        click("BaoCun");
        QCOMPARE(m_msgs->last(), message);
        QCOMPARE(m_msgs->calls().last().icon, MsgIcon::Information);
        QVERIFY(m_win->isVisible());
        QCOMPARE(edit("YongHuMing")->text(), QStringLiteral("  李四 ")); // the entries stay
        QCOMPARE(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tbl::Operator)), mode == QLatin1String("2") ? 1 : 0);
        QVERIFY(!conn().inTransaction());
    }

    // Return in a single-line box moves focus to the next box, and a multi-line box takes Enter as
    // a new line. Enter in the date box saves: the confirmation goes through and the add succeeds.
    void enterKeys()
    {
        open(QStringLiteral("1"));
        fillAll();
        edit("YongHuMing")->setFocus();
        QTest::keyClick(edit("YongHuMing"), Qt::Key_Return);
        QCOMPARE(m_win->focusWidget(), edit("JianMa"));
        // A multi-line box keeps Enter for a new line.
        auto *memo = get<QPlainTextEdit>("BeiZhu");
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(m_win->focusWidget(), memo);
        QVERIFY(memo->toPlainText().endsWith(QLatin1Char('\n')));
        QVERIFY(m_msgs->texts().isEmpty());
        // Enter in the date picker saves.
        auto *date = get<QDateEdit>("ChuangJianRiQi");
        date->setFocus();
        // Key_Enter, the keypad key, is the one sent here, not Return.
        QTest::keyClick(date, Qt::Key_Enter);
        QCOMPARE(m_msgs->last(), QStringLiteral("操作员工添加成功！"));
        QCOMPARE(OperatorTable::all(conn()).size(), 1);
    }
};

QTEST_MAIN(TstOperatorWindow)
#include "tst_operatorwindow.moc"
