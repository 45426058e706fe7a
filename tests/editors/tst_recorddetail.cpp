// The record detail editor: view and modify modes, loading, the read-only
// state, renumbering by date, saving and leaving, and failed writes.
#include "EditorFixture.h"

using namespace edtest;

// Each slot builds its own Fixture and stores the rows it needs before opening the detail editor,
// so no slot relies on rows left by another.
class TstRecordDetail : public QObject
{
    Q_OBJECT
  private slots:
    void viewModeIsReadOnly();
    void openingAMissingRecord();
    void modifiedRecordSavedAndReadBack();
    void savedByTheNewEditorReadsBackUnchanged();
    // By QtTest's naming rule this _data slot supplies the rows that numberIsStoredTrimmed reads
    // with QFETCH, and that slot runs once per row.
    void numberIsStoredTrimmed_data();
    void numberIsStoredTrimmed();
    void dateChangeRenumbersAndSaveChecksTheNumber();
    void twoDesksTakeTheSameNumber();
    void saveOfAGoneRow();
    void leavingInModifyMode();
    void failedWriteKeepsRowAndFields();
    void validationInOrder();
};

void TstRecordDetail::viewModeIsReadOnly()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id =
        f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"), {{col::C_ZiXunJiLu2, QStringLiteral("第二页")}});
    // The number is passed with blanks round it, yet the assertions below find the stored row, so
    // the lookup ignores outer blanks.
    f.detail->ToolButton5Click(QStringLiteral(" 2017081801 "));
    QCOMPARE(f.host->shown, f.detail);
    QCOMPARE(f.detail->tabText(0), QStringLiteral("查看档案"));
    QVERIFY(!f.detail->isModifying());
    // Loading sets the static YDangAnGuanLi::ID and C_BuMenID1, so these values are shared state
    // that outlives the editor call; ID must equal the stored row's id.
    QCOMPARE(YDangAnGuanLi::ID, QString::number(id));
    QCOMPARE(YDangAnGuanLi::C_BuMenID1, QStringLiteral("3"));
    // The expected texts are the defaults that store wrote; only page 2 was given its own text, so
    // page 1 still shows the default page text.
    QCOMPARE(f.d<QLineEdit>("Edit9")->text(), QStringLiteral("咨询记录：000009"));
    QCOMPARE(f.d<QLineEdit>("Edit10")->text(), QStringLiteral("2017081801"));
    QVERIFY(f.d<QLineEdit>("Edit10")->isReadOnly());
    QCOMPARE(f.d<QLineEdit>("Edit11")->text(), QStringLiteral("2017-08-18"));
    QCOMPARE(f.d<QLineEdit>("Edit12")->text(), QStringLiteral("家庭"));
    QCOMPARE(f.d<QLineEdit>("Edit13")->text(), QStringLiteral("王老师"));
    QCOMPARE(f.d<QLineEdit>("Edit14")->text(), QStringLiteral("李四"));
    QCOMPARE(f.d<QComboBox>("ComboBox11")->currentText(), QStringLiteral("女"));
    QCOMPARE(f.d<QLineEdit>("Edit15")->text(), QStringLiteral("31"));
    QCOMPARE(f.d<QComboBox>("ComboBox12")->currentText(), QStringLiteral("本科"));
    QCOMPARE(f.d<QLineEdit>("Edit16")->text(), QStringLiteral("教师"));
    QCOMPARE(f.d<QLineEdit>("Edit17")->text(), QStringLiteral("13800000000"));
    QCOMPARE(f.d<QTextEdit>("RichEdit4")->toPlainText(), QStringLiteral("简要叙述"));
    QCOMPARE(f.d<QTextEdit>("RichEdit5")->toPlainText(), QStringLiteral("第一页"));
    QCOMPARE(f.d<QTextEdit>("RichEdit6")->toPlainText(), QStringLiteral("附录"));
    // Opening always shows page 1, whichever pages hold text.
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 1 页"));

    // Pages with text only; "保存" hidden; the eleven controls disabled in black.
    QVERIFY(f.d<QToolButton>("SpeedButton33")->isEnabled());
    // Pages 1 and 2 hold text and pages 3 and 4 are empty, so only the first two page buttons are
    // enabled.
    QVERIFY(f.d<QToolButton>("SpeedButton34")->isEnabled());
    QVERIFY(!f.d<QToolButton>("SpeedButton35")->isEnabled());
    QVERIFY(!f.d<QToolButton>("SpeedButton36")->isEnabled());
    QVERIFY(f.d<QToolButton>("SpeedButton4")->isHidden());
    for (const char *name : {"SpeedButton5", "Edit13", "Edit14", "ComboBox11", "Edit15", "ComboBox12", "Edit16", "Edit17",
                             "RichEdit4", "RichEdit5", "RichEdit6"}) {
        QWidget *w = f.d<QWidget>(name);
        QVERIFY2(!w->isEnabled(), name);
        // The palette check makes sure disabling does not grey the text: the disabled Text role
        // must be black.
        QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
    }
    // The date picker and the title field stay enabled even in view mode; the test records that
    // state as it is.
    QVERIFY(f.d<QDateEdit>("CalendarPicker3")->isEnabled());
    QVERIFY(f.d<QLineEdit>("Edit9")->isEnabled());

    // "退出" goes back to the list without a question or a refresh.
    f.click(f.detail, "SpeedButton3");
    // answers records each message box call, so an empty list means leaving raised no question.
    QVERIFY(f.answers->calls().isEmpty());
    QVERIFY(f.host->shown == nullptr);
    // Leaving from view mode does not refresh the list, while leaving modify mode with No raises
    // refreshes to 1 in leavingInModifyMode.
    QCOMPARE(f.host->refreshes, 0);
}

void TstRecordDetail::openingAMissingRecord()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // No row was stored, so both view mode and modify mode fail the lookup; the expected list
    // holds the warning twice, once per call, and the host never shows the editor.
    f.detail->ToolButton5Click(QStringLiteral("2017081809"));
    f.detail->ToolButton3Click(QStringLiteral("2017081809"));
    QCOMPARE(f.answers->texts(), QStringList(2, QStringLiteral("当前档案不存在或已删除")));
    QCOMPARE(f.answers->calls().first().icon, velmo::MsgIcon::Warning);
    QVERIFY(f.host->shown == nullptr);
}

void TstRecordDetail::modifiedRecordSavedAndReadBack()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.seedCategories();
    const qint64 id =
        f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"), {{col::C_ZiXunJiLu3, QStringLiteral("第三页不动")}});
    f.detail->ToolButton5Click(QStringLiteral("2017081801")); // viewed first: black, disabled
    // Switching the same editor from view to modify must re-enable every control that view mode
    // disabled; the loop below samples them.
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    QCOMPARE(f.detail->tabText(0), QStringLiteral("修改档案"));
    QVERIFY(f.detail->isModifying());
    QVERIFY(!f.d<QToolButton>("SpeedButton4")->isHidden());
    for (const char *name : {"SpeedButton33", "SpeedButton34", "SpeedButton35", "SpeedButton36", "SpeedButton5", "Edit13",
                             "ComboBox12", "RichEdit6"})
        QVERIFY2(f.d<QWidget>(name)->isEnabled(), name);
    QCOMPARE(recordtools::boxPointSize(f.d<QTextEdit>("RichEdit4")), 18);
    QCOMPARE(recordtools::boxPointSize(f.d<QTextEdit>("RichEdit6")), 12);
    QCOMPARE(recordtools::blockRule(f.d<QTextEdit>("RichEdit5"), 0), 1);

    // The inputs carry outer and inner blanks; the row read back below shows outer blanks trimmed
    // in single-line fields, inner ones kept, and the page text stored exactly as typed, blanks
    // and quotes included.
    f.d<QLineEdit>("Edit9")->setText(QStringLiteral(" 新标题 "));
    f.d<QLineEdit>("Edit13")->setText(QStringLiteral(" 周老师"));
    f.d<QComboBox>("ComboBox11")->setCurrentIndex(0);
    f.d<QComboBox>("ComboBox12")->setEditText(QStringLiteral("硕士"));
    f.d<QLineEdit>("Edit17")->setText(QStringLiteral("139 0000 0000 "));
    const QString page = QStringLiteral("  改写的第一页\n\"引号\"  ");
    f.d<QTextEdit>("RichEdit5")->setPlainText(page);
    // SpeedButton5 opens the category tree; picking 团体 and confirming with SpeedButton8 sets
    // C_BuMenID1 to 6, which is later stored as I_LeibieID.
    f.click(f.detail, "SpeedButton5");
    auto *tree = f.d<QTreeWidget>("TreeView4");
    tree->setCurrentItem(f.node(tree, QStringLiteral("团体")));
    f.click(f.detail, "SpeedButton8");
    QCOMPARE(YDangAnGuanLi::C_BuMenID1, QStringLiteral("6"));

    // No to the question writes nothing.
    f.answers->answerNo();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("是否修改当前咨询档案")}));
    QCOMPARE(f.row(id).text(col::C_ZiXunShi), QStringLiteral("王老师"));

    // Fixing the clock makes the saved times predictable: T_ShiJian gets date and time,
    // T_XiuGaiShiJian only the date.
    velmo::Clock::setFixed(QDateTime(QDate(2017, 9, 2), QTime(8, 1, 2)));
    f.answers->clear();
    // clear also drops the earlier answerNo, so this time the question is answered Yes and the
    // write goes ahead.
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("是否修改当前咨询档案"), QStringLiteral("咨询档案修改成功")}));
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Information);
    const velmo::Row r = f.row(id);
    QCOMPARE(r.text(col::C_MingCheng), QStringLiteral("新标题"));
    QCOMPARE(r.text(col::C_ZiXunShi), QStringLiteral("周老师"));
    QCOMPARE(r.text(col::C_XingBie), QStringLiteral("男"));
    QCOMPARE(r.text(col::C_XueLi), QStringLiteral("硕士"));
    QCOMPARE(r.text(col::C_DianHua), QStringLiteral("139 0000 0000"));
    QCOMPARE(r.text(col::C_LieBie), QStringLiteral("团体"));
    QCOMPARE(r.text(col::I_LeibieID), QStringLiteral("6"));
    QCOMPARE(r.text(col::C_ZiXunJiLu1), page);
    // Page 3 was never shown in the editor, so the save leaves its stored text as it was.
    QCOMPARE(r.text(col::C_ZiXunJiLu3), QStringLiteral("第三页不动"));
    QCOMPARE(r.text(col::T_ShiJian), QStringLiteral("2017-09-02 08:01:02"));
    QCOMPARE(r.text(col::T_XiuGaiShiJian), QStringLiteral("2017-09-02"));
    // A count of 1 shows that the save updated the existing row instead of inserting a second one.
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.host->shown, f.detail); // the editor stays open in modify mode
    QVERIFY(f.detail->isModifying());
}

void TstRecordDetail::savedByTheNewEditorReadsBackUnchanged()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    // The filled new-record editor holds number 2017081801, which the detail editor opens after
    // the save.
    f.startOnNewRecord(Fixture::Filled::Yes);
    const QString narrative = QStringLiteral("  开头空格，\"引号\"与'单引号'\n\n  ");
    const QString page = lines(600, QStringLiteral(" 第%1行 "));
    const QString appendix = QStringLiteral("\n附录 ");
    f.n<QTextEdit>("RichEdit1")->setPlainText(narrative);
    f.n<QTextEdit>("RichEdit2")->setPlainText(page);
    f.n<QTextEdit>("RichEdit3")->setPlainText(appendix);
    f.click(f.ed, "SpeedButton9"); // leave with save: 600 lines pass at 18
    QCOMPARE(f.count(), 1);

    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // boxText must return exactly what was stored, leading blanks, quotes and trailing newlines
    // included, so the text passes through both editors unchanged.
    QCOMPARE(recordtools::boxText(f.d<QTextEdit>("RichEdit4")), narrative);
    QCOMPARE(recordtools::boxText(f.d<QTextEdit>("RichEdit5")), page);
    QCOMPARE(recordtools::boxText(f.d<QTextEdit>("RichEdit6")), appendix);
    // Saved unchanged by the detail editor (620 lines at 18), the row is the same.
    f.answers->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案修改成功"));
    const velmo::Row r = f.rowByNumber(QStringLiteral("2017081801"));
    QCOMPARE(r.text(col::C_JianYaoXuShu), narrative);
    QCOMPARE(r.text(col::C_ZiXunJiLu1), page);
    QCOMPARE(r.text(col::C_FuLu1), appendix);
    // The Enter-key check still reports the page (594 at 18).
    f.answers->clear();
    // BJianCe returns false and shows the overflow message even though the save above succeeded,
    // so the save and this check apply different limits.
    QVERIFY(!f.detail->BJianCe());
    QCOMPARE(f.answers->texts(), QStringList({recordtools::kOverflowMessage}));
}

void TstRecordDetail::numberIsStoredTrimmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Per these rows, blanks, tabs and line ends at either end are dropped, while inner blanks and
    // a trailing ideographic space U+3000 are kept.
    QTest::newRow("blanks round") << QStringLiteral("  2017081802 ") << QStringLiteral("2017081802");
    QTest::newRow("tab and line end") << QStringLiteral("\t2017081802\r\n") << QStringLiteral("2017081802");
    QTest::newRow("inner blank kept") << QStringLiteral(" 2017 081802") << QStringLiteral("2017 081802");
    QTest::newRow("ideographic space kept") << QStringLiteral("2017081802\u3000") << QStringLiteral("2017081802\u3000");
}

// The detail editor stores the number as the new-record editor does, and as
// the number check looks it up: trimmed of blanks.
void TstRecordDetail::numberIsStoredTrimmed()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.seedCategories();
    const qint64 id = f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QLineEdit>("Edit10")->setText(typed);
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("是否修改当前咨询档案"), QStringLiteral("咨询档案修改成功")}));
    // The same row id now holds the new number, and the count stays 1, so the number changes in
    // place.
    QCOMPARE(f.row(id).text(velmo::RecordTable::col::I_BianBho), stored);
    QCOMPARE(f.count(), 1);
}

void TstRecordDetail::dateChangeRenumbersAndSaveChecksTheNumber()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.store(QStringLiteral("2017081901"), QStringLiteral("2017-08-19"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // Setting the date rewrites Edit11 and proposes a number: one row is already dated 2017-08-19,
    // so the proposal is stamp 20170819 followed by sequence 02, and mystamp keeps the stamp.
    f.d<QDateEdit>("CalendarPicker3")->setDate(QDate(2017, 8, 19));
    QCOMPARE(f.d<QLineEdit>("Edit11")->text(), QStringLiteral("2017-08-19"));
    QCOMPARE(f.d<QLineEdit>("Edit10")->text(), QStringLiteral("2017081902"));
    QCOMPARE(YDangAnGuanLi::mystamp, QStringLiteral("20170819"));
    // Its own date again: its own row counts, so the number moves on.
    f.d<QDateEdit>("CalendarPicker3")->setDate(QDate(2017, 8, 18));
    QCOMPARE(f.d<QLineEdit>("Edit10")->text(), QStringLiteral("2017081802"));
    f.d<QDateEdit>("CalendarPicker3")->setDate(QDate(2017, 8, 19));
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案修改成功"));
    QCOMPARE(f.row(id).text(col::I_BianBho), QStringLiteral("2017081902"));
    QCOMPARE(f.row(id).text(col::D_RiQi), QStringLiteral("2017-08-19"));

    // Another record's number is refused, before the question.
    f.answers->clear();
    f.d<QLineEdit>("Edit10")->setText(QStringLiteral("2017081901"));
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    // The row keeps the number from the earlier successful save.
    QCOMPARE(f.row(id).text(col::I_BianBho), QStringLiteral("2017081902"));
}

void TstRecordDetail::twoDesksTakeTheSameNumber()
{
    // Desk A renumbers a record by its date; while A is asked, desk B stores
    // a new record with the very number A was proposed.
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // deskB is a second connection to the same database, used to write between A's number check
    // and A's write.
    auto deskB = f.db.connect();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.store(QStringLiteral("2017081901"), QStringLiteral("2017-08-19"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QDateEdit>("CalendarPicker3")->setDate(QDate(2017, 8, 19));
    const QString number = f.d<QLineEdit>("Edit10")->text();
    QCOMPARE(number, QStringLiteral("2017081902"));
    f.d<QLineEdit>("Edit14")->setText(QStringLiteral("改过的名字"));
    bool deskBStored = false;
    // whenShown runs the callback while A's confirmation is up, after A's pre-question check has
    // passed; the QVERIFY confirms the number is still free at that moment, and B then inserts it.
    f.answers->whenShown(QStringLiteral("是否修改当前咨询档案"), [&] {
        QVERIFY(!velmo::RecordTable::numberExists(*deskB, number));
        qint64 other = 0;
        deskBStored = velmo::RecordTable::insertNumbered(*deskB, {{col::I_BianBho, number}}, &other) ==
                      velmo::RecordTable::NumberedWrite::Stored;
    });
    f.click(f.detail, "SpeedButton4");
    QVERIFY(deskBStored);
    // A's write must notice the now-taken number on its own and refuse with a warning, neither
    // overwriting B's row nor duplicating the number.
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("是否修改当前咨询档案"), QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
    // Nothing of A's was stored; the number is held once; A's editor is unchanged.
    const velmo::Row r = f.row(id);
    QCOMPARE(r.text(col::I_BianBho), QStringLiteral("2017081801"));
    QCOMPARE(r.text(col::C_XingMing), QStringLiteral("李四"));
    // Only B's row holds the number.
    QCOMPARE(f.c().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE I_BianBho = ?").arg(velmo::tbl::Record), {number}), 1);
    // A's editor keeps its proposed number, its edits and its record id, so the user can pick
    // another number and save again.
    QCOMPARE(f.d<QLineEdit>("Edit10")->text(), number);
    QCOMPARE(f.d<QLineEdit>("Edit14")->text(), QStringLiteral("改过的名字"));
    QCOMPARE(YDangAnGuanLi::ID, QString::number(id));
    QCOMPARE(f.host->shown, f.detail);
    QCOMPARE(f.detail->tabText(0), QStringLiteral("修改档案"));

    // Leaving with Yes is refused the same way and keeps the editor open.
    f.answers->clear();
    f.click(f.detail, "SpeedButton3");
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("退出前是否保存当前咨询档案"), QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.host->shown, f.detail);
}

void TstRecordDetail::saveOfAGoneRow()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // With the row removed behind the open editor, the save finds nothing: it shows the
    // missing-row message without the confirmation question, and the editor stays open.
    velmo::RecordTable::remove(f.c(), id);
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前咨询档案不存在或已删除")}));
    f.answers->clear();
    f.click(f.detail, "SpeedButton3"); // leave, Yes
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("退出前是否保存当前咨询档案"), QStringLiteral("当前咨询档案不存在或已删除")}));
    QCOMPARE(f.host->shown, f.detail);
    // A count of 0 shows that neither the save nor the leave inserted the deleted row again.
    QCOMPARE(f.count(), 0);
}

void TstRecordDetail::leavingInModifyMode()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QLineEdit>("Edit13")->setText(QStringLiteral("不保存"));
    // No at the leave question discards the edit, hides the editor and refreshes the list once.
    f.answers->answerNo();
    f.click(f.detail, "SpeedButton3");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("退出前是否保存当前咨询档案")}));
    QVERIFY(f.host->shown == nullptr);
    QCOMPARE(f.host->refreshes, 1);
    QVERIFY(!f.detail->isModifying()); // hidden: navigation is no longer guarded
    QCOMPARE(f.row(id).text(col::C_ZiXunShi), QStringLiteral("王老师"));

    // Yes writes without asking "是否修改当前咨询档案", then returns to the list.
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QLineEdit>("Edit13")->setText(QStringLiteral("保存了"));
    f.answers->clear();
    f.click(f.detail, "SpeedButton3");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("退出前是否保存当前咨询档案"), QStringLiteral("咨询档案修改成功")}));
    QCOMPARE(f.row(id).text(col::C_ZiXunShi), QStringLiteral("保存了"));
    QVERIFY(f.host->shown == nullptr);
    // refreshes counts across the whole fixture, so the second leave brings it to 2.
    QCOMPARE(f.host->refreshes, 2);
}

void TstRecordDetail::failedWriteKeepsRowAndFields()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id = f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    f.d<QLineEdit>("Edit13")->setText(QStringLiteral("新的"));
    f.d<QTextEdit>("RichEdit5")->setPlainText(QStringLiteral("新的页"));
    // After breakWrites, the save, the leave answered Yes and the switch to page 2 each report the
    // write failure, three messages in all.
    f.breakWrites();
    f.click(f.detail, "SpeedButton4");
    f.click(f.detail, "SpeedButton3");
    f.click(f.detail, "SpeedButton34");
    QCOMPARE(f.answers->texts().count(QStringLiteral("修改咨询档案失败")), 3);
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
    const velmo::Row r = f.row(id);
    QCOMPARE(r.text(col::C_ZiXunShi), QStringLiteral("王老师"));
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("第一页"));
    // T_XiuGaiShiJian staying null shows that no part of any failed write reached the row.
    QVERIFY(r.isNull(col::T_XiuGaiShiJian));
    QCOMPARE(f.d<QLineEdit>("Edit13")->text(), QStringLiteral("新的"));
    QCOMPARE(f.d<QTextEdit>("RichEdit5")->toPlainText(), QStringLiteral("新的页"));
    // The failed switch leaves page 1 shown, and the failed leave keeps the editor open with the
    // same record id.
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 1 页"));
    QCOMPARE(f.host->shown, f.detail);
    QCOMPARE(YDangAnGuanLi::ID, QString::number(id));
}

void TstRecordDetail::validationInOrder()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // Focus only reaches a widget in the active window, and the QTRY_VERIFY focus checks below
    // depend on that.
    QApplication::setActiveWindow(&f.host->win);
    f.d<QLineEdit>("Edit10")->clear();
    f.d<QLineEdit>("Edit9")->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("请输入编号")); // number before title here
    f.d<QLineEdit>("Edit10")->setText(QStringLiteral("2017081801"));
    f.click(f.detail, "SpeedButton4");
    // Each refusal names the first empty required field, checked in the order number, title,
    // category in Edit12, then Edit13.
    QCOMPARE(f.answers->last(), QStringLiteral("请输入标题名称"));
    QTRY_VERIFY(f.d<QLineEdit>("Edit9")->hasFocus());
    f.d<QLineEdit>("Edit9")->setText(QStringLiteral("标题"));
    f.d<QLineEdit>("Edit12")->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("请选择种类"));
    // An empty category opens Panel14 to choose one, where the other refusals move focus to the
    // empty field.
    QVERIFY(!f.d<QWidget>("Panel14")->isHidden());
    f.d<QLineEdit>("Edit12")->setText(QStringLiteral("家庭"));
    f.d<QLineEdit>("Edit13")->clear();
    f.click(f.detail, "SpeedButton4");
    QCOMPARE(f.answers->last(), QStringLiteral("请输入咨询师"));
    QTRY_VERIFY(f.d<QLineEdit>("Edit13")->hasFocus());
    // Exactly four messages: each refused save showed one message and never reached the
    // confirmation question.
    QCOMPARE(f.answers->calls().size(), 4);
}

// QTEST_MAIN creates the application object that the widgets need and runs the private slots in
// declaration order.
QTEST_MAIN(TstRecordDetail)
#include "tst_recorddetail.moc"
