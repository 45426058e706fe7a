#pragma once
#include <QWidget>

// The records window, hosted as a tab of the main window.
class THDangAnGuanLi : public QWidget {
    Q_OBJECT
public:
    explicit THDangAnGuanLi(QWidget *parent = nullptr);
};
