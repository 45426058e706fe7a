// The bottom bar's tools (size, spacing, colour, "统一格式"), the editing
// popup on the boxes and the scroll box's wheel, focus and centring.
#include "EditorFixture.h"

#include <QClipboard>
#include <QMenu>
#include <QWheelEvent>

using namespace edtest;

class TstFormattingTools : public QObject
{
    Q_OBJECT
  private slots:
    void sizeChangeTouchesNarrativeAndRecordOnly_data();
    void sizeChangeTouchesNarrativeAndRecordOnly();
    void spacingChoiceSelectsTheWholeText();
    void colourOfAllThreeBoxes();
    void unifyWithinTheLimitChangesOnlyFormatting();
    void unifySelectsAnOverflow_data();
    void unifySelectsAnOverflow();
    void popupActsOnItsOwnBox();
    void wheelScrollsThePaper();
    void paperCentredOrAtTwenty();
    void clickFocusesTheScrollBox();
    void typingKeepsTheCaretInView();
};

namespace
{
// Holds one editor's bottom-bar and paper control names so that a test body runs unchanged on
// either editor; boxes holds the narrative, record and appendix boxes in that order.
struct BarNames {
    QWidget *root;
    const char *size, *spacing, *colour, *unify, *scroll, *paper;
    const char *boxes[3];
};
// Picks f.detail's names when detail is true and f.ed's otherwise, so start() must already have
// built both editors.
BarNames bar(Fixture &f, bool detail)
{
    if (detail)
        return {f.detail,        "SpinEdit3",  "ComboBox10", "ColorBox3",
                "SpeedButton20", "ScrollBox2", "Panel10",    {"RichEdit4", "RichEdit5", "RichEdit6"}};
    return {f.ed,
            "SpinEdit1",
            "ComboBox9",
            "ColorBox1",
            "SpeedButton11",
            "ScrollBox1",
            "Panel4",
            {"RichEdit1", "RichEdit2", "RichEdit3"}};
}
} // namespace

void TstFormattingTools::sizeChangeTouchesNarrativeAndRecordOnly_data()
{
    QTest::addColumn<bool>("detail");
    QTest::newRow("new-record editor") << false;
    QTest::newRow("detail editor") << true;
}

void TstFormattingTools::sizeChangeTouchesNarrativeAndRecordOnly()
{
    QFETCH(bool, detail);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    // The detail run opens the stored record 2017081801 with ToolButton3Click, while the other run
    // starts a new record.
    if (detail)
        f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    else
        f.newRecord();
    const BarNames b = bar(f, detail);
    auto *size = f.get<QComboBox>(b.root, b.size);
    // The size choice starts at 18, out of 7 entries.
    QCOMPARE(size->currentText(), QStringLiteral("18"));
    QCOMPARE(size->count(), 7);
    auto *appendix = f.get<QTextEdit>(b.root, b.boxes[2]);
    // The appendix gets 16 first, so a size change that reached it would show up as 13.
    recordtools::setBoxPointSize(appendix, 16);
    f.get<QTextEdit>(b.root, b.boxes[1])->setPlainText(lines(10));
    // The paper height is taken with ten record lines at 18, so dropping to 13 must make it
    // shorter.
    const int paper = f.get<QWidget>(b.root, b.paper)->height();
    size->setCurrentText(QStringLiteral("13"));
    QCOMPARE(recordtools::boxPointSize(f.get<QTextEdit>(b.root, b.boxes[0])), 13);
    QCOMPARE(recordtools::boxPointSize(f.get<QTextEdit>(b.root, b.boxes[1])), 13);
    QCOMPARE(recordtools::boxPointSize(appendix), 16);
    QVERIFY(f.get<QWidget>(b.root, b.paper)->height() < paper);
    // Unification brings the appendix back to 12.
    f.click(b.root, b.unify);
    QCOMPARE(recordtools::boxPointSize(appendix), 12);
    QCOMPARE(recordtools::boxPointSize(f.get<QTextEdit>(b.root, b.boxes[0])), 13);
}

void TstFormattingTools::spacingChoiceSelectsTheWholeText()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    auto *spacing = f.n<QComboBox>("ComboBox9");
    QCOMPARE(spacing->currentText(), QStringLiteral("标准"));
    QCOMPARE(spacing->count(), 2);
    auto *narrative = f.n<QTextEdit>("RichEdit1");
    auto *record = f.n<QTextEdit>("RichEdit2");
    auto *appendix = f.n<QTextEdit>("RichEdit3");
    for (QTextEdit *box : {narrative, record, appendix})
        box->setPlainText(QStringLiteral("甲\n乙\n丙"));
    spacing->setCurrentText(QStringLiteral("减小"));
    // After 减小, narrative and record carry rule 0 on their first and last blocks and keep their
    // whole text selected: 5 characters, three lines plus two paragraph separators.
    for (QTextEdit *box : {narrative, record}) {
        QCOMPARE(recordtools::blockRule(box, 0), 0);
        QCOMPARE(recordtools::blockRule(box, 2), 0);
        QCOMPARE(box->textCursor().selectedText().size(), 5);
    }
    // The appendix keeps rule -1, so the spacing choice reaches only the first two boxes.
    QCOMPARE(recordtools::blockRule(appendix, 0), -1);
    const int reduced = f.n<QWidget>("Panel4")->height();
    spacing->setCurrentText(QStringLiteral("标准"));
    // Going back to 标准 gives rule 1 and again selects the record from 0 to 5, its full three-line
    // text.
    QCOMPARE(recordtools::blockRule(record, 1), 1);
    QCOMPARE(record->textCursor().selectionStart(), 0);
    QCOMPARE(record->textCursor().selectionEnd(), 5);
    // Three record lines: the minimum with "减小", (3 + 2) x 48 with "标准".
    QCOMPARE(reduced, 814);
    QCOMPARE(f.n<QWidget>("Panel4")->height(), 886);
}

void TstFormattingTools::colourOfAllThreeBoxes()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    f.newRecord();
    auto *colour = f.n<QComboBox>("ColorBox1");
    // Black is the starting colour.
    QCOMPARE(colour->currentData().value<QColor>(), QColor(Qt::black));
    colour->setCurrentIndex(colour->findText(QStringLiteral("红色")));
    for (const char *name : {"RichEdit1", "RichEdit2", "RichEdit3"})
        QCOMPARE(f.n<QTextEdit>(name)->palette().color(QPalette::Text), QColor(Qt::red));

    // The detail editor has its own ColorBox3, set here while it has no record open; its appendix
    // box turns blue.
    auto *colour3 = f.d<QComboBox>("ColorBox3");
    colour3->setCurrentIndex(colour3->findText(QStringLiteral("蓝色")));
    QCOMPARE(f.d<QTextEdit>("RichEdit6")->palette().color(QPalette::Text), QColor(Qt::blue));
    // Viewing a record turns the text black again.
    f.detail->ToolButton5Click(QStringLiteral("2017081801"));
    for (const char *name : {"RichEdit4", "RichEdit5", "RichEdit6"})
        QCOMPARE(f.d<QTextEdit>(name)->palette().color(QPalette::Text), QColor(Qt::black));
}

void TstFormattingTools::unifyWithinTheLimitChangesOnlyFormatting()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    auto *narrative = f.n<QTextEdit>("RichEdit1");
    // The narrative gets a 30pt green span and a bold run, which unification must strip while
    // keeping the plain text.
    narrative->setHtml(QStringLiteral("<p><span style='font-size:30pt; color:#00ff00'>绿色大字</span> 和 <b>粗体</b></p>"));
    f.n<QTextEdit>("RichEdit2")->setPlainText(lines(100));
    // 100 record lines at the default size stay within the limit, so the scripted responder is
    // never called.
    f.click(f.ed, "SpeedButton11");
    QVERIFY(f.answers->calls().isEmpty());
    QCOMPARE(narrative->toPlainText(), QStringLiteral("绿色大字 和 粗体"));
    QTextCursor c(narrative->document());
    // Position 2 falls inside 绿色大字, where the span set both colour and size; after unification
    // that character's format carries neither property.
    c.setPosition(2);
    QVERIFY(!c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!c.charFormat().hasProperty(QTextFormat::FontPointSize));
    QCOMPARE(f.n<QTextEdit>("RichEdit2")->toPlainText(), lines(100));
    // Block 99 is the hundredth line, and its rule of 1 shows the spacing reaches the last line.
    QCOMPARE(recordtools::blockRule(f.n<QTextEdit>("RichEdit2"), 99), 1);
}

void TstFormattingTools::unifySelectsAnOverflow_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("firstOver");
    // firstOver is the line where the selection must start. At 12 on the new-record editor, 461
    // lines fit. The detail row with 600 lines at 18 expects 595, the same first overflowing line
    // as the 595-line row, not a line near the end.
    QTest::newRow("new, 12, 462 lines") << false << "12" << 462 << 462;
    QTest::newRow("new, 18, 595 lines") << false << "18" << 595 << 595;
    QTest::newRow("detail, 18, 600 lines") << true << "18" << 600 << 595;
    QTest::newRow("detail, 16, 554 lines") << true << "16" << 554 << 554;
}

void TstFormattingTools::unifySelectsAnOverflow()
{
    QFETCH(bool, detail);
    QFETCH(QString, size);
    QFETCH(int, lineCount);
    QFETCH(int, firstOver);
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    if (detail)
        f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    else
        f.newRecord();
    // The window is made active so the record box can take keyboard focus, which QTRY_VERIFY waits
    // for below.
    QApplication::setActiveWindow(&f.host->win);
    const BarNames b = bar(f, detail);
    f.get<QComboBox>(b.root, b.size)->setCurrentText(size);
    auto *record = f.get<QTextEdit>(b.root, b.boxes[1]);
    const QString text = lines(lineCount);
    record->setPlainText(text);
    f.click(b.root, b.unify);
    // Exactly one message is shown, the overflow text, through the scripted responder.
    QCOMPARE(f.answers->texts(), QStringList({recordtools::kOverflowMessage}));
    QCOMPARE(record->textCursor().selectionStart(), int(text.indexOf(QStringLiteral("第%1行").arg(firstOver))));
    QCOMPARE(record->textCursor().selectionEnd(), int(text.size()));
    // The overflow is only selected; the text itself is unchanged.
    QCOMPARE(record->toPlainText(), text);
    QTRY_VERIFY(record->hasFocus());
    // The overflow is in view.
    auto *scroll = f.get<QScrollArea>(b.root, b.scroll);
    // The caret's top is mapped from the record viewport into the paper widget, whose coordinates
    // the scroll bar measures. It must fall within the visible slice, from value up to value plus
    // the viewport height.
    const int y = record->viewport()->mapTo(scroll->widget(), record->cursorRect().topLeft()).y();
    QVERIFY(y >= scroll->verticalScrollBar()->value());
    QVERIFY(y < scroll->verticalScrollBar()->value() + scroll->viewport()->height());
}

void TstFormattingTools::popupActsOnItsOwnBox()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.start();
    f.store(QStringLiteral("2017081801"));
    f.newRecord();
    f.detail->ToolButton3Click(QStringLiteral("2017081801"));
    // Puts the new-record editor on screen as well, so both editors' popups are exercised while
    // shown.
    f.ed->show();
    for (QWidget *root : {static_cast<QWidget *>(f.ed), static_cast<QWidget *>(f.detail)}) {
        // Both editors expose a menu named KuaiJie with the same seven entries, with the separator
        // written as -.
        auto *menu = f.get<QMenu>(root, "KuaiJie");
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(captions,
                 QStringList({QStringLiteral("全选"), QStringLiteral("撤销"), QStringLiteral("-"), QStringLiteral("剪切"),
                              QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("删除")}));
        auto act = [&](const char *name) { f.get<QAction>(root, name)->trigger(); };
        // Every QTextEdit under the editor gets its own pass, each starting from abcdef with the
        // caret after b.
        for (QTextEdit *box : root->findChildren<QTextEdit *>()) {
            box->setPlainText(QStringLiteral("abcdef"));
            QTextCursor c = box->textCursor();
            c.setPosition(2);
            box->setTextCursor(c);
            // The popup opened on this box acts on it, whatever has the focus.
            emit box->customContextMenuRequested(QPoint(5, 5));
            menu->hide();
            act("N9"); // nothing selected: the character after the caret
            QCOMPARE(box->toPlainText(), QStringLiteral("abdef"));
            // Traced text: N9 has removed c. Then N8 selects all of abdef, N3 puts it on the
            // clipboard, MenuItem1 empties the box, and N4 brings abdef back. N6 empties the box
            // again, and N4, N8 and N9 together leave it empty.
            act("N8");
            QCOMPARE(box->textCursor().selectedText(), QStringLiteral("abdef"));
            act("N3");
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abdef"));
            act("MenuItem1");
            QVERIFY(box->toPlainText().isEmpty());
            act("N4");
            QCOMPARE(box->toPlainText(), QStringLiteral("abdef"));
            act("N6");
            QVERIFY(box->toPlainText().isEmpty());
            act("N4");
            act("N8");
            act("N9");
            QVERIFY(box->toPlainText().isEmpty());
        }
    }
}

void TstFormattingTools::wheelScrollsThePaper()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    // A hundred record lines make the paper tall enough for a scroll range above 1000.
    f.n<QTextEdit>("RichEdit2")->setPlainText(lines(100));
    auto *scroll = f.n<QScrollArea>("ScrollBox1");
    QScrollBar *barV = scroll->verticalScrollBar();
    QVERIFY(barV->maximum() > 1000);
    barV->setValue(500);
    auto wheel = [](QWidget *target, int delta) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(target, &e);
    };
    wheel(scroll->viewport(), -120); // one notch down
    // Each 120 of wheel delta moves the bar 120 the opposite way: 500 + 120 = 620, then 620 - 240
    // = 380.
    QCOMPARE(barV->value(), 620);
    wheel(scroll->viewport(), 240);
    QCOMPARE(barV->value(), 380);
    // Over the date picker and a drop-down the paper scrolls; nothing else changes.
    const QDate date = f.n<QDateEdit>("CalendarPicker2")->date();
    wheel(f.n<QDateEdit>("CalendarPicker2"), -120);
    wheel(f.n<QComboBox>("ComboBox4"), -120);
    // Both -120 notches scroll the paper, 380 + 120 + 120 = 620, while the date, ComboBox4's empty
    // text and Edit5's 2017081801 stay as they were.
    QCOMPARE(barV->value(), 620);
    QCOMPARE(f.n<QDateEdit>("CalendarPicker2")->date(), date);
    QCOMPARE(f.n<QComboBox>("ComboBox4")->currentText(), QString());
    QCOMPARE(f.n<QLineEdit>("Edit5")->text(), QStringLiteral("2017081801"));
    // Over a text box too, and Ctrl does not zoom the box.
    auto *record = f.n<QTextEdit>("RichEdit2");
    const QFont font = record->font();
    wheel(record->viewport(), 120);
    // Over the record box, +120 gives 620 - 120 = 500.
    QCOMPARE(barV->value(), 500);
    const QPointF at(10, 10);
    QWheelEvent zoom(at, record->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    // With Ctrl held the event still scrolls, 500 - 120 = 380, and the box's font stays the same.
    QApplication::sendEvent(record->viewport(), &zoom);
    QCOMPARE(record->font(), font);
    QCOMPARE(barV->value(), 380);
}

void TstFormattingTools::paperCentredOrAtTwenty()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    auto *scroll = f.n<QScrollArea>("ScrollBox1");
    auto *paper = f.n<QWidget>("Panel4");
    f.host->win.resize(1200, 700);
    // QTRY waits for the resize to settle. For example, a 1000-wide viewport and an 800-wide paper
    // put x at 100.
    QTRY_COMPARE(paper->x(), (scroll->viewport()->width() - paper->width()) / 2);
    QVERIFY(paper->x() > 20);
    f.host->win.resize(600, 700);
    // At a window width of 600, x settles at 20 instead of the centring value.
    QTRY_COMPARE(paper->x(), 20);
    QVERIFY(scroll->horizontalScrollBar()->maximum() > 0); // the rest of the paper is reached by scrolling
}

void TstFormattingTools::clickFocusesTheScrollBox()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    QApplication::setActiveWindow(&f.host->win);
    // Focus starts on Edit8, so the click has to move it.
    f.n<QLineEdit>("Edit8")->setFocus();
    QTRY_VERIFY(f.n<QLineEdit>("Edit8")->hasFocus());
    auto *scroll = f.n<QScrollArea>("ScrollBox1");
    // The click goes to the scroll area's content widget at (3, 3), and focus must end on the
    // scroll area itself.
    QTest::mouseClick(scroll->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTRY_VERIFY(scroll->hasFocus());
}

void TstFormattingTools::typingKeepsTheCaretInView()
{
    Fixture f;
    VELMO_REQUIRE_DB(f.db);
    f.startOnNewRecord();
    QApplication::setActiveWindow(&f.host->win);
    auto *record = f.n<QTextEdit>("RichEdit2");
    auto *scroll = f.n<QScrollArea>("ScrollBox1");
    record->setPlainText(lines(60));
    record->setFocus();
    QTRY_VERIFY(record->hasFocus());
    // The bar starts at 0 with the caret moved to the end of 60 lines, so only typing can move the
    // bar.
    scroll->verticalScrollBar()->setValue(0);
    record->moveCursor(QTextCursor::End);
    QTest::keyClicks(record, QStringLiteral("x"));
    QTest::keyClick(record, Qt::Key_Return);
    QTest::keyClicks(record, QStringLiteral("y"));
    // After x, Return and y, the bar must have left 0, and the caret's top must lie within the
    // visible slice.
    const int y = record->viewport()->mapTo(scroll->widget(), record->cursorRect().topLeft()).y();
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QVERIFY(y >= scroll->verticalScrollBar()->value());
    QVERIFY(y < scroll->verticalScrollBar()->value() + scroll->viewport()->height());
}

QTEST_MAIN(TstFormattingTools)
#include "tst_formattingtools.moc"
