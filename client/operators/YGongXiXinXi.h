#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The company information window: edits the practice's own details, the
// single row of table 001. It adds the row when the table is empty and edits
// it otherwise; every showing reads the row again.
class THGongXiXinXi : public QDialog
{
    Q_OBJECT
  public:
    explicit THGongXiXinXi(QWidget *parent = nullptr);

    // The boxes carry the names of their columns.
    QLineEdit *C_MingCheng = nullptr;    // 公司名称 (required)
    QComboBox *C_JianCheng = nullptr;    // 公司简称 (required)
    QComboBox *I_DianHua = nullptr;      // 公司电话
    QComboBox *I_ChuanZhen = nullptr;    // 公司传真
    QComboBox *C_QQ = nullptr;           // QQ
    QComboBox *C_Email = nullptr;        // 电子信箱
    QComboBox *C_DiZhi = nullptr;        // 公司地址
    QPlainTextEdit *C_JianJie = nullptr; // 公司简介
    QPushButton *Button1 = nullptr;      // 确定
    QPushButton *Button2 = nullptr;      // 退出

    // Reads the first row into the boxes, or empties them when there is none.
    void FormShow();
    // Saves: adds the row or edits it, in one transaction.
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    QComboBox *addCombo(const QString &name);
};

extern THGongXiXinXi *HGongXiXinXi;
