// The new-record editor through its controls: opening and proposals, the
// category picker, keyboard flow, validation, saving, leaving and the draft.
#include "EditorFixture.h"
#include "shared/MessageWindows.h"

#include <QMessageBox>

using namespace edtest;
using velmo::MsgAnswer;

class TstNewRecordEditor : public QObject
{
    Q_OBJECT
  private slots:
    // A slot whose name ends in _data supplies the rows that QTest runs the slot of the same name
    // with, once per row, and QFETCH reads each column back.
    void openingProposesTitleAndNumber();
    void dateChangeReplacesTypedNumber();
    void categoryPicker();
    void enterMovesTheFocusOn();
    void validationInOrder_data();
    void validationInOrder();
    void firstSaveInsertsSecondUpdates();
    void recordReadsBackCharacterForCharacter();
    void takenNumberRefused();
    void twoDesksSaveTheSameNumber();
    void failedWriteKeepsRowFieldsAndLink();
    void leaving();
    void draftKeptOrDiscarded();
    void cancelKeepsTheWork_data();
    void cancelKeepsTheWork();
    void saveQuestionOnScreen_data();
    void saveQuestionOnScreen();
    void enterInRecordChecksCapacityFirst();
};

// On an empty table, the editor proposes title sequence 000001, number 2017081801 (the date stamp
// 20170818 plus a two-digit counter) and page 1, and it becomes the page the host shows.
void TstNewRecordEditor::openingProposesTitleAndNumber()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    QCOMPARE(f.host->shown, f.ed);
    QCOMPARE(f.ed->tabText(0), QStringLiteral("新建档案"));
    QCOMPARE(f.n<QLineEdit>("Edit4")->text(), QStringLiteral("咨询记录：000001"));
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017081801"));
    QCOMPARE(f.n<QLineEdit>("Edit6")->text(), QStringLiteral("2017-08-18"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QCOMPARE(YDangAnGuanLi::mystamp, QStringLiteral("20170818"));

    // The next proposal follows the day's largest number and the largest ID. With …02, …03 and ID
    // 41 stored, the number becomes 2017081804 and the title 咨询记录：000042.
    f.store(QStringLiteral("2017081802"));
    f.store(QStringLiteral("2017081803"));
    f.c().exec(
        QStringLiteral("INSERT INTO %1 (ID, I_BianBho, D_RiQi) VALUES (41, '2017081801', '2017-08-18')").arg(velmo::tbl::Record));
    // Whatever was typed, and whatever page was shown, the toolbar starts afresh.
    f.n<QLabel>("Label36")->setText(QStringLiteral("3"));
    f.n<QLineEdit>("Edit8")->setText(QStringLiteral("旧的"));
    f.n<QTextEdit>("RichEdit1")->setPlainText(QStringLiteral("旧的叙述"));
    // The link is set to row 41 so the test can show that starting a new record drops it, leaving
    // ID empty.
    YDangAnGuanLi::RecordLink::linkTo(41);
    f.newRecord();
    QCOMPARE(f.n<QLineEdit>("Edit4")->text(), QStringLiteral("咨询记录：000042"));
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017081804"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QVERIFY(f.n<QLineEdit>("Edit8")->text().isEmpty());
    QVERIFY(f.n<QTextEdit>("RichEdit1")->toPlainText().isEmpty());
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
    // The reset asks no question about the typed work it throws away.
    QVERIFY(f.answers->calls().isEmpty());
}

// Changing the date picker rewrites the date field and the proposed number, even over a number
// typed by hand. With …01 and …02 stored on 2017-08-20, picking that day gives 2017082003 and
// stamp 20170820.
void TstNewRecordEditor::dateChangeReplacesTypedNumber()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017082001"), QStringLiteral("2017-08-20"));
    f.store(QStringLiteral("2017082002"), QStringLiteral("2017-08-20"));
    f.newRecord();
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("自己输入"));
    f.n<QDateEdit>("CalendarPicker2")->setDate(QDate(2017, 8, 20));
    QCOMPARE(f.n<QLineEdit>("Edit6")->text(), QStringLiteral("2017-08-20"));
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017082003"));
    QCOMPARE(YDangAnGuanLi::mystamp, QStringLiteral("20170820"));
}

// Controls by name: SpeedButton2 opens the picker panel, SpeedButton6 is "选择" and SpeedButton7 is
// "关闭". Edit7 shows the chosen caption, and C_BuMenID holds that category's id as text.
void TstNewRecordEditor::categoryPicker()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.seedCategories();
    f.newRecord();
    auto *picker = f.n<QWidget>("Panel5");
    auto *tree = f.n<QTreeWidget>("TreeView3");
    QVERIFY(picker->isHidden());
    f.click(f.ed, "SpeedButton2");
    QVERIFY(!picker->isHidden());
    // Rows in id order under their parents; a row whose parent comes later is missing.
    QCOMPARE(tree->topLevelItemCount(), 3);
    QVERIFY(f.node(tree, QStringLiteral("孤儿")) == nullptr);
    QCOMPARE(f.node(tree, QStringLiteral("学业"))->parent()->text(0), QStringLiteral("个体咨询"));

    // "选择" with nothing selected does nothing.
    tree->clearSelection();
    f.click(f.ed, "SpeedButton6");
    QVERIFY(!picker->isHidden());
    QVERIFY(f.n<QLineEdit>("Edit7")->text().isEmpty());

    // The second "学业" is picked, but the first row with that caption wins.
    tree->setCurrentItem(f.node(tree, QStringLiteral("学业"), 1));
    f.click(f.ed, "SpeedButton6");
    QVERIFY(picker->isHidden());
    QCOMPARE(f.n<QLineEdit>("Edit7")->text(), QStringLiteral("学业"));
    QCOMPARE(YDangAnGuanLi::C_BuMenID, QStringLiteral("2"));

    // A double click takes a category as well; "关闭" only hides.
    f.click(f.ed, "SpeedButton2");
    QTreeWidgetItem *family = f.node(tree, QStringLiteral("家庭"));
    tree->setCurrentItem(family);
    // The signal is emitted directly so the double-click handler runs without synthesising mouse
    // events.
    emit tree->itemDoubleClicked(family, 0);
    QCOMPARE(f.n<QLineEdit>("Edit7")->text(), QStringLiteral("家庭"));
    QCOMPARE(YDangAnGuanLi::C_BuMenID, QStringLiteral("3"));
    f.click(f.ed, "SpeedButton2");
    // A selection followed by "关闭" leaves Edit7 and the category unchanged.
    tree->setCurrentItem(f.node(tree, QStringLiteral("团体")));
    f.click(f.ed, "SpeedButton7");
    QVERIFY(picker->isHidden());
    QCOMPARE(f.n<QLineEdit>("Edit7")->text(), QStringLiteral("家庭"));
}

void TstNewRecordEditor::enterMovesTheFocusOn()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    // A widget only reports hasFocus while its window is active, so the host window is activated
    // before focus is checked.
    QApplication::setActiveWindow(&f.host->win);
    const char *chain[] = {"Edit8", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6", "ComboBox7", "ComboBox8", "RichEdit1"};
    QWidget *first = f.n<QWidget>(chain[0]);
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    // Seven Return presses walk the eight controls in the chain. QTRY_VERIFY2 polls because the
    // focus change may arrive through the event queue, and it names the control that failed to
    // take focus.
    for (int i = 0; i + 1 < 8; ++i) {
        QWidget *from = f.n<QWidget>(chain[i]);
        QTest::keyClick(from, Qt::Key_Return);
        QTRY_VERIFY2(f.n<QWidget>(chain[i + 1])->hasFocus(), chain[i + 1]);
    }
    // The key itself is not typed into the narrative, and no item was added to a list.
    QVERIFY(f.n<QTextEdit>("RichEdit1")->toPlainText().isEmpty());
    // An editable QComboBox normally inserts its text as an item on Return, so an unchanged count
    // of 2 shows the key was taken for focus movement instead.
    QCOMPARE(f.n<QComboBox>("ComboBox4")->count(), 2);
}

void TstNewRecordEditor::validationInOrder_data()
{
    // The columns are the fields to clear (names separated by spaces), the warning expected and
    // the control that should then hold focus. An empty category sends focus to the tree, not to
    // Edit7.
    QTest::addColumn<QString>("clear");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("title") << "Edit4"
                           << "请输入标题名称"
                           << "Edit4";
    QTest::newRow("number") << "Edit5"
                            << "请输入编号"
                            << "Edit5";
    QTest::newRow("category") << "Edit7"
                              << "请选择种类"
                              << "TreeView3";
    QTest::newRow("counsellor") << "Edit8"
                                << "请输入咨询师"
                                << "Edit8";
    // With both title and counsellor empty, only the title's warning is the last one shown, so the
    // checks run in a fixed order and stop at the first failure.
    QTest::newRow("title and counsellor: title first") << "Edit4 Edit8"
                                                       << "请输入标题名称"
                                                       << "Edit4";
}

void TstNewRecordEditor::validationInOrder()
{
    QFETCH(QString, clear);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    QApplication::setActiveWindow(&f.host->win);
    f.fillNew();
    for (const QString &name : clear.split(QLatin1Char(' ')))
        f.n<QLineEdit>(name.toLatin1().constData())->clear();
    // Leave (SpeedButton9), add page (SpeedButton32) and next page (SpeedButton29) validate just
    // as save (SpeedButton13) does. Each must end on the same warning, with the warning icon and
    // the same focus.
    for (const char *button : {"SpeedButton13", "SpeedButton9", "SpeedButton32", "SpeedButton29"}) {
        f.answers->clear();
        f.click(f.ed, button); // the questions are answered Yes
        QVERIFY2(f.answers->texts().contains(message), button);
        QCOMPARE(f.answers->calls().last().text, message);
        QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
        QTRY_VERIFY2(f.n<QWidget>(focus.toLatin1().constData())->hasFocus(), button);
    }
    // A field of blanks is not empty.
    f.n<QLineEdit>("Edit4")->setText(QStringLiteral("咨询记录：000001"));
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081801"));
    f.pickCategory(QStringLiteral("家庭"));
    f.n<QLineEdit>("Edit8")->setText(QStringLiteral("  "));
    // No row exists yet, which also shows that none of the refused clicks above stored anything.
    QCOMPARE(f.count(), 0);
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案保存成功"));
    // Blanks pass the emptiness check but are trimmed on save, so the counsellor column reads back
    // empty.
    QCOMPARE(f.rowByNumber(QStringLiteral("2017081801")).text(col::C_ZiXunShi), QString());
}

void TstNewRecordEditor::firstSaveInsertsSecondUpdates()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    // The filled fixture gives number 2017081801, category 家庭 with id 3, counsellor 李老师 and
    // "第一页的记录" on page 1.
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.click(f.ed, "SpeedButton13");
    // A first save asks the insert question with a question icon, then confirms with an
    // information icon.
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("是否保存当前咨询档案"), QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.answers->calls().at(0).icon, velmo::MsgIcon::Question);
    QCOMPARE(f.answers->calls().at(1).icon, velmo::MsgIcon::Information);
    QCOMPARE(f.count(), 1);
    bool found = false;
    const velmo::Row stored = f.rowByNumber(QStringLiteral("2017081801"), &found);
    QVERIFY(found);
    // After the insert, the editor's ID link holds the new row's id, and that link is what turns
    // later saves into updates.
    QCOMPARE(YDangAnGuanLi::ID, stored.text(col::ID));
    QCOMPARE(stored.text(col::C_MingCheng), QStringLiteral("咨询记录：000001"));
    QCOMPARE(stored.text(col::C_LieBie), QStringLiteral("家庭"));
    QCOMPARE(stored.text(col::I_LeibieID), QStringLiteral("3"));
    QCOMPARE(stored.text(col::D_RiQi), QStringLiteral("2017-08-18"));
    QCOMPARE(stored.text(col::T_ShiJian), QStringLiteral("2017-08-18 10:30:05"));
    QCOMPARE(stored.text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    // Only page 1 has text, so the second page column stays NULL, not an empty string.
    QVERIFY(stored.isNull(col::C_ZiXunJiLu2));
    QCOMPARE(f.host->refreshes, 0); // the editor stays open, the list waits

    // The second save edits that row: no question, its own number is free.
    f.answers->clear();
    // The clock is moved to 11:00:00 so the rewritten T_ShiJian shows that the update stamps a
    // fresh save time.
    velmo::Clock::setFixed(QDateTime(QDate(2017, 8, 18), QTime(11, 0, 0)));
    f.n<QLineEdit>("Edit8")->setText(QStringLiteral("赵老师"));
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.count(), 1);
    // The row is read back by the id of the first save, so the update hit the same row; the count
    // is still 1.
    const velmo::Row again = f.row(stored.integer(col::ID));
    QCOMPARE(again.text(col::C_ZiXunShi), QStringLiteral("赵老师"));
    QCOMPARE(again.text(col::T_ShiJian), QStringLiteral("2017-08-18 11:00:00"));

    // Answering No to the insert question writes nothing.
    f.newRecord(Fixture::Filled::Yes);
    f.answers->clear();
    // A scripted No to the insert question leaves the table at one row and the new record
    // unlinked.
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("是否保存当前咨询档案")}));
    QCOMPARE(f.count(), 1);
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
}

void TstNewRecordEditor::recordReadsBackCharacterForCharacter()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    // Leading and trailing blanks, both kinds of quote, an apostrophe, empty lines and a tab must
    // all survive the round trip unchanged in the boxes.
    const QString narrative = QStringLiteral("  来访者说：\"我睡不好\"，O'Brien 的 'quote'\n\n第三行\t制表  ");
    const QString appendix = QStringLiteral("\n 附录开头是空行，结尾有空格 \n ");
    const QString page = lines(600, QStringLiteral("  第%1行：心情 \"平稳\" "));
    f.n<QTextEdit>("RichEdit1")->setPlainText(narrative);
    f.n<QTextEdit>("RichEdit2")->setPlainText(page);
    f.n<QTextEdit>("RichEdit3")->setPlainText(appendix);
    // Single-line fields are trimmed on save but keep inner blanks: "  张 三  " is stored as "张 三"
    // and " 28" as "28".
    f.n<QComboBox>("ComboBox3")->setEditText(QStringLiteral("  张 三  "));
    f.n<QComboBox>("ComboBox4")->setEditText(QStringLiteral("女"));
    f.n<QComboBox>("ComboBox5")->setEditText(QStringLiteral(" 28"));
    // Index 5 of the education list 学前 小学 初中 高中 专科 本科 … is 本科.
    f.n<QComboBox>("ComboBox6")->setCurrentIndex(5);
    f.n<QComboBox>("ComboBox7")->setEditText(QStringLiteral("工程师"));
    f.n<QComboBox>("ComboBox8")->setEditText(QStringLiteral("010-1234'5678"));
    f.n<QLineEdit>("Edit4")->setText(QStringLiteral("  咨询记录：000001 "));

    // 600 lines at size 18 are refused by the save...
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({recordtools::kOverflowMessage}));
    QCOMPARE(f.count(), 0);
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->textCursor().selectedText().left(7), QStringLiteral("  第595行"));
    // ...and accepted when leaving with save.
    f.answers->clear();
    // Leaving with Yes asks to leave, asks the insert question, then reports success. This path
    // stores the over-long page, refreshes the list once and hides the editor.
    f.click(f.ed, "SpeedButton9");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("退出前是否保存当前咨询档案"),
                                              QStringLiteral("是否保存当前咨询档案"), QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.host->refreshes, 1);
    QVERIFY(f.host->shown == nullptr);

    const velmo::Row r = f.rowByNumber(QStringLiteral("2017081801"));
    QCOMPARE(r.text(col::C_JianYaoXuShu), narrative);
    QCOMPARE(r.text(col::C_ZiXunJiLu1), page);
    QCOMPARE(r.text(col::C_FuLu1), appendix);
    QCOMPARE(r.text(col::C_MingCheng), QStringLiteral("咨询记录：000001"));
    QCOMPARE(r.text(col::C_XingMing), QStringLiteral("张 三"));
    QCOMPARE(r.text(col::C_XingBie), QStringLiteral("女"));
    QCOMPARE(r.text(col::I_NianLing), QStringLiteral("28"));
    QCOMPARE(r.text(col::C_XueLi), QStringLiteral("本科"));
    QCOMPARE(r.text(col::C_ZhiYe), QStringLiteral("工程师"));
    QCOMPARE(r.text(col::C_DianHua), QStringLiteral("010-1234'5678"));
}

void TstNewRecordEditor::takenNumberRefused()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    f.newRecord();
    QApplication::setActiveWindow(&f.host->win);
    // With …01 stored, the proposal is …02. The test then types the taken …01 on purpose.
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017081802"));
    f.fillNew();
    // Blanks around the number do not hide the clash, so the number is compared after trimming.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral(" 2017081801 "));
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
    // The refused save shows a warning, puts focus back on the number, writes nothing and leaves
    // the record unlinked.
    QTRY_VERIFY(f.n<QLineEdit>("Edit5")->hasFocus());
    QCOMPARE(f.count(), 1);
    QVERIFY(YDangAnGuanLi::ID.isEmpty());

    // A saved record whose number is changed to another record's is refused too.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081802"));
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.count(), 2);
    f.answers->clear();
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081801"));
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.rowByNumber(QStringLiteral("2017081802")).text(col::I_BianBho), QStringLiteral("2017081802"));
}

void TstNewRecordEditor::failedWriteKeepsRowFieldsAndLink()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    // breakWrites makes the fixture's database writes fail. The failed insert must keep every
    // typed field and leave the link empty.
    f.breakWrites();
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案保存失败"));
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
    QCOMPARE(f.count(), 0);
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第一页的记录"));
    QCOMPARE(f.n<QLineEdit>("Edit8")->text(), QStringLiteral("李老师"));

    // Stored once, then a change that cannot be written: the row keeps its
    // values, the editor its text and its link.
    f.mendWrites();
    f.click(f.ed, "SpeedButton13");
    const QString link = YDangAnGuanLi::ID;
    QVERIFY(!link.isEmpty());
    f.breakWrites();
    f.answers->clear();
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("改过的记录"));
    f.n<QLineEdit>("Edit8")->setText(QStringLiteral("新老师"));
    // Save, leave, next page and add page each try to save and each report failure, four in all.
    // None may report success, turn the page or close the editor.
    for (const char *button : {"SpeedButton13", "SpeedButton9", "SpeedButton29", "SpeedButton32"})
        f.click(f.ed, button);
    QCOMPARE(f.answers->texts().count(QStringLiteral("咨询档案保存失败")), 4);
    QVERIFY(!f.answers->texts().contains(QStringLiteral("咨询档案保存成功")));
    // The stored row keeps its first-save values, while the editor keeps the newer text. The two
    // now differ until a write succeeds.
    const velmo::Row r = f.row(link.toLongLong());
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    QCOMPARE(r.text(col::C_ZiXunShi), QStringLiteral("李老师"));
    QCOMPARE(YDangAnGuanLi::ID, link);
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("改过的记录"));
    QCOMPARE(f.n<QLineEdit>("Edit8")->text(), QStringLiteral("新老师"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QCOMPARE(f.host->shown, f.ed);
    QCOMPARE(f.count(), 1);
}

void TstNewRecordEditor::leaving()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.click(f.ed, "SpeedButton2"); // picker open
    // GongNeng holds the draft marker. Leaving with No must clear it, store nothing, hide the open
    // picker and the editor, and refresh the list once.
    YDangAnGuanLi::GongNeng = QStringLiteral("新建咨询档案草稿");
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton9");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("退出前是否保存当前咨询档案")}));
    QCOMPARE(f.answers->calls().first().icon, velmo::MsgIcon::Question);
    QCOMPARE(f.count(), 0);
    QVERIFY(f.host->shown == nullptr);
    QCOMPARE(f.host->refreshes, 1);
    QVERIFY(YDangAnGuanLi::GongNeng.isEmpty());
    QVERIFY(f.n<QWidget>("Panel5")->isHidden());

    // Leaving with Yes but a taken number keeps the editor open.
    f.store(QStringLiteral("2017081888"));
    f.newRecord(Fixture::Filled::Yes);
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081888"));
    f.answers->clear();
    f.click(f.ed, "SpeedButton9");
    QCOMPARE(f.answers->last(), QStringLiteral("当前编号已被占用，请从新输入其它编号"));
    QCOMPARE(f.host->shown, f.ed);
    // And with No to the insert question as well.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081801"));
    f.answers->clear();
    // The answers are used in order: Yes to the leaving question, then No to the insert question.
    // The editor stays, and only the row stored for …88 exists.
    f.answers->answerYes();
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton9");
    QCOMPARE(f.answers->last(), QStringLiteral("是否保存当前咨询档案"));
    QCOMPARE(f.host->shown, f.ed);
    QCOMPARE(f.count(), 1);
}

void TstNewRecordEditor::draftKeptOrDiscarded()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.n<QTextEdit>("RichEdit1")->setPlainText(QStringLiteral("草稿叙述"));
    // Saved once, then kept as a draft while the user looks elsewhere.
    f.click(f.ed, "SpeedButton13");
    QVERIFY(!YDangAnGuanLi::ID.isEmpty());
    f.host->showList(false);
    YDangAnGuanLi::GongNeng = QStringLiteral("新建咨询档案草稿");
    YDangAnGuanLi::RecordLink::linkTo(999); // the detail editor looked at another record
    f.n<QLabel>("Label36")->setText(QStringLiteral("3"));
    // Reopening a marked draft keeps its page (3), text and fields, but drops whatever ID link is
    // current, even one set elsewhere, and re-applies paragraph spacing.
    f.ed->openFromNavigation();
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("3")); // the draft's own page
    QCOMPARE(f.host->shown, f.ed);
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
    QCOMPARE(f.n<QTextEdit>("RichEdit1")->toPlainText(), QStringLiteral("草稿叙述"));
    QCOMPARE(f.n<QLineEdit>("Edit8")->text(), QStringLiteral("李老师"));
    QCOMPARE(recordtools::blockRule(f.n<QTextEdit>("RichEdit1"), 0), 1); // spacing re-applied
    // Unstored now: saving it again finds its own number taken.
    f.answers->clear();
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前编号已被占用，请从新输入其它编号")}));

    // Declined draft: the editor comes back initialised.
    f.host->showList(false);
    YDangAnGuanLi::GongNeng.clear();
    // With the marker cleared, reopening starts fresh: empty fields, page 1 and proposals …02 and
    // 000002, because one row is now stored.
    f.ed->openFromNavigation();
    QVERIFY(f.n<QTextEdit>("RichEdit1")->toPlainText().isEmpty());
    QVERIFY(f.n<QLineEdit>("Edit8")->text().isEmpty());
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017081802"));
    QCOMPARE(f.n<QLineEdit>("Edit4")->text(), QStringLiteral("咨询记录：000002"));
}

// Every question that lets unsaved work go has a third answer, "取消": a
// user who presses Escape (or closes the box) stays where the work is, with
// all of it, and nothing is written.
void TstNewRecordEditor::cancelKeepsTheWork_data()
{
    // The button column holds an object name. The detail editor leaves by SpeedButton3 and has its
    // own record box (RichEdit4) and page label (Label38).
    QTest::addColumn<QString>("editor"); // "new": a new record; "stored": saved once; "modify": the detail editor
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("question");
    QTest::newRow("new record: 退出") << "new" << QByteArray("SpeedButton9") << QStringLiteral("退出前是否保存当前咨询档案");
    QTest::newRow("saved record: 退出") << "stored" << QByteArray("SpeedButton9") << QStringLiteral("退出前是否保存当前咨询档案");
    QTest::newRow("saved record: 下一页") << "stored" << QByteArray("SpeedButton29")
                                          << QStringLiteral("翻页前，是否保存当前咨询档案");
    QTest::newRow("saved record: 新增页") << "stored" << QByteArray("SpeedButton32")
                                          << QStringLiteral("新增页需要保存当前咨询档案，是否保存");
    QTest::newRow("modified record: 退出") << "modify" << QByteArray("SpeedButton3")
                                           << QStringLiteral("退出前是否保存当前咨询档案");
}

void TstNewRecordEditor::cancelKeepsTheWork()
{
    QFETCH(QString, editor);
    QFETCH(QByteArray, button);
    QFETCH(QString, question);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const QString typed = QStringLiteral("还没有保存的一段记录");
    QWidget *page = nullptr;
    QTextEdit *record = nullptr;
    if (editor == QLatin1String("modify")) {
        f.store(QStringLiteral("2017081801"));
        // The detail editor opens the stored …01 record through ToolButton3Click, and the host
        // must then show it.
        f.detail->ToolButton3Click(QStringLiteral("2017081801"));
        page = f.detail;
        record = f.d<QTextEdit>("RichEdit4");
    } else {
        f.newRecord(Fixture::Filled::Yes);
        if (editor == QLatin1String("stored"))
            f.click(f.ed, "SpeedButton13");
        page = f.ed;
        record = f.n<QTextEdit>("RichEdit2");
    }
    QCOMPARE(f.host->shown, page);
    record->setPlainText(typed);
    // What is stored before the question: the record's count and its first page.
    const auto stored = [&] {
        bool found = false;
        const velmo::Row r = f.rowByNumber(QStringLiteral("2017081801"), &found);
        return QStringList{QString::number(f.count()), found ? r.text(col::C_ZiXunJiLu1) : QString()};
    };
    const QStringList before = stored();
    const QString pageBefore = f.get<QLabel>(page, editor == QLatin1String("modify") ? "Label38" : "Label36")->text();

    f.answers->clear();
    f.answers->answerCancel();
    f.click(page, button.constData());

    QCOMPARE(f.answers->texts(), QStringList{question});
    // Exactly one question is asked, and it offers Cancel. The page, the typed text and the page
    // label must all be as before.
    QVERIFY(f.answers->calls().first().cancel);
    QCOMPARE(f.host->shown, page);
    QCOMPARE(record->toPlainText(), typed);
    QCOMPARE(f.get<QLabel>(page, editor == QLatin1String("modify") ? "Label38" : "Label36")->text(), pageBefore);
    QCOMPARE(stored(), before);
}

// The question on screen: Escape and the box's own close button answer
// "取消"; "否" still lets the work go.
void TstNewRecordEditor::saveQuestionOnScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Escape") << "escape" << true;
    QTest::newRow("close button") << "close" << true;
    QTest::newRow("取消") << "取消" << true;
    QTest::newRow("否") << "否" << false;
}

void TstNewRecordEditor::saveQuestionOnScreen()
{
    QFETCH(QString, how);
    QFETCH(bool, stays);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // Resetting the scripted answerer and installing the message windows makes real QMessageBox
    // dialogs appear.
    f.answers.reset(); // the real boxes
    velmo::installMessageWindows();
    f.newRecord(Fixture::Filled::Yes);
    QStringList buttons;
    QString text;
    // The click does not return until the box is answered. A timer firing inside the box's event
    // loop finds it as the active modal widget, records its text and buttons, then answers it one
    // of four ways.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The timer is stopped first so the box is handled once, even if the poll fires again
        // before it closes.
        poll.stop();
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            for (QAbstractButton *b : box->buttons())
                if (b->text() == how)
                    b->click();
    });
    poll.start();
    f.click(f.ed, "SpeedButton9");
    // On-screen boxes are switched off again so later code in the run does not block on a dialog.
    velmo::Msg::setDisplay({}); // no screen boxes for the next tests
    QCOMPARE(text, QStringLiteral("退出前是否保存当前咨询档案"));
    // The buttons are sorted so their order on screen does not matter.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("否"), QStringLiteral("是")}));
    // Escape, the close button and 取消 keep the editor and its page text. 否 leaves it. No path
    // stores a row.
    QCOMPARE(f.host->shown == f.ed, stays);
    if (stays)
        QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第一页的记录"));
    QCOMPARE(f.count(), 0);
}

void TstNewRecordEditor::enterInRecordChecksCapacityFirst()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    auto *rec = f.n<QTextEdit>("RichEdit2");
    // 594 lines fill page 1 exactly at the starting setting, so Return at the end still inserts a
    // line break and asks nothing.
    rec->setPlainText(lines(594));
    rec->moveCursor(QTextCursor::End);
    QTest::keyClick(rec, Qt::Key_Return);
    QVERIFY(f.answers->calls().isEmpty());
    QCOMPARE(rec->toPlainText(), lines(594) + QLatin1Char('\n'));

    // With 595 lines, Return is checked against capacity before it is typed: the overflow message
    // appears, the text is unchanged and the 595th line is selected.
    rec->setPlainText(lines(595));
    rec->moveCursor(QTextCursor::End);
    QTest::keyClick(rec, Qt::Key_Return);
    QCOMPARE(f.answers->texts(), QStringList({recordtools::kOverflowMessage}));
    // The selected overflow is not replaced by the key's line break.
    QCOMPARE(rec->toPlainText(), lines(595));
    QCOMPARE(rec->textCursor().selectedText(), QStringLiteral("第595行"));
}

void TstNewRecordEditor::twoDesksSaveTheSameNumber()
{
    // Both desks opened "新建档案" on the same day and got the same proposal.
    // Desk B saves it while desk A is being asked; both had found it free.
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // deskB is a second database connection, standing for another workstation that shares the
    // table.
    auto deskB = f.db.connect();
    f.newRecord();
    QApplication::setActiveWindow(&f.host->win);
    f.fillNew();
    const QString number = f.n<QLineEdit>("Edit5")->text();
    QCOMPARE(number, QStringLiteral("2017081801"));
    // Before the click, both desks see 2017081801 as free.
    QVERIFY(!velmo::RecordTable::numberExists(*deskB, number));
    bool deskBStored = false;
    // The hook runs while the insert question is showing, so desk B's numbered insert lands
    // between desk A's check and desk A's write.
    f.answers->whenShown(QStringLiteral("是否保存当前咨询档案"), [&] {
        qint64 id = 0;
        deskBStored = velmo::RecordTable::insertNumbered(
                          *deskB, {{col::I_BianBho, number}, {col::C_XingMing, QStringLiteral("乙桌的来访者")}}, &id) ==
                      velmo::RecordTable::NumberedWrite::Stored;
    });
    // Desk A's insert must then report the number as taken, with a warning, and must not overwrite
    // or duplicate desk B's row.
    f.click(f.ed, "SpeedButton13");
    QVERIFY(deskBStored);
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("是否保存当前咨询档案"), QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.answers->calls().last().icon, velmo::MsgIcon::Warning);
    // One row, desk B's; desk A's editor is as it was.
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.rowByNumber(number).text(col::C_XingMing), QStringLiteral("乙桌的来访者"));
    QVERIFY(YDangAnGuanLi::ID.isEmpty());
    // Desk A's editor keeps its number, fields, text and page, stays unlinked, and gets focus on
    // the number for a new entry.
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), number);
    QCOMPARE(f.n<QComboBox>("ComboBox3")->currentText(), QStringLiteral("张三"));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第一页的记录"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QTRY_VERIFY(f.n<QLineEdit>("Edit5")->hasFocus());

    // A number of its own then saves as usual.
    f.answers->clear();
    // With a number of its own, desk A inserts normally, giving two rows and a link.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081802"));
    f.click(f.ed, "SpeedButton13");
    QCOMPARE(f.answers->last(), QStringLiteral("咨询档案保存成功"));
    QCOMPARE(f.count(), 2);
    QVERIFY(!YDangAnGuanLi::ID.isEmpty());
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstNewRecordEditor)
#include "tst_newrecordeditor.moc"
