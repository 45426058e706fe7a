#pragma once
// The records window "咨询档案系统", hosted as a tab of the main window: the
// paged record list with its search panel and category filter on the left,
// and on the right either the list area or one of the two editors.
#include "records/RecordsHost.h"
#include "records/list/ListCounter.h"
#include "records/list/NavigationRules.h"
#include "shared/tables/RecordTable.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TNewRecordEditor;
class TRecordDetailEditor;

class THDangAnGuanLi : public QWidget, public RecordsHost
{
    Q_OBJECT
  public:
    explicit THDangAnGuanLi(QWidget *parent = nullptr);
    ~THDangAnGuanLi() override;

    // RecordsHost
    void showList(bool refresh) override;
    void showEditor(QWidget *page) override;
    QWidget *window() override { return this; }
    using QWidget::window;

    // After another desk's restore and the login that followed: the list and
    // the category trees are read again; an open editor keeps its text.
    void databaseReplaced();

    // The record number of the selected row (column "编号"); empty when none.
    QString selectedNumber() const;

    // Rows per page (the page size box), and the column of the last header
    // click (-1 before the first).
    qint64 rowsPerPage() const { return Xing_shu; }
    int sortColumn() const { return ColumnToSort; }

  public slots:
    void ToolButton0Click();  // "刷新档案"
    void ToolButton2Click();  // "新建档案"
    void ToolButton3Click();  // "修改档案"
    void ToolButton4Click();  // "删除档案"
    void ToolButton5Click();  // "查看档案"
    void ToolButton7Click();  // "打印档案"
    void ToolButton6Click();  // "导出档案": runs MenuItem3
    void MenuItem3Click();    // "批量导出档案信息"
    void MenuItem4Click();    // "批量导出PDF档案"
    void ToolButton13Click(); // "退出"
    void ChaXunClick();       // "查询"
    void ChongZhiClick();     // "重置"
    void SW_ShuXing();        // "生成树形": rebuilds the category filter tree
    void CL_SQL_TZ();         // loads the page PageCount names
    // An administrator gives the selected record another owner (the list's
    // context menu, "更改档案所有者…").
    void changeOwner();

  private:
    // The checked rows to the generator through send, behind the busy panel.
    void BatchExport(const std::function<void(const QStringList &)> &send);
    void FormShow();
    void buildLeft(QWidget *panel);
    QWidget *buildSearchPanel();
    void buildRight(QWidget *panel);
    QWidget *buildToolbar();
    QWidget *buildPager();
    void buildPicker();
    void buildBusyPanel();

    void TreeView1Change();
    void TreeView2Change();
    void SpeedButton16Click();
    void SpeedButton17Click();
    void SpeedButton18Click();
    void SpeedButton19Click();
    void ListView1SelectItem();
    void ListView1Click();
    void ListView1DblClick();
    void ListView1ColumnClick(int column);
    void CheckBox1Click(bool checked);
    void EditsChange(const QString &text);
    void ShouYeClick();
    void ShangYiYeClick();
    void XiaYiYeClick();
    void WeiYeClick();
    void TiaoZhuanClick();

    // The current filter's list anew: page 1 at once, the total (and with
    // it the status line and the pager) once counted.
    void startList(bool zeroStatus);
    // A fresh count for the current filter: page 1, or an empty list for none.
    void showCount(qint64 n, bool zeroStatus);
    // The count of the list shown has come in (or failed).
    void countArrived(quint64 generation, const recordlist::CountResult &r);
    // A pager step that needs the total waits for it here.
    void awaitCount();
    void loadPage(qint64 page);
    void fillList(const velmo::Rows &rows);
    // Signed records get a mark beside their number and the signer with the
    // time as their tooltip.
    void markSigned(const QList<QTreeWidgetItem *> &items);
    void showExcerpts();
    void clearList();
    qint64 checkedCount() const;
    bool pageBox(qint64 *page);
    void showListArea();
    // The window's "退出" path: its question, then the open editor's own exit.
    bool mayLeave();
    // windowModified: an editor is open whose text a close could lose.
    void markOpenEditor();
    // Selects the navigation node of that caption without handling it.
    void highlightNode(const QString &caption);
    void setLeftLayout(recordlist::LeftLayout layout);
    void placeColumns();
    void placeSelectAll();
    void placeBusyPanel();

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    // Paging state. The current page is the number in the page box `Edit`.
    qint64 Xing_shu = 30;                // rows per page
    qint64 RowCount = 0;                 // records matching the current filter
    qint64 MaxPageCount = 0;             // pages
    qint64 money = 0;                    // rows on the last page
    qint64 PageCount = 0;                // highest rank of the current page
    velmo::RecordTable::Filter TiaoJian; // the current filter
    int ColumnToSort = -1;               // column of the last header click

    // Left side
    QWidget *Panel1 = nullptr;
    QTreeWidget *TreeView1 = nullptr; // navigation
    QWidget *Panel7 = nullptr;        // search panel
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit19 = nullptr, *Edit3 = nullptr, *Edit18 = nullptr;
    QLineEdit *EditGuanJianZi = nullptr; // "内容关键字": words inside the record texts
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QToolButton *SpeedButton17 = nullptr;   // opens the category picker
    QToolButton *CalendarPicker1 = nullptr; // date picker: a calendar that drops down
    QCalendarWidget *CalendarPicker1Calendar = nullptr;
    QPushButton *BtnChaXun = nullptr, *BtnChongZhi = nullptr;
    QTreeWidget *TreeView2 = nullptr;     // category filter
    QToolButton *SpeedButton16 = nullptr; // fold bar
    // Right side
    QWidget *Panel2 = nullptr;
    QWidget *Panel6 = nullptr; // list area
    QToolButton *ToolButton0 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton4 = nullptr,
                *ToolButton5 = nullptr, *ToolButton7 = nullptr, *ToolButton6 = nullptr, *ToolButton13 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QWidget *Panel3 = nullptr; // pager
    QComboBox *ColorBox2 = nullptr;
    QSpinBox *SpinEdit2 = nullptr;
    QLabel *Label34 = nullptr;
    QPushButton *BtnShouYe = nullptr, *BtnShangYiYe = nullptr, *BtnXiaYiYe = nullptr, *BtnWeiYe = nullptr,
                *BtnTiaoZhuan = nullptr;
    QLineEdit *Edits = nullptr; // page size
    QLineEdit *Edit = nullptr;  // page number
    QFrame *Panel15 = nullptr;  // busy panel of the batch export
    TNewRecordEditor *PageControl3 = nullptr;
    TRecordDetailEditor *PageControl1 = nullptr;
    // Floating category picker of the search panel
    QFrame *Panel16 = nullptr;
    QTreeWidget *TreeView5 = nullptr;
    QPushButton *SpeedButton18 = nullptr, *SpeedButton19 = nullptr;
    // Export menu; the user reaches it through the arrow of ToolButton6
    QMenu *DaoChu = nullptr;
    QAction *MenuItem3 = nullptr;
    QAction *MenuItem4 = nullptr; // "批量导出PDF档案"

    bool m_shown = false;
    bool m_filling = false; // programmatic changes to the list run no click handler
    // Rows of known rank under the current filter and count, so that the
    // pages next to the one shown are cut out from there.
    QList<velmo::RecordTable::RankKey> m_known;
    // The count running for the list shown: which list it is for (answers
    // for older lists are dropped), and the first page's rows, whose ranks
    // the total gives.
    std::unique_ptr<recordlist::ListCounter> m_counter;
    quint64 m_listGeneration = 0;
    bool m_countPending = false;
    bool m_countZeroStatus = false;
    std::shared_future<recordlist::CountResult> m_countFuture;
    velmo::Rows m_firstRows;

  public:
    // Whether the list shown still waits for its total.
    bool countPending() const { return m_countPending; }
};
