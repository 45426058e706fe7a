#pragma once
#include <QWidget>

// The document generator's one window.
class THTessaro : public QWidget {
    Q_OBJECT
public:
    explicit THTessaro(QWidget *parent = nullptr);
};

extern THTessaro *HTessaro;
