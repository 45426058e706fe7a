#include "YTessaro.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    HTessaro = new THTessaro;
    HTessaro->show();
    return app.exec();
}
