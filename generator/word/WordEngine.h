#pragma once
// The engine behind the automation objects: the state of one "Word"
// instance (its documents, the caret, the footer) and every edit of the model
// that the objects of WordAutomation.h make. Only WordAutomation.cpp uses it.
#include "word/AutomationError.h"
#include "word/WordModel.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace word
{

// The texts of the errors both the objects and the engine raise.
QString noSuchMember();
QString unsupported(const QString &call, const QString &value);

// Where the selection stands.
struct Caret {
    int story = 0; // 0 main text, 1 footer
    int block = 0;
    int row = -1, cell = -1;
    int para = 0;
    bool wholeCell = false; // MoveRight selected the whole cell
    bool extended = false;  // InsertAfter extended the selection over its text
    bool inTable() const { return row >= 0; }
};

class Engine
{
  public:
    struct DocState {
        Document doc;
        bool closed = false;
        bool saved = false;
    };

    std::vector<std::unique_ptr<DocState>> docs;
    int active = -1;
    Caret caret;
    Caret mainCaret; // where the main text's cursor waits while the footer is edited
    bool inFooter = false;
    CharFormat pending; // the formatting of text typed next
    bool visible = false;
    bool quit = false;

    // Each throws AutomationError once Quit has run, or for a closed document.
    void checkRunning() const;
    DocState &state(int doc);
    Document &activeDoc();
    int addDocument();

    // The selection.
    void typeText(const QString &text);
    void typeParagraph();
    void insertAfter(const QString &text);
    void applySelectionFont(const std::function<void(CharFormat &)> &mod);
    void applySelectionParagraph(const std::function<void(ParaFormat &)> &mod);
    void move(int unit, int count);
    void endKey(int unit);
    void moveRight(int unit, int count);
    void seekView(int view);
    void addField(const RangeRef &at, int type, const QVariant &text, bool preserve);

    // Ranges and tables.
    Cell &cellOf(const RangeRef &r);
    void setRangeText(const RangeRef &r, const QString &text);
    void setRangeFont(const RangeRef &r, const std::function<void(CharFormat &)> &mod);
    std::shared_ptr<Table> addTable(int doc, const RangeRef &at, int rows, int cols);
    void mergeCells(int doc, const std::shared_ptr<Table> &t, int row, int cell, int toRow, int toCell);

  private:
    Story &storyOf(Document &d, int story);
    Table &caretTable();
    Cell &caretCell();
    Paragraph &caretParagraph();
    void collapseSelectedCell(bool clear);
    void newParagraph();
    void selectCell(int row, int cell);
    Paragraph &paragraphOf(const RangeRef &r);
    int blockOfTable(int doc, const std::shared_ptr<Table> &t);
};

} // namespace word
