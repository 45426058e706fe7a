#include "RecordDocument.h"

#include "shared/RecordNumber.h"
#include "shared/tables/AddendumTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"
#include "shared/tables/TempRecordTable.h"

namespace tessaro
{

using word::Currency;
using word::OleNumber;
using word::TCell;
using word::TDocument;
using word::TTable;
using word::TWordApplication;

namespace
{

QString Blanks(int n)
{
    return QString(qMax(0, n), QLatin1Char(' '));
}

} // namespace

int CategoryPadding(Layout layout, int categoryLength)
{
    // Cell layout, by length 0 to 16; the step from 9 to 10 is three blanks.
    static const int cell[17] = {49, 47, 45, 43, 41, 39, 37, 35, 33, 31, 28, 26, 24, 22, 20, 18, 16};
    if (categoryLength < 0)
        categoryLength = 0;
    // A longer name has no padding of its own: one blank keeps it apart from
    // the counsellor label.
    if (categoryLength > 16)
        return 1;
    switch (layout) {
    case Layout::Cell:
        return cell[categoryLength];
    case Layout::CellPreview:
    case Layout::Selection:
        return cell[categoryLength] + 1;
    case Layout::Print:
        return cell[categoryLength] + 3;
    }
    return cell[categoryLength];
}

int PhonePadding(int phoneLength)
{
    switch (phoneLength) {
    case 7:
        return 7;
    case 8:
        return 6;
    case 11:
        return 5;
    case 18:
        return 2;
    case 22:
        return 1;
    default:
        return 0;
    }
}

QString TrimBlanks(const QString &s)
{
    return velmo::trimBlanks(s);
}

QString OneLine(const QString &text)
{
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0x2028 || c == 0x2029) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            t += QLatin1Char(' ');
        } else {
            t += text.at(i);
        }
    }
    return t;
}

QString JoinedPages(const velmo::Row &record)
{
    return record.text(velmo::TempRecordTable::col::C_ZiXunJiLu1) + record.text(velmo::TempRecordTable::col::C_ZiXunJiLu2) +
           record.text(velmo::TempRecordTable::col::C_ZiXunJiLu3) + record.text(velmo::TempRecordTable::col::C_ZiXunJiLu4);
}

SignOff StoredSignOff(velmo::Connection &c, const velmo::Row &record)
{
    SignOff s;
    const qint64 id = record.text(velmo::RecordTable::col::ID).toLongLong();
    if (id <= 0)
        return s;
    if (const auto sig = velmo::SignatureTable::validSignature(c, id)) {
        s.signedOff = true;
        s.signerName = sig->signerName;
        s.time = sig->time;
    }
    for (const velmo::AddendumTable::Addendum &a : velmo::AddendumTable::forRecord(c, id))
        s.addenda.append({a.authorName, a.time, a.text});
    return s;
}

namespace
{
// "yyyy-mm-dd hh:nn" of a stored "yyyy-mm-dd hh:nn:ss".
QString Minutes(const QString &time)
{
    return time.left(16);
}
} // namespace

QString SignatureLine(const SignOff &signOff)
{
    if (!signOff.signedOff)
        return QStringLiteral("未签名");
    return QStringLiteral("签名：") + OneLine(signOff.signerName) + QChar(0x3000) + Minutes(signOff.time);
}

QString AddendumHeading(const SignOff::Addendum &addendum)
{
    return QStringLiteral("补充说明（") + OneLine(addendum.authorName) + QChar(0x3000) + Minutes(addendum.time) +
           QStringLiteral("）");
}

namespace
{

using word::TSelection;

// Margins and paper, the first step of every document.
void setUpPage(TDocument &WordDoc, double sideMargin)
{
    WordDoc.PageSetup.LeftMargin = sideMargin;
    WordDoc.PageSetup.RightMargin = sideMargin;
    WordDoc.PageSetup.TopMargin = 72;
    WordDoc.PageSetup.BottomMargin = 72;
    WordDoc.PageSetup.PaperSize = word::PaperA4;
}

// The formatting of the lines around the table: 12 points, plain, black, left.
// The line spacing is the inherited currency 1.15, which Word rounds to rule
// 1 (one and a half lines).
void plainLineFormat(TSelection &Selection)
{
    Selection.Font.Size = 12;
    Selection.Font.Bold = false;
    Selection.Font.Color = word::ColorBlack;
    Selection.ParagraphFormat.Alignment = word::AlignParagraphLeft;
    Selection.ParagraphFormat.LineSpacingRule = Currency(1.15);
}

// A page field at the selection. Its text is a bare number, which adds
// nothing to the field code; its formatting is kept when it is updated.
void addPageField(TSelection &Selection, word::FieldType type)
{
    Selection.Fields.Add(Selection.Range(), int(type), /*Text*/ 1, /*PreserveFormatting*/ 1);
}

// The steps of the record document, in the order they run; each continues
// where the selection was left by the one before.
class RecordDocumentBuilder
{
  public:
    RecordDocumentBuilder(TWordApplication &WordApp, TDocument &WordDoc, const velmo::Row &record, Layout layout)
        : WordApp(WordApp), WordDoc(WordDoc), Selection(WordApp.Selection), record(record), layout(layout),
          print(layout == Layout::Print), selection(layout == Layout::Selection), preview(layout == Layout::CellPreview)
    {
    }

    void setUpPage() { tessaro::setUpPage(WordDoc, print ? 68 : 71); }
    void addPageNumberFooter();
    void writeTitle();
    void writeNumberAndDateLine();
    void writeCategoryLine();
    void addRecordTable(const QString &pagesText);
    void writeSignOff(const SignOff &signOff);

  private:
    // Every value but the three free texts stands on one line of its own:
    // a line break in it would start paragraphs that shift the table's place.
    QString field(const QString &name) const { return OneLine(record.text(name)); }
    void writeLabelRow(TTable &table);
    void writeDetailsRow(TTable &table);
    void writeDetailsAtSelection();
    void writeTextBlocks(TTable &table, const QString &pagesText);

    TWordApplication &WordApp;
    TDocument &WordDoc;
    TSelection &Selection;
    const velmo::Row &record;
    const Layout layout;
    const bool print, selection, preview;
};

// Page numbers in the footer: 第 PAGE 页/共 NUMPAGES 页, centred (not on the printout).
void RecordDocumentBuilder::addPageNumberFooter()
{
    if (print)
        return;
    WordApp.ActiveWindow.ActivePane.View.SeekView = word::SeekCurrentPageFooter;
    Selection.Move(word::UnitLine, 1);
    Selection.ParagraphFormat.Alignment = word::AlignParagraphCenter;
    Selection.InsertAfter(QStringLiteral("第"));
    Selection.Move(word::UnitCharacter, 1);
    addPageField(Selection, word::FieldPage);
    Selection.InsertAfter(QStringLiteral("页/共"));
    Selection.Move(word::UnitCharacter, 1);
    addPageField(Selection, word::FieldNumPages);
    Selection.InsertAfter(QStringLiteral("页"));
    WordApp.ActiveWindow.ActivePane.View.SeekView = word::SeekMainDocument;
}

// The title: the record's name, large and centred.
void RecordDocumentBuilder::writeTitle()
{
    Selection.Font.Name = QStringLiteral("黑体");
    Selection.Font.Size = 22;
    Selection.Font.Bold = true;
    Selection.Font.Color = word::ColorRed;
    Selection.ParagraphFormat.Alignment = word::AlignParagraphCenter;
    Selection.ParagraphFormat.LineSpacingRule = word::LineSpaceSingle;
    Selection.TypeText(field(velmo::TempRecordTable::col::C_MingCheng));
    Selection.TypeParagraph();
}

// The line with the record number and the visit date (the font name stays 黑体).
void RecordDocumentBuilder::writeNumberAndDateLine()
{
    plainLineFormat(Selection);
    const int numberGap = (layout == Layout::Cell || preview) ? 41 : 40;
    Selection.TypeText(QStringLiteral("编号：") + field(velmo::TempRecordTable::col::I_BianBho) + Blanks(numberGap) +
                       QStringLiteral("来访时间：") + field(velmo::TempRecordTable::col::D_RiQi) + QStringLiteral("  "));
    Selection.TypeParagraph();
}

// The line with the category and the counsellor.
void RecordDocumentBuilder::writeCategoryLine()
{
    plainLineFormat(Selection);
    const QString category = field(velmo::TempRecordTable::col::C_LieBie);
    Selection.TypeText(QStringLiteral("种类：") + category + Blanks(CategoryPadding(layout, int(category.size()))) +
                       (print ? QStringLiteral("咨询师：") : QStringLiteral("咨 询 师：")) +
                       field(velmo::TempRecordTable::col::C_ZiXunShi));
    Selection.TypeParagraph();
}

// The table of the record, in place of paragraph 4, the empty one after the
// category line: five rows of seven columns, all borders single.
void RecordDocumentBuilder::addRecordTable(const QString &pagesText)
{
    TTable table = WordApp.ActiveDocument().Tables.Add(WordApp.ActiveDocument().Paragraphs.Item(4).Range, 5, 7);
    table.Range.Text = QStringLiteral("题目");
    table.Range.Font.Name = QStringLiteral("宋体");
    table.Range.Font.Size = print ? OleNumber(Currency(10.5)) : OleNumber(14);
    table.Range.Font.Bold = false;
    table.Range.Font.Color = word::ColorBlack;
    table.Rows.Alignment = word::AlignRowCenter;
    for (word::BorderIndex i :
         {word::BorderLeft, word::BorderRight, word::BorderTop, word::BorderBottom, word::BorderHorizontal, word::BorderVertical})
        table.Borders.Item(quint32(i)).LineStyle = word::LineStyleSingle;
    writeLabelRow(table);
    writeDetailsRow(table);
    writeTextBlocks(table, pagesText);
}

// The table's first row: the labels of the personal details, column by column.
void RecordDocumentBuilder::writeLabelRow(TTable &table)
{
    struct Label {
        int column;
        QString text;
        double width;
    };
    QList<Label> labels;
    if (print)
        labels = {{1, QStringLiteral("    姓名"), 30.24}, {3, QStringLiteral("  性别"), 56.16},
                  {4, QStringLiteral("   年龄"), 56.16},  {5, QStringLiteral("   学历"), 56.16},
                  {6, QStringLiteral("   职业"), 56.16},  {7, QStringLiteral("         电话"), 156.96}};
    else if (selection)
        labels = {{1, QStringLiteral("姓名"), 31.68}, {3, QStringLiteral("性别"), 50.4}, {4, QStringLiteral("年龄"), 50.4},
                  {5, QStringLiteral("学历"), 50.4},  {6, QStringLiteral("职业"), 50.4}, {7, QStringLiteral("电话"), 192.96}};
    else
        labels = {{1, QStringLiteral("  姓  名"), 31.68}, {3, QStringLiteral(" 性别"), 50.4},
                  {4, QStringLiteral(" 年龄"), 50.4},     {5, QStringLiteral(" 学历"), 50.4},
                  {6, QStringLiteral(" 职业"), 50.4},     {7, QStringLiteral("         电话"), 192.96}};
    for (const Label &l : labels) {
        if (selection) {
            Selection.MoveRight(word::UnitCell, 1);
            Selection.ParagraphFormat.Alignment = word::AlignParagraphCenter;
        } else {
            table.Cell(1, l.column).VerticalAlignment = word::AlignVerticalCenter;
        }
        table.Cell(1, l.column).Range.Text = l.text;
        table.Cell(1, l.column).Range.Font.Bold = print; // labels are bold on the printout only
        table.Columns.Item(l.column).Width = l.width;
        if (l.column == 1) {
            table.Cell(1, 1).Height = 22.32;
            // Cell (1,2): no alignment and no text; bold, and its width.
            table.Cell(1, 2).Range.Font.Bold = true;
            table.Columns.Item(2).Width = 41.76;
        }
    }
    table.Cell(1, 1).Merge(table.Cell(1, 2)); // the name label spans the first two columns
}

// The table's second row: the personal details themselves, typed at the
// selection in the selection layout, else written into the cells.
void RecordDocumentBuilder::writeDetailsRow(TTable &table)
{
    if (selection) {
        writeDetailsAtSelection();
    } else {
        const QString phone = field(velmo::TempRecordTable::col::C_DianHua);
        const QString texts[8] = {
            QString(),
            Blanks(2) + field(velmo::TempRecordTable::col::C_XingMing),
            QString(), // cell (2,2): no text
            (print ? Blanks(3) : Blanks(2)) + field(velmo::TempRecordTable::col::C_XingBie),
            (print ? Blanks(3) : Blanks(2)) + field(velmo::TempRecordTable::col::I_NianLing),
            (print ? Blanks(2) : Blanks(1)) + field(velmo::TempRecordTable::col::C_XueLi),
            (print ? Blanks(2) : Blanks(1)) + field(velmo::TempRecordTable::col::C_ZhiYe),
            (print ? QString() : Blanks(PhonePadding(int(phone.size())))) + phone,
        };
        for (int c = 1; c <= 7; ++c) {
            Selection.MoveRight(word::UnitCell, 1);
            TCell cell = table.Cell(2, c);
            cell.Range.Font.Name = QStringLiteral("宋体");
            cell.Range.Font.Size = !print ? OleNumber(14) : c == 2 ? OleNumber(Currency(10.5)) : OleNumber(12);
            cell.Range.Font.Bold = false;
            cell.VerticalAlignment = c == 2 ? word::AlignVerticalTop : word::AlignVerticalCenter;
            if (c == 2)
                Selection.ParagraphFormat.Alignment = word::AlignParagraphJustify;
            else
                cell.Range.Text = texts[c];
        }
    }
    table.Cell(2, 2).Merge(table.Cell(2, 1)); // the name value spans the first two columns
}

void RecordDocumentBuilder::writeDetailsAtSelection()
{
    Selection.MoveRight(word::UnitCell, 6);
    const QStringList values{field(velmo::TempRecordTable::col::C_XingMing), field(velmo::TempRecordTable::col::C_XingBie),
                             field(velmo::TempRecordTable::col::I_NianLing), field(velmo::TempRecordTable::col::C_XueLi),
                             field(velmo::TempRecordTable::col::C_ZhiYe),    field(velmo::TempRecordTable::col::C_DianHua)};
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0) {
            // Twice between the name and the sex: cell (2,2) is skipped.
            for (int step = 0; step < (i == 1 ? 2 : 1); ++step) {
                Selection.MoveRight(word::UnitCell, 1);
                Selection.ParagraphFormat.Alignment = word::AlignParagraphCenter;
            }
        }
        Selection.Font.Name = QStringLiteral("宋体");
        Selection.Font.Color = word::ColorBlack;
        Selection.Font.Bold = false;
        Selection.Font.Size = 14;
        Selection.TypeText(values[i]);
    }
}

// The table's last three rows, the summary, the counselling pages and the
// appendix: a title cell and a content cell spanning columns 2 to 7.
void RecordDocumentBuilder::writeTextBlocks(TTable &table, const QString &pagesText)
{
    const QString summary = record.text(velmo::TempRecordTable::col::C_JianYaoXuShu);
    struct TextBlock {
        int row;
        QString title;
        QString fontName;
        OleNumber size;
        QString content;
    };
    const QList<TextBlock> blocks{
        {3, QStringLiteral("来访者情况简要叙述"), QStringLiteral("宋体"), 12,
         (summary.isEmpty() && !print) ? Blanks(177) : summary},
        {4, QStringLiteral("咨询记录"), QStringLiteral("宋体"), 12,
         (record.text(velmo::TempRecordTable::col::C_ZiXunJiLu1).isEmpty() && !print) ? Blanks(133) : pagesText},
        {5, QStringLiteral("附录"), print ? QStringLiteral("宋体") : QStringLiteral("新宋体"), print ? 10 : 9,
         record.text(velmo::TempRecordTable::col::C_FuLu1)},
    };
    for (const TextBlock &b : blocks) {
        table.Cell(b.row, 2).Merge(table.Cell(b.row, 7));
        Selection.MoveRight(word::UnitCell, 1);
        TCell title = table.Cell(b.row, 1);
        title.Range.Font.Name = QStringLiteral("宋体");
        title.Range.Font.Size = print ? 18 : 16;
        title.Range.Font.Bold = true;
        title.VerticalAlignment = word::AlignVerticalCenter;
        title.Range.Text = b.title;

        if (b.row == 5 && (selection || preview)) {
            // The appendix is formatted at the selection; the inherited
            // currency 0.3 is line spacing rule 0 once Word has rounded it.
            Selection.MoveRight(word::UnitCell, 6);
            Selection.ParagraphFormat.Alignment = word::AlignParagraphLeft;
            Selection.ParagraphFormat.LineSpacingRule = Currency(0.3);
            Selection.Font.Name = QStringLiteral("宋体");
            Selection.Font.Color = word::ColorBlack;
            Selection.Font.Bold = false;
            Selection.Font.Size = 9;
            if (selection) {
                Selection.TypeText(b.content); // not filled through the cell's range
                continue;
            }
            Selection.TypeText(QString());
        } else {
            Selection.MoveRight(word::UnitCell, 1);
        }
        TCell content = table.Cell(b.row, 2);
        content.Range.Font.Name = b.fontName;
        content.Range.Font.Size = b.size;
        content.Range.Font.Bold = false;
        content.VerticalAlignment = word::AlignVerticalTop;
        content.Range.Text = b.content;
    }
}

// Under the table, in the paragraph that ends the document: the signature
// line, then the addenda, oldest first, each a heading with its author and
// time and its text.
void RecordDocumentBuilder::writeSignOff(const SignOff &signOff)
{
    Selection.EndKey(word::UnitStory);
    Selection.Font.Name = QStringLiteral("宋体");
    plainLineFormat(Selection);
    Selection.TypeText(SignatureLine(signOff));
    for (const SignOff::Addendum &a : signOff.addenda) {
        Selection.TypeParagraph();
        Selection.Font.Bold = true;
        Selection.TypeText(AddendumHeading(a));
        Selection.TypeParagraph();
        Selection.Font.Bold = false;
        Selection.TypeText(a.text);
    }
}

} // namespace

void BuildRecordDocument(TWordApplication &WordApp, TDocument &WordDoc, const velmo::Row &record, const QString &pagesText,
                         Layout layout, const SignOff &signOff)
{
    RecordDocumentBuilder doc(WordApp, WordDoc, record, layout);
    doc.setUpPage();
    doc.addPageNumberFooter();
    doc.writeTitle();
    doc.writeNumberAndDateLine();
    doc.writeCategoryLine();
    doc.addRecordTable(pagesText);
    doc.writeSignOff(signOff);
}

void BuildPlainTextDocument(TWordApplication &WordApp, TDocument &WordDoc, const velmo::Row &record)
{
    auto &Selection = WordApp.Selection;
    setUpPage(WordDoc, 71);
    Selection.Font.Name = QStringLiteral("宋体");
    plainLineFormat(Selection);
    Selection.TypeText(record.text(velmo::TempRecordTable::col::C_ZiXunJiLu1));
    Selection.TypeParagraph();
}

void WithWordDocument(const std::function<void(word::TWordApplication &, word::TDocument &)> &build,
                      const std::function<void(word::TDocument &)> &use)
{
    auto WordApp = word::CreateWordApplication();
    TDocument WordDoc = WordApp->Documents.Add();
    Finally cleanUp([&] {
        WordDoc.Saved = true;
        WordDoc.Close();
        WordApp->Quit();
    });
    build(*WordApp, WordDoc);
    use(WordDoc);
}

void WithRecordDocument(const velmo::Row &record, const QString &pagesText, Layout layout, const SignOff &signOff,
                        const std::function<void(word::TDocument &)> &use)
{
    WithWordDocument([&](word::TWordApplication &WordApp,
                         TDocument &WordDoc) { BuildRecordDocument(WordApp, WordDoc, record, pagesText, layout, signOff); },
                     use);
}

} // namespace tessaro
