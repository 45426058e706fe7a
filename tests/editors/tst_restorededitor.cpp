// An editor whose record was read before another desk restored the
// database: its save is refused inside the writing transaction (also after
// the desk logged in again), its text stays, the record that now holds the
// same id is untouched, and the user may store the text as a new record.
#include "EditorFixture.h"
#include "shared/tables/GenerationTable.h"
#include "shell/RestoreWatch.h"

using namespace edtest;

namespace
{
const QString kTyped = QStringLiteral("恢复前在本机写下的记录");
const QString kOtherText = QStringLiteral("另一台电脑在恢复后保存的档案");
const QString kAskCopy =
    QStringLiteral("该咨询档案读取后数据库已被恢复，不能保存到恢复后的数据库中。是否把当前内容另存为一份新的咨询档案？");
const QString kRestored = QStringLiteral("数据库已恢复，请重新登录");
} // namespace

class TstRestoredEditor : public QObject
{
    Q_OBJECT
  private slots:
    void staleEditorIsRefusedAndOffersACopy_data();
    void staleEditorIsRefusedAndOffersACopy();
    void saveDuringARestoreWaits();
    void freshRecordAfterTheNewLoginIsStoredAsUsual();
};

namespace
{

// The other desk restores (a new generation, the record gone) and stores a
// record of its own that gets the same id.
void restoreElsewhereAndReuse(const velmo::test::TestDb &db, qint64 id)
{
    auto other = db.connect();
    velmo::Transaction tx(*other);
    velmo::GenerationTable::renew(*other);
    other->exec(QStringLiteral("DELETE FROM %1").arg(velmo::tbl::Record));
    other->exec(QStringLiteral("INSERT INTO %1 (ID, I_BianBho, C_MingCheng, C_ZiXunShi, C_JianYaoXuShu, D_RiQi)"
                               " VALUES (?, '2017081901', '咨询记录：000001', '赵老师', ?, '2017-08-19')")
                    .arg(velmo::tbl::Record),
                {id, kOtherText});
    // As a restore leaves it: the next id comes after the restored ones.
    if (other->engine() == velmo::Engine::PostgreSQL)
        other->query(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), (SELECT MAX(ID) FROM %1))")
                         .arg(velmo::tbl::Record));
    tx.commit();
}

QTextEdit *narrativeOf(Fixture &f, bool detail)
{
    return detail ? f.d<QTextEdit>("RichEdit4") : f.n<QTextEdit>("RichEdit1");
}

} // namespace

void TstRestoredEditor::staleEditorIsRefusedAndOffersACopy_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("leaving");
    QTest::newRow("detail editor, save button") << true << false;
    QTest::newRow("detail editor, save on leaving") << true << true;
    QTest::newRow("new-record editor after its first save, save button") << false << false;
    QTest::newRow("new-record editor after its first save, save on leaving") << false << true;
}

void TstRestoredEditor::staleEditorIsRefusedAndOffersACopy()
{
    QFETCH(bool, detail);
    QFETCH(bool, leaving);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.seedCategories();
    qint64 id = 0;
    if (detail) {
        id = f.store(QStringLiteral("2017081801"));
        f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    } else {
        f.newRecord(Fixture::Filled::Yes);
        f.click(f.ed, "SpeedButton13");
        QCOMPARE(f.answers->last(), QStringLiteral("咨询档案保存成功"));
        id = YDangAnGuanLi::ID.toLongLong();
        QVERIFY(id > 0);
    }
    narrativeOf(f, detail)->setPlainText(kTyped);
    restoreElsewhereAndReuse(f.db, id);
    QWidget *ed = detail ? static_cast<QWidget *>(f.detail) : f.ed;
    const char *save = detail ? (leaving ? "SpeedButton3" : "SpeedButton4") : (leaving ? "SpeedButton9" : "SpeedButton13");
    const auto other = [&] { return f.row(id); };
    const auto unchanged = [&] {
        QCOMPARE(other().text(col::C_JianYaoXuShu), kOtherText);
        QCOMPARE(other().text(col::I_BianBho), QStringLiteral("2017081901"));
        QCOMPARE(f.count(), 1);
        QCOMPARE(narrativeOf(f, detail)->toPlainText(), kTyped);
        QCOMPARE(f.host->shown, ed);
    };

    // This desk has not logged in again: told so, nothing written.
    f.answers->clear();
    f.click(ed, save);
    QVERIFY2(f.answers->last().startsWith(kRestored), qPrintable(f.answers->texts().join(QLatin1Char('|'))));
    QVERIFY(!f.answers->texts().contains(kAskCopy));
    unchanged();

    // Logged in again: the desk is on the restored database, the editor's
    // record is not. No keeps the text unsaved.
    restorewatch::followCurrentGeneration();
    f.answers->clear();
    f.answers->whenShown(kAskCopy, [&] { f.answers->answerNo(); });
    f.click(ed, save);
    QVERIFY2(f.answers->texts().contains(kAskCopy), qPrintable(f.answers->texts().join(QLatin1Char('|'))));
    QCOMPARE(f.answers->last(), kAskCopy);
    unchanged();

    // Yes stores the text as a new record, with a number of its own.
    f.answers->clear();
    f.click(ed, save);
    QVERIFY2(f.answers->texts().contains(kAskCopy), qPrintable(f.answers->texts().join(QLatin1Char('|'))));
    QCOMPARE(other().text(col::C_JianYaoXuShu), kOtherText);
    QCOMPARE(f.count(), 2);
    const qint64 copy = YDangAnGuanLi::ID.toLongLong();
    QVERIFY(copy != id && copy > 0);
    const velmo::Row stored = f.row(copy);
    QCOMPARE(stored.text(col::C_JianYaoXuShu), kTyped);
    QCOMPARE(stored.text(col::C_XingMing), detail ? QStringLiteral("李四") : QStringLiteral("张三"));
    QVERIFY(!stored.text(col::I_BianBho).isEmpty());
    QVERIFY(stored.text(col::I_BianBho) != QStringLiteral("2017081901"));
    if (leaving)
        QCOMPARE(f.host->shown, nullptr);

    // The copy belongs to the restored database: its next save is an
    // ordinary one.
    if (!leaving) {
        narrativeOf(f, detail)->setPlainText(kTyped + QStringLiteral("，又改了一句"));
        f.answers->clear();
        f.click(ed, save);
        QVERIFY(!f.answers->texts().contains(kAskCopy));
        QCOMPARE(f.row(copy).text(col::C_JianYaoXuShu), kTyped + QStringLiteral("，又改了一句"));
        QCOMPARE(f.count(), 2);
    }
}

void TstRestoredEditor::saveDuringARestoreWaits()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    if (f.db.dbSettings().engine != velmo::Engine::PostgreSQL)
        QSKIP("SQLite's restore holds the file itself; only a server has a restore lock to wait for");
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QTextEdit>("RichEdit4")->setPlainText(kTyped);
    auto restorer = f.db.connect();
    restorer->query(QStringLiteral("SELECT pg_advisory_lock(%1, 0)").arg(velmo::kRestoreLockClass));
    f.answers->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("数据库正在恢复，请稍候"));
    QCOMPARE(f.row(id).text(col::C_JianYaoXuShu), QStringLiteral("简要叙述"));
    QCOMPARE(f.d<QTextEdit>("RichEdit4")->toPlainText(), kTyped);
    // Once the restore lets go (here without renewing anything), the same save goes through.
    restorer->query(QStringLiteral("SELECT pg_advisory_unlock(%1, 0)").arg(velmo::kRestoreLockClass));
    f.answers->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案修改成功"));
    QCOMPARE(f.row(id).text(col::C_JianYaoXuShu), kTyped);
}

void TstRestoredEditor::freshRecordAfterTheNewLoginIsStoredAsUsual()
{
    // A new record never stored belongs to no generation: after the login it
    // goes in like any other.
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.seedCategories();
    f.newRecord(Fixture::Filled::Yes);
    restoreElsewhereAndReuse(f.db, 1);
    f.answers->clear();
    f.click(f.ed, "SpeedButton13");
    QVERIFY(f.answers->last().startsWith(kRestored));
    QCOMPARE(f.count(), 1);
    restorewatch::followCurrentGeneration();
    f.answers->clear();
    f.click(f.ed, "SpeedButton13");
    QVERIFY2(f.answers->last() == QStringLiteral("咨询档案保存成功"),
             qPrintable(f.answers->texts().join(QLatin1Char('|')) + f.n<QLineEdit>("Edit5")->text()));
    QVERIFY(!f.answers->texts().contains(kAskCopy));
    QCOMPARE(f.count(), 2);
}

QTEST_MAIN(TstRestoredEditor)
#include "tst_restorededitor.moc"
