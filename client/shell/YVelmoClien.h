#pragma once
#include <QIcon>
#include <QList>
#include <QMainWindow>

// The client's main window: the frame of the whole client.
class THVelmoClient : public QMainWindow {
    Q_OBJECT
public:
    explicit THVelmoClient(QWidget *parent = nullptr);

    // True when another copy was already running; the program then ends.
    bool refusedSecondCopy() const { return m_refused; }

    // The login identity, filled at login.
    QString I_YuanGongID, C_XingMing, C_MingCheng, C_JianCheng, I_DianHua, I_ChuanZhen, C_Email, C_LianXiRen, C_QQ,
        C_DiZhi, C_JianJie;
    // The icons of the records window's category trees: 0 a category with
    // subcategories, 1 one without, 2 an expanded one.
    QList<QIcon> Imag_ShuXing;

private:
    bool m_refused = false;
};

extern THVelmoClient *HVelmoClient;
