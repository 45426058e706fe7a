#pragma once
#include <QDialog>
#include <memory>

namespace Ui
{
class THGongXiXinXi;
}

// The company information window: edits the practice's own details, the
// single row of table 001. It adds the row when the table is empty and edits
// it otherwise; every showing reads the row again.
class THGongXiXinXi : public QDialog
{
    Q_OBJECT
  public:
    explicit THGongXiXinXi(QWidget *parent = nullptr);
    ~THGongXiXinXi() override;

    // Reads the first row into the boxes, or empties them when there is none.
    void FormShow();
    // Saves: adds the row or edits it, in one transaction.
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    // The controls, laid out in YGongXiXinXi.ui. The boxes carry the names
    // of their columns: C_MingCheng 公司名称 and C_JianCheng 公司简称
    // (required), I_DianHua, I_ChuanZhen, C_QQ, C_Email, C_DiZhi (drop-downs
    // with free text), C_JianJie 公司简介; Button1 确定, Button2 退出.
    std::unique_ptr<Ui::THGongXiXinXi> ui;
};

extern THGongXiXinXi *HGongXiXinXi;
