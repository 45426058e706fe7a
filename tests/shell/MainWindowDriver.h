#pragma once
// The main window as a test drives it: its tabbed work area found once by
// its object name (the window keeps it to itself).
#include <QAbstractButton>
#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>

namespace velmo::test
{

class MainWindowDriver
{
  public:
    // Before any window is hosted: the records window holds a "PageControl1" of its own.
    explicit MainWindowDriver(QMainWindow *window)
        : window(window),
          tabs(window->centralWidget()->findChild<QTabWidget *>(QStringLiteral("PageControl1"), Qt::FindDirectChildrenOnly))
    {
        if (!tabs)
            qFatal("no work area PageControl1");
    }

    int tabCount() const { return tabs->count(); }
    QString tabText(int i) const { return tabs->tabText(i); }
    int currentTab() const { return tabs->currentIndex(); }
    void showTab(int i) const { tabs->setCurrentIndex(i); }
    // The close button of tab i (the welcome tab has none).
    QAbstractButton *closeButton(int i) const
    {
        return qobject_cast<QAbstractButton *>(tabs->tabBar()->tabButton(i, QTabBar::RightSide));
    }

    QMainWindow *window;
    QTabWidget *tabs;
};

} // namespace velmo::test
