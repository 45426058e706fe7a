#pragma once
#include <QDialog>

// The operator window.
class THCaoZuoYuanGongXiangXi : public QDialog {
    Q_OBJECT
public:
    explicit THCaoZuoYuanGongXiangXi(QWidget *parent = nullptr);
    QString Var_GongNeng; // "1" add, "2" modify
};

extern THCaoZuoYuanGongXiangXi *HCaoZuoYuanGongXiangXi;
