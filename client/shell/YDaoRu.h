#pragma once
#include <QDialog>

// The exit screen.
class THDaoRu : public QDialog {
    Q_OBJECT
public:
    explicit THDaoRu(QWidget *parent = nullptr);
};

extern THDaoRu *HDaoRu;
