#pragma once
#include <QDialog>

// The company information window.
class THGongXiXinXi : public QDialog {
    Q_OBJECT
public:
    explicit THGongXiXinXi(QWidget *parent = nullptr);
};

extern THGongXiXinXi *HGongXiXinXi;
