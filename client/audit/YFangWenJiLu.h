#pragma once
// "访问记录": the entries of one record (who opened, changed, printed or
// exported it, and when), newest first, from the detail editor.
#include <QDialog>
#include <memory>

namespace Ui
{
class THFangWenJiLu;
}

class THFangWenJiLu : public QDialog
{
    Q_OBJECT
  public:
    // The newest entries this view lists.
    static constexpr int kShown = 200;

    THFangWenJiLu(qint64 recordId, const QString &recordNumber, QWidget *parent = nullptr);
    ~THFangWenJiLu() override;

  private:
    // The controls, laid out in YFangWenJiLu.ui.
    std::unique_ptr<Ui::THFangWenJiLu> ui;
};
