#pragma once
// Two panels of the records window as widgets of their own: the search panel
// ("Panel7") and the pager under the list ("Panel3"). Each builds and lays out
// its controls under their old object names; the window connects them to its
// handlers, which stay in the window.
#include <QFrame>
#include <QList>

class ElidedLabel;
class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace recordspanels
{
// A push button of the window: named, and never the default button.
QPushButton *pushButton(const QString &name, const QString &text, QWidget *parent);
} // namespace recordspanels

// "档案搜索查询": the search fields, each limited to the length a search
// takes, and the buttons 查询 and 重置.
class TRecordsSearchPanel : public QWidget
{
  public:
    explicit TRecordsSearchPanel(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit19 = nullptr, *Edit3 = nullptr, *Edit18 = nullptr;
    QLineEdit *EditGuanJianZi = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QToolButton *SpeedButton17 = nullptr;
    QToolButton *CalendarPicker1 = nullptr; // a calendar drops down; a date picked goes into Edit18
    QCalendarWidget *CalendarPicker1Calendar = nullptr;
    QPushButton *BtnChaXun = nullptr, *BtnChongZhi = nullptr;

    // The fields where Enter searches: every one but the counsellor's.
    QList<QLineEdit *> searchOnEnter() const;
};

// The line under the list: the colour and size of the list's text, the
// status line, and the pager with its page size and page number boxes
// (digits only).
class TRecordsPager : public QFrame
{
  public:
    explicit TRecordsPager(QWidget *parent = nullptr);

    QComboBox *ColorBox2 = nullptr;
    QSpinBox *SpinEdit2 = nullptr;
    ElidedLabel *Label34 = nullptr;
    QPushButton *BtnShouYe = nullptr, *BtnShangYiYe = nullptr, *BtnXiaYiYe = nullptr, *BtnWeiYe = nullptr,
                *BtnTiaoZhuan = nullptr;
    QLineEdit *Edits = nullptr; // page size
    QLineEdit *Edit = nullptr;  // page number
};
