#pragma once
// The category management window: adds categories beside or below the
// selected one, renames and deletes them. The main window opens a new
// instance modally and destroys it afterwards; one more is created at
// start-up and never shown.
#include <QDialog>
#include <QString>
#include <memory>

class QTreeWidgetItem;
class TTreeUtils;
namespace Ui
{
class THDangAnLeiBie;
}

// State the window's handlers share; it outlives every instance of the
// window and is kept from one opening to the next.
namespace YDangAnLeiBie
{
// The selected category's id as decimal text: "0" the root, "-1" nothing
// selected, empty until a node has been selected.
extern QString ID;
// The armed action of "确定": "1" add a sibling, "2" add a child, "3" rename, empty none.
extern QString GongNeng;
} // namespace YDangAnLeiBie

class THDangAnLeiBie : public QDialog
{
    Q_OBJECT
  public:
    explicit THDangAnLeiBie(QWidget *parent = nullptr);
    ~THDangAnLeiBie() override;

    TTreeUtils *TreeUtil() const { return m_treeUtil.get(); }

  public slots:
    void TreeView1Change(QTreeWidgetItem *node);
    void btnAddClick();
    void btnAddChildClick();
    void btnDeleteClick();
    void SpeedButton2Click();
    void SpeedButton3Click();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void armAdd(const QString &action);
    void rename();

    // The controls, laid out in YDangAnLeiBie.ui.
    std::unique_ptr<Ui::THDangAnLeiBie> ui;
    std::unique_ptr<TTreeUtils> m_treeUtil;
    bool m_centred = false;
    // The category to select again once the refill after its rename is shown.
    qint64 m_reselect = -1;
};

extern THDangAnLeiBie *HDangAnLeiBie;
