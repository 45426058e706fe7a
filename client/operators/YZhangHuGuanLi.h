#pragma once
// The account list of an administrator ("操作员工管理"): every account of
// table 003 with its role and state; add, modify, disable or enable, reset
// a password; and the practice's setting "咨询师可查看全部档案". Accounts are
// never deleted: the records and the audit log name them.
#include <QDialog>
#include <memory>

namespace Ui
{
class THZhangHuGuanLi;
}

class THZhangHuGuanLi : public QDialog
{
    Q_OBJECT
  public:
    explicit THZhangHuGuanLi(QWidget *parent = nullptr);
    ~THZhangHuGuanLi() override;

    void TianJiaClick();      // "添加"
    void XiuGaiClick();       // "修改"
    void TingYongClick();     // "停用" / "启用"
    void ChongZhiMiMaClick(); // "重置密码"
    void QuanBuClick();       // the setting's check box
    // Reads the accounts again (after each change, and when shown).
    void refresh();
    // The number of the chosen row; empty when none is chosen.
    QString chosenNumber() const;

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void updateButtons();

    // The controls, laid out in YZhangHuGuanLi.ui.
    std::unique_ptr<Ui::THZhangHuGuanLi> ui;
};
