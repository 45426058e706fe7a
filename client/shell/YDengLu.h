#pragma once
#include <QDialog>

// The login window.
class THDengLu : public QDialog {
    Q_OBJECT
public:
    explicit THDengLu(QWidget *parent = nullptr);
};

extern THDengLu *HDengLu;
