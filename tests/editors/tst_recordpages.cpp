// The four pages of a record: switching in both editors, adding a page in
// the new-record editor, and what each write stores.
#include "EditorFixture.h"

using namespace edtest;

// In the new-record editor SpeedButton28 to SpeedButton31 show pages 1 to 4 and SpeedButton32 adds
// a page; Label36 shows the page number and RichEdit2 holds whichever page is shown.
class TstRecordPages : public QObject
{
    Q_OBJECT
  private slots:
    void switchWithNoDropsEditsAndLoadsStoredPage();
    void switchWithYesInsertsWithoutAsking();
    void neverStoredRecordShowsEmptyPages();
    void writeStoresOnlyThePageShown();
    void switchWithTakenNumberStays();
    void addPageUnstored();
    void addPageStored();
    void addPageOnPageFourNeverGoesFurther();
    void addPageOnPageFourForANeverStoredRecord();
    void detailViewSwitch();
    void detailViewSwitchForAMissingNumber();
    void detailModifySwitch();
};

void TstRecordPages::switchWithNoDropsEditsAndLoadsStoredPage()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    // SpeedButton13 writes the new record and sets YDangAnGuanLi::ID to its row id.
    f.click(f.ed, "SpeedButton13");
    const qint64 id = YDangAnGuanLi::ID.toLongLong();
    // The row is changed behind the editor, so the switch must load page 2 from the database, not
    // from memory.
    velmo::RecordTable::update(f.c(), id, {{col::C_ZiXunJiLu2, QStringLiteral("已存的第二页")}});
    auto *rec = f.n<QTextEdit>("RichEdit2");
    rec->setPlainText(QStringLiteral("没保存的修改"));
    f.answers->clear();
    f.answers->answerNo();
    // No drops the unsaved text but still switches; the question carries the Question icon.
    f.click(f.ed, "SpeedButton29");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案")}));
    QCOMPARE(f.answers->calls().first().icon, velmo::MsgIcon::Question);
    QCOMPARE(rec->toPlainText(), QStringLiteral("已存的第二页"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("2"));
    QCOMPARE(recordtools::blockRule(rec, 0), 1);
    // After a switch the scroll area moves down toward the page box, clamped to the scrollbar's
    // maximum.
    QCOMPARE(f.n<QScrollArea>("ScrollBox1")->verticalScrollBar()->value(),
             qMin(f.n<QTextEdit>("RichEdit1")->height() + 98, f.n<QScrollArea>("ScrollBox1")->verticalScrollBar()->maximum()));
    // Back on page 1 with No: the stored text, not the dropped edit.
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton28");
    QCOMPARE(rec->toPlainText(), QStringLiteral("第一页的记录"));
    // The row's page 1 is unchanged, so the dropped edit was never written.
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
}

void TstRecordPages::switchWithYesInsertsWithoutAsking()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    // With the default Yes answer, the never-stored record is inserted before page 3 is shown.
    f.click(f.ed, "SpeedButton30");
    // Only the page question: no insert question, no success message.
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案")}));
    QCOMPARE(f.count(), 1);
    const velmo::Row r = f.rowByNumber(QStringLiteral("2017081801"));
    QCOMPARE(YDangAnGuanLi::ID, r.text(col::ID));
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("3"));
    QVERIFY(f.n<QTextEdit>("RichEdit2")->toPlainText().isEmpty());

    // Writing page 3 now updates the same row.
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("第三页"));
    // Switching back writes the shown page 3 into C_ZiXunJiLu3 of the same row, then loads page 1
    // from it.
    f.click(f.ed, "SpeedButton28");
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.row(r.integer(col::ID)).text(col::C_ZiXunJiLu3), QStringLiteral("第三页"));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第一页的记录"));
}

void TstRecordPages::neverStoredRecordShowsEmptyPages()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // Another record, with text on every page, sits in the table.
    f.store(QStringLiteral("2017081701"), QStringLiteral("2017-08-17"),
            {{col::C_ZiXunJiLu2, QStringLiteral("别人的第二页")}, {col::C_ZiXunJiLu3, QStringLiteral("别人的第三页")}});
    // newRecord opens an unsaved record, whose pages must not pick up text from the other row.
    f.newRecord(Fixture::Filled::Yes);
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton29");
    // Page 2 is empty although the other row has text there, so page loading does not fall back to
    // some other row.
    QVERIFY(f.n<QTextEdit>("RichEdit2")->toPlainText().isEmpty());
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("2"));
    // Add page with No on a never-stored record does nothing at all.
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("2"));
    // Only the other row exists: neither the switch nor the add page inserted anything.
    QCOMPARE(f.count(), 1);
}

void TstRecordPages::writeStoresOnlyThePageShown()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.click(f.ed, "SpeedButton13");
    const qint64 id = YDangAnGuanLi::ID.toLongLong();
    // Pages 2 and 4 are set directly in the row; page 3 is left empty.
    velmo::RecordTable::update(f.c(), id, {{col::C_ZiXunJiLu2, QStringLiteral("二")}, {col::C_ZiXunJiLu4, QStringLiteral("四")}});
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton31"); // page 4, stored "四"
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("新的四"));
    // This write sends only page 4's text; the other page columns keep what the row held.
    f.click(f.ed, "SpeedButton13");
    const velmo::Row r = f.row(id);
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    QCOMPARE(r.text(col::C_ZiXunJiLu2), QStringLiteral("二"));
    QVERIFY(r.text(col::C_ZiXunJiLu3).isEmpty());
    QCOMPARE(r.text(col::C_ZiXunJiLu4), QStringLiteral("新的四"));
}

void TstRecordPages::switchWithTakenNumberStays()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081888"));
    f.newRecord(Fixture::Filled::Yes);
    // Edit5 now carries the number of the stored row, so the switch is refused with the
    // taken-number message and page 1 stays.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081888"));
    f.click(f.ed, "SpeedButton29");
    QCOMPARE(f.answers->last(), QStringLiteral("当前编号已被占用，请从新输入其它编号"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第一页的记录"));
    // A count of 1 means no second row was inserted.
    QCOMPARE(f.count(), 1);
}

void TstRecordPages::addPageUnstored()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    // On a never-stored record, adding a page asks, inserts the row with a success message, then
    // shows an empty page 2.
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("新增页需要保存当前咨询档案，是否保存"), QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.count(), 1);
    const velmo::Row r = f.rowByNumber(QStringLiteral("2017081801"));
    QCOMPARE(YDangAnGuanLi::ID, r.text(col::ID));
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("第一页的记录"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("2"));
    QVERIFY(f.n<QTextEdit>("RichEdit2")->toPlainText().isEmpty());

    // A taken number ends it before the question.
    f.newRecord(Fixture::Filled::Yes);
    // The number 2017081801 now belongs to the row inserted above.
    f.n<QLineEdit>("Edit5")->setText(QStringLiteral("2017081801"));
    f.answers->clear();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    // The refused add stays on page 1.
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("1"));
}

void TstRecordPages::addPageStored()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.click(f.ed, "SpeedButton13");
    const qint64 id = YDangAnGuanLi::ID.toLongLong();
    velmo::RecordTable::update(f.c(), id, {{col::C_ZiXunJiLu2, QStringLiteral("已有的第二页")}});
    // Page 1 is edited after the first write; adding a page saves that edit, then loads the stored
    // page 2.
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("改过的第一页"));
    f.answers->clear();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("新增页需要保存当前咨询档案，是否保存"), QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu1), QStringLiteral("改过的第一页"));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("已有的第二页"));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("2"));

    // No: the next page is shown without writing.
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("不会写入"));
    f.answers->clear();
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("新增页需要保存当前咨询档案，是否保存")}));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("3"));
    // Page 3 is empty in the row, and the unsaved page 2 text was dropped instead of written.
    QVERIFY(f.n<QTextEdit>("RichEdit2")->toPlainText().isEmpty());
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu2), QStringLiteral("已有的第二页"));
    QCOMPARE(f.count(), 1);
}

void TstRecordPages::addPageOnPageFourNeverGoesFurther()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord(Fixture::Filled::Yes);
    f.click(f.ed, "SpeedButton13");
    const qint64 id = YDangAnGuanLi::ID.toLongLong();
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton31");
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("第四页"));
    f.answers->clear();
    // On page 4 there is no next page: Yes writes page 4 and stays on it.
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("新增页最大页为4页，是否保存当前示范案例数据"), QStringLiteral("咨询档案保存成功")}));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("4"));
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu4), QStringLiteral("第四页"));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), QStringLiteral("第四页"));
    // No writes nothing and stays too.
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("不写"));
    f.answers->clear();
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("新增页最大页为4页，是否保存当前示范案例数据")}));
    QCOMPARE(f.n<QLabel>("Label36")->text(), QStringLiteral("4"));
    // The displayed text 不写 never reaches the row.
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu4), QStringLiteral("第四页"));
}

void TstRecordPages::addPageOnPageFourForANeverStoredRecord()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    // other is a stored row on a different date; adding a page on page 4 must insert a separate
    // row for this record, not update that one.
    const qint64 other = f.store(QStringLiteral("2017081701"), QStringLiteral("2017-08-17"));
    f.newRecord(Fixture::Filled::Yes);
    f.answers->answerNo();
    f.click(f.ed, "SpeedButton31");
    f.n<QTextEdit>("RichEdit2")->setPlainText(QStringLiteral("只有第四页"));
    f.answers->clear();
    f.click(f.ed, "SpeedButton32");
    QCOMPARE(f.answers->texts(),
             QStringList({QStringLiteral("新增页最大页为4页，是否保存当前示范案例数据"), QStringLiteral("咨询档案保存成功")}));
    // Its own row; the other record is untouched.
    QCOMPARE(f.count(), 2);
    const velmo::Row mine = f.rowByNumber(QStringLiteral("2017081801"));
    QCOMPARE(mine.text(col::C_ZiXunJiLu4), QStringLiteral("只有第四页"));
    // YDangAnGuanLi::ID now names the inserted row, not other.
    QCOMPARE(YDangAnGuanLi::ID, mine.text(col::ID));
    const velmo::Row theirs = f.row(other);
    QCOMPARE(theirs.text(col::I_BianBho), QStringLiteral("2017081701"));
    QCOMPARE(theirs.text(col::C_ZiXunShi), QStringLiteral("王老师"));
    QVERIFY(theirs.text(col::C_ZiXunJiLu4).isEmpty());
}

void TstRecordPages::detailViewSwitch()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"),
            {{col::C_ZiXunJiLu2, lines(30, QStringLiteral("第二页%1"))}});
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    const int before = f.d<QWidget>("Panel10")->height();
    // SpeedButton34 shows page 2 in the detail editor.
    f.click(f.detail, "SpeedButton34");
    QVERIFY(f.answers->calls().isEmpty()); // no question in view mode
    QCOMPARE(f.d<QTextEdit>("RichEdit5")->toPlainText(), lines(30, QStringLiteral("第二页%1")));
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 2 页"));
    QVERIFY(f.d<QWidget>("Panel10")->height() > before); // laid out again
    QCOMPARE(recordtools::blockRule(f.d<QTextEdit>("RichEdit5"), 0), 1);
    QScrollBar *bar = f.d<QScrollArea>("ScrollBox2")->verticalScrollBar();
    // The scroll position moves past the narrative box, clamped to the scrollbar's maximum.
    QCOMPARE(bar->value(), qMin(f.d<QTextEdit>("RichEdit4")->height(), bar->maximum()));
}

void TstRecordPages::detailViewSwitchForAMissingNumber()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id =
        f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"), {{col::C_ZiXunJiLu2, QStringLiteral("第二页")}});
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    // The row is removed after opening; the view-mode switch then reports the missing data with an
    // Information icon and keeps page 1 shown.
    velmo::RecordTable::remove(f.c(), id);
    f.click(f.detail, "SpeedButton34");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("当前咨询档案数据不存在")}));
    QCOMPARE(f.answers->calls().first().icon, velmo::MsgIcon::Information);
    QCOMPARE(f.d<QTextEdit>("RichEdit5")->toPlainText(), QStringLiteral("第一页"));
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 1 页"));
}

void TstRecordPages::detailModifySwitch()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    const qint64 id =
        f.store(QStringLiteral("2017081801"), QStringLiteral("2017-08-18"), {{col::C_ZiXunJiLu3, QStringLiteral("第三页")}});
    // other holds 2017081802 so that number can be used below as one that is taken.
    const qint64 other = f.store(QStringLiteral("2017081802"));
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    auto *rec = f.d<QTextEdit>("RichEdit5");
    rec->setPlainText(QStringLiteral("改了第一页"));

    // No: the page stays, nothing is written.
    f.answers->answerNo();
    // SpeedButton35 asks to show page 3.
    f.click(f.detail, "SpeedButton35");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案")}));
    QCOMPARE(rec->toPlainText(), QStringLiteral("改了第一页"));
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 1 页"));
    QCOMPARE(f.row(id).text(col::C_ZiXunJiLu1), QStringLiteral("第一页"));

    // A taken number: the message, no write, no switch.
    f.d<QLineEdit>("Edit10")->setText(QStringLiteral("2017081802"));
    f.answers->clear();
    // The default Yes meets the taken number, so the write and the switch are both abandoned and
    // other's row is untouched.
    f.click(f.detail, "SpeedButton35");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案"),
                                              QStringLiteral("当前编号已被占用，请从新输入其它编号")}));
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 1 页"));
    QCOMPARE(f.row(other).text(col::C_ZiXunJiLu1), QStringLiteral("第一页"));

    // Yes: every field written without a message, then page 3 shown.
    f.d<QLineEdit>("Edit10")->setText(QStringLiteral("2017081801"));
    f.d<QLineEdit>("Edit13")->setText(QStringLiteral("翻页时保存"));
    f.answers->clear();
    f.click(f.detail, "SpeedButton35");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案")}));
    const velmo::Row r = f.row(id);
    QCOMPARE(r.text(col::C_ZiXunJiLu1), QStringLiteral("改了第一页"));
    QCOMPARE(r.text(col::C_ZiXunShi), QStringLiteral("翻页时保存"));
    QCOMPARE(r.text(col::T_XiuGaiShiJian), QStringLiteral("2017-08-18"));
    QCOMPARE(rec->toPlainText(), QStringLiteral("第三页"));
    QCOMPARE(f.d<QLabel>("Label38")->text(), QStringLiteral("第 3 页"));

    // The row gone: page 3 -> 2 is shown without writing or asking about the row.
    velmo::RecordTable::update(f.c(), id, {{col::C_ZiXunJiLu2, QStringLiteral("第二页")}});
    f.answers->clear();
    // The row moves to id + 100, so the editor's id no longer matches any row.
    f.c().exec(QStringLiteral("UPDATE %1 SET ID = ? WHERE ID = ?").arg(velmo::tbl::Record), {id + 100, id});
    f.click(f.detail, "SpeedButton34");
    QCOMPARE(f.answers->texts(), QStringList({QStringLiteral("翻页前，是否保存当前咨询档案")}));
    // Page 2 shows the text set on the row before it moved.
    QCOMPARE(rec->toPlainText(), QStringLiteral("第二页"));
    // The moved row's page 3 still holds the text from the last write, so nothing was written over
    // it.
    QCOMPARE(f.row(id + 100).text(col::C_ZiXunJiLu3), QStringLiteral("第三页"));
}

// QTEST_MAIN creates the application object that the widgets need and runs the private slots in
// declaration order.
QTEST_MAIN(TstRecordPages)
#include "tst_recordpages.moc"
