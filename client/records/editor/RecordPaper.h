#pragma once
// The paper form both record editors write on: a title line, a ruled header
// with number, visit date, category and counsellor, a row of the client's
// particulars, and three text boxes with vertical captions whose panels grow
// with their text. The editors give the controls their own object names.
#include "records/editor/PaperLayout.h"

#include <QDateEdit>
#include <QLabel>
#include <QString>
#include <array>

class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QTextEdit;
class QToolButton;
class QTreeWidget;

// A caption written vertically, one character per line, centred in its
// column; the characters close up when the column is short, never clipped.
class TVerticalCaption : public QLabel
{
    Q_OBJECT
  public:
    TVerticalCaption(const QString &caption, QWidget *parent);
    QString caption() const { return m_caption; }

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    QString m_caption;
};

// The visit date's picker: a small drop-down button whose calendar sets the
// date; the date itself is read in the text field beside it.
class TCalendarPicker : public QDateEdit
{
    Q_OBJECT
  public:
    explicit TCalendarPicker(QWidget *parent);
    // Shows the calendar under the button.
    void openCalendar();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

  private:
    class QCalendarWidget *m_popup = nullptr;
};

struct PaperNames {
    QString paper;
    QString title, number, dateText, datePicker, category, categoryButton, counsellor;
    // The six particulars; a name starting with "ComboBox" is a combo box.
    std::array<QString, 6> particulars; // name, sex, age, education, occupation, phone
    std::array<QString, 3> panels;      // narrative, record, appendix panels
    std::array<QString, 3> boxes;       // narrative, record, appendix boxes
    QString picker, pickerTree, pickerSelect, pickerClose;
};

class TRecordPaper : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int kWidth = 888;
    static constexpr int kCaptionWidth = 69;

    TRecordPaper(const PaperNames &names, QWidget *parent);

    QLineEdit *title = nullptr;
    QLineEdit *number = nullptr;
    QLineEdit *dateText = nullptr;
    QDateEdit *datePicker = nullptr;
    QLineEdit *category = nullptr;
    QToolButton *categoryButton = nullptr;
    QLineEdit *counsellor = nullptr;
    std::array<QWidget *, 6> particulars{}; // QComboBox or QLineEdit
    std::array<QFrame *, 3> panels{};
    std::array<QTextEdit *, 3> boxes{};
    std::array<TVerticalCaption *, 3> captions{};
    QWidget *picker = nullptr;
    QTreeWidget *pickerTree = nullptr;
    QToolButton *pickerSelect = nullptr;
    QToolButton *pickerClose = nullptr;
    QMenu *KuaiJie = nullptr;

    QTextEdit *narrative() const { return boxes[0]; }
    QTextEdit *record() const { return boxes[1]; }
    QTextEdit *appendix() const { return boxes[2]; }

    // Text of a particular (combo or line edit) and setting it.
    static QString fieldText(const QWidget *w);
    static void setFieldText(QWidget *w, const QString &text);

    // Sets the three panel heights and the paper height; the appendix sits at
    // the paper's bottom.
    void setHeights(int narrative, int record, int appendix, int paper);

    // The popup's commands, on the box it was opened on (else the focused box).
    void N8Click();        // 全选
    void N6Click();        // 撤销
    void MenuItem1Click(); // 剪切
    void N3Click();        // 复制
    void N4Click();        // 粘贴
    void N9Click();        // 删除
    // The box the popup acts on next (set when the popup opens on a box).
    void setMenuTarget(QTextEdit *box) { m_menuTarget = box; }
    QTextEdit *menuTarget() const;

    // The font colour of the three boxes.
    void setBoxColour(const QColor &c);

  signals:
    // Enter pressed in the counselling-record box, before the line break goes in;
    // set *accept to false to keep the key from the box.
    void recordEnter(bool *accept);

  protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildHeader(const PaperNames &names);
    void buildPanels(const PaperNames &names);
    void buildPicker(const PaperNames &names);
    void buildMenu();
    void placePanels();

    std::array<int, 6> m_columns{};
    std::array<int, 3> m_heights{310, 168, 168};
    QTextEdit *m_menuTarget = nullptr;
    QList<QWidget *> m_enterChain; // counsellor, the six particulars, the narrative box
};

// Fonts of the paper: the labels' sans face and the boxes' Song face, each
// with the installed faces Qt falls back to for Chinese.
QFont paperLabelFont(int pixels, bool bold = false);
QFont paperBoxFont(int points);
// Prepares a text box of the paper: plain text, wrapping at the paper's width,
// no scrolling of its own, its role for the line heights.
void setupPaperBox(QTextEdit *box, paperlayout::BoxRole role, int points);
// The font colour of a box's whole text.
void setPaperBoxColour(QTextEdit *box, const QColor &colour);
