#pragma once
// The records window as a test drives it: its controls found once by their
// object names (the window keeps them to itself), and the steps a user takes
// with them. Shared by every test that opens the records window.
#include "records/editor/NewRecordEditor.h"
#include "records/editor/RecordDetailEditor.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>
#include <QtTest>

namespace velmo::test
{

class RecordsWindowDriver
{
  public:
    explicit RecordsWindowDriver(QWidget *window) : window(window)
    {
        leftPanel = get<QWidget>(window, "Panel1");
        nav = get<QTreeWidget>(leftPanel, "TreeView1");
        categories = get<QTreeWidget>(leftPanel, "TreeView2");
        searchPanel = get<QWidget>(leftPanel, "Panel7");
        name = get<QLineEdit>(searchPanel, "Edit1");
        number = get<QLineEdit>(searchPanel, "Edit2");
        counsellor = get<QLineEdit>(searchPanel, "Edit19");
        category = get<QLineEdit>(searchPanel, "Edit3");
        date = get<QLineEdit>(searchPanel, "Edit18");
        keyword = get<QLineEdit>(searchPanel, "EditGuanJianZi");
        sex = get<QComboBox>(searchPanel, "ComboBox1");
        age = get<QComboBox>(searchPanel, "ComboBox2");
        // The drop-down calendar belongs to its menu's action until it is first shown.
        auto *holder =
            qobject_cast<QWidgetAction *>(get<QToolButton>(searchPanel, "CalendarPicker1")->menu()->actions().value(0));
        calendar = holder ? qobject_cast<QCalendarWidget *>(holder->defaultWidget()) : nullptr;
        if (!calendar)
            qFatal("no calendar under CalendarPicker1");
        foldBar = get<QToolButton>(window, "SpeedButton16");
        picker = get<QFrame>(window, "Panel16");
        pickerTree = get<QTreeWidget>(picker, "TreeView5");

        listArea = get<QWidget>(window, "Panel6");
        list = get<QTreeWidget>(listArea, "ListView1");
        selectAll = get<QCheckBox>(list, "CheckBox1");
        status = get<QLabel>(listArea, "Label34");
        pageBox = get<QLineEdit>(listArea, "Edit");
        pageSizeBox = get<QLineEdit>(listArea, "Edits");
        jumpButton = get<QPushButton>(listArea, "BtnTiaoZhuan");
        busyPanel = get<QFrame>(listArea, "Panel15");
        newButton = get<QToolButton>(listArea, "ToolButton2");
        modifyButton = get<QToolButton>(listArea, "ToolButton3");
        deleteButton = get<QToolButton>(listArea, "ToolButton4");
        viewButton = get<QToolButton>(listArea, "ToolButton5");
        printButton = get<QToolButton>(listArea, "ToolButton7");
        exportButton = get<QToolButton>(listArea, "ToolButton6");
        exportAction = get<QAction>(window, "MenuItem3");
        newEditor = get<TNewRecordEditor>(window, "PageControl3");
        detail = get<TRecordDetailEditor>(window, "PageControl1");
    }

    // The record numbers (column "编号") in the list's order.
    QStringList rows() const
    {
        QStringList l;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            l << list->topLevelItem(i)->text(2);
        return l;
    }
    int rowCount() const { return list->topLevelItemCount(); }
    QTreeWidgetItem *row(int i) const { return list->topLevelItem(i); }
    // Makes row i the selected one, as a click on it does.
    void selectRow(int i) const { list->setCurrentItem(list->topLevelItem(i)); }
    // The row showing that record number; nullptr when none does.
    QTreeWidgetItem *rowOf(const QString &recordNumber) const
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(2) == recordNumber)
                return list->topLevelItem(i);
        return nullptr;
    }

    QString statusLine() const { return status->text(); }
    QString page() const { return pageBox->text(); }

    // The pager's buttons; a disabled one fails the test.
    void firstPage() const { click("BtnShouYe"); }
    void previousPage() const { click("BtnShangYiYe"); }
    void nextPage() const { click("BtnXiaYiYe"); }
    void lastPage() const { click("BtnWeiYe"); }
    void jumpTo(const QString &typed) const
    {
        pageBox->setText(typed);
        click("BtnTiaoZhuan");
    }

    // Chooses the navigation node of that caption.
    void selectNav(const QString &caption) const
    {
        const QList<QTreeWidgetItem *> found = nav->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        nav->setCurrentItem(found.first());
    }

    // Clicks the window's button of that object name.
    void click(const char *objectName) const
    {
        auto *b = get<QAbstractButton>(window, objectName);
        QVERIFY2(b->isEnabled(), objectName);
        b->click();
    }

    QWidget *window;
    // Left side: navigation, search panel, category filter, fold bar, category picker.
    QWidget *leftPanel;
    QTreeWidget *nav;
    QTreeWidget *categories;
    QWidget *searchPanel;
    QLineEdit *name, *number, *counsellor, *category, *date, *keyword;
    QComboBox *sex, *age;
    QCalendarWidget *calendar;
    QToolButton *foldBar;
    QFrame *picker;
    QTreeWidget *pickerTree;
    // Right side: the list area with its toolbar and pager, and the two editors.
    QWidget *listArea;
    QTreeWidget *list;
    QCheckBox *selectAll;
    QLabel *status;
    QLineEdit *pageBox, *pageSizeBox;
    QPushButton *jumpButton;
    QFrame *busyPanel;
    QToolButton *newButton, *modifyButton, *deleteButton, *viewButton, *printButton, *exportButton;
    QAction *exportAction;
    TNewRecordEditor *newEditor;
    TRecordDetailEditor *detail;

  private:
    template <class T> static T *get(QObject *root, const char *objectName)
    {
        T *c = root->findChild<T *>(QString::fromLatin1(objectName));
        if (!c)
            qFatal("no control %s", objectName);
        return c;
    }
};

} // namespace velmo::test
