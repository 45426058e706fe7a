#pragma once
// What the two record editors share: the tab page with the scroll box that
// holds the paper form, the bottom bar's formatting tools (spacing, size,
// colour, "统一格式"), the page buttons and marker, the growth of the paper
// with its text, the category picker and the scroll box's own behaviour.
#include "records/editor/RecordPaper.h"
#include "records/editor/RecordTools.h"
#include "records/handoff/JobHandoff.h"
#include "shared/tables/RowWriter.h"

#include <QTabWidget>
#include <array>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class RecordsHost;

struct EditorToolNames {
    QString scroll, spacing, size, colour, unify, marker;
    std::array<QString, 4> pages;
};

class TRecordEditorBase : public QTabWidget
{
    Q_OBJECT
  public:
    TRecordEditorBase(RecordsHost *host, const PaperNames &paperNames, const EditorToolNames &toolNames,
                      const QString &objectName, const QString &tabCaption, QWidget *parent);

    TRecordPaper *paper() const { return m_paper; }
    QScrollArea *scrollBox() const { return m_scroll; }

    // The record as this editor shows it, for a print job.
    handoff::EditorSnapshot printSnapshot() const;

    // The editor's "退出" with its questions (saving, an addendum typed);
    // true when the editor has gone back to the list, false when it stays
    // open (Cancel, a refused or failed write).
    virtual bool askToLeave() = 0;

  protected:
    // "打印": asks `question` and hands the record to the generator (job "004").
    void printRecord(const QString &question);
    // The columns both editors write from the paper: title, date, category
    // (with its id), counsellor, the six particulars, the three texts with the
    // page shown going into `pageColumn`. Number and time stamps are each editor's.
    velmo::Fields paperFields(const QString &categoryId, const QString &pageColumn) const;
    // The number proposal for the picker's date, into the number box.
    void proposeNumber();

    // The boxes a record is not written without: title, number, category and
    // counsellor. The first empty one is named in a message; the box takes the
    // focus (the category: its picker opens). The detail editor asks for the
    // number first and leaves the focus where it is for it.
    enum class CheckOrder { TitleFirst, NumberFirst };
    bool validate(CheckOrder order);
    // For a record linked to a stored row: whether another stored row holds
    // `number` (then the user is told).
    bool numberHeldByAnother(velmo::Connection &c, const QString &number);
    // Writes `f` to the linked row; false when the database refused the number
    // because another desk stored it meanwhile (then the user is told).
    bool updateLinked(velmo::Connection &c, const velmo::Fields &f);
    // "当前编号已被占用，请从新输入其它编号".
    void warnNumberTaken();

    // A write refused because of a restore, answered with the user; the
    // editor keeps every field either way.
    enum class RestoreAnswer {
        NotRestore, // some other failure: the editor says so itself
        Handled,    // told (a restore is running, or this desk must log in again): nothing saved
        Keep,       // the record was read before a restore; the user keeps the text unsaved
        Copy,       // ... and wants it stored as a new record
    };
    RestoreAnswer answerRestore(const velmo::DbError &e);
    // Links the editor to a fresh row in the database as it is now; used
    // after a copy of a record read before a restore was stored.
    static void linkToCurrent(qint64 id);
    // The linked record was read before a restore and the desk has logged in
    // again since: its other pages are not in this database.
    bool linkIsStale() const;
    // Its pages cannot be read: told to the user.
    void warnStalePages();

    // The bar's controls, created here; each editor lays out its own bar.
    QWidget *m_bar = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
    QComboBox *m_spacing = nullptr;
    QComboBox *m_size = nullptr;
    QComboBox *m_colour = nullptr;
    QToolButton *m_unify = nullptr;
    std::array<QToolButton *, 4> m_pageButtons{};
    QLabel *m_marker = nullptr;
    QToolButton *barButton(const QString &name, const QString &text);
    QLabel *barLabel(const QString &text);

    RecordsHost *m_host;
    TRecordPaper *m_paper = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_sheet = nullptr; // the scroll box's content: the paper with a margin round it

    QWidget *messageParent() const;
    QTextEdit *narrative() const { return m_paper->narrative(); }
    QTextEdit *record() const { return m_paper->record(); }
    QTextEdit *appendix() const { return m_paper->appendix(); }
    QString sizeChoice() const;
    QString spacingChoice() const;

    // The three panel heights and the paper height from the display lines
    // (the automatic adjustment); never shorter than the boxes' text.
    void adjustPaper();
    // Spacing, size and colour choices changed.
    void spacingChanged();
    void sizeChanged();
    void colourChanged();
    // Format unification of the three boxes with this editor's choices.
    void unify();
    bool capacity(recordtools::CheckOp op);
    // The narrative and record boxes get the spacing choice.
    void applySpacing();
    // Scroll position of the paper view.
    void scrollTo(int y);
    // Puts the paper in the middle of the view, or at 20 when it is wider.
    void centrePaper();

    // The category picker: fill and show, take the selected category.
    void openPicker();
    void takeCategory();
    virtual QString &categoryId() = 0;
    // Enter in the counselling-record box: the capacity check.
    virtual bool enterCheck() = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void layoutSheet();
    void followCaret(QTextEdit *box);
};
