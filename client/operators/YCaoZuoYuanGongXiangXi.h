#pragma once
// The operator window: creates (mode "1") or edits (mode "2") an account of
// table 003. Opened modally, a new instance each time: by the login window
// to create the practice's first account "CZ001"; by the account list of an
// administrator to add an account (the next free number, a role chosen) or
// to modify the chosen one; by the main window on one's own account, where
// number and role cannot be changed.
#include "shared/Db.h"
#include "shared/tables/RowWriter.h"

#include <QByteArray>
#include <QDialog>

#include <memory>

class QAction;
class QMenu;
namespace Ui
{
class THCaoZuoYuanGongXiangXi;
}

class THCaoZuoYuanGongXiangXi : public QDialog
{
    Q_OBJECT
  public:
    explicit THCaoZuoYuanGongXiangXi(QWidget *parent = nullptr);
    ~THCaoZuoYuanGongXiangXi() override;
    QString Var_GongNeng;    // "1" add, "2" modify; set before the window is shown
    QString Var_BianHao;     // the account modify works on; empty: "CZ001"
    bool Var_GuanLi = false; // opened by an administrator: the role can be chosen, an add takes the next number
    // Shows "账户管理" (an administrator of a practice with one account): it
    // closes the window with the result OpenAccountList.
    bool Var_ZhangHuLieBiao = false;
    static constexpr int OpenAccountList = 2;

    // Handlers.
    void BaoCunClick();      // "保存", and Enter in the date picker
    void TuiChuClick();      // "退出"
    void DaoRuTuPianClick(); // "导入图片", and a click on the picture

    // The JPEG bytes the picture box holds; empty when it shows no photo.
    QByteArray photoJpeg() const { return m_photo; }

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    // The window's internal commands, items of the menu ShiWo that no control shows.
    void chaXun();
    void xianShi();
    void qingKong();
    void prepareAdd();
    void setPhoto(const QByteArray &jpeg);
    bool hasStoredPhrase() const;
    // Save's steps: the password and the phrase typed as required and twice
    // alike; the boxes as columns; the new account stored, or the changes.
    bool secretsConfirmed(bool modify);
    velmo::Fields typedFields() const;
    void saveNew(velmo::Fields f);
    void saveChanges(velmo::Fields f);

    QMenu *ShiWo = nullptr;
    QAction *SJ_ChaXun = nullptr;   // 查询员工
    QAction *SJ_XianShi = nullptr;  // 显示数据
    QAction *SJ_QingKong = nullptr; // 清空数据

    // The controls, laid out in YCaoZuoYuanGongXiangXi.ui.
    std::unique_ptr<Ui::THCaoZuoYuanGongXiangXi> ui;

    // The operator that SJ_ChaXun found (the data module's operator query of old).
    velmo::Row m_row;
    bool m_found = false;
    bool m_lookupFailed = false;
    bool m_prepared = false;
    QByteArray m_photo;
};

extern THCaoZuoYuanGongXiangXi *HCaoZuoYuanGongXiangXi;
