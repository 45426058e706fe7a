#pragma once
#include <QDialog>

// The category management window.
class THDangAnLeiBie : public QDialog {
    Q_OBJECT
public:
    explicit THDangAnLeiBie(QWidget *parent = nullptr);
};

extern THDangAnLeiBie *HDangAnLeiBie;
