#pragma once
// "访问记录": the entries of one record (who opened, changed, printed or
// exported it, and when), newest first, from the detail editor.
#include <QDialog>

class QLabel;
class QTreeWidget;

class THFangWenJiLu : public QDialog
{
    Q_OBJECT
  public:
    // The newest entries this view lists.
    static constexpr int kShown = 200;

    THFangWenJiLu(qint64 recordId, const QString &recordNumber, QWidget *parent = nullptr);

    QTreeWidget *ListView1 = nullptr;
    QLabel *Label1 = nullptr;
};
