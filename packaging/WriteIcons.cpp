// Writes the program's picture as the icon theme's PNG files for the package:
// WriteIcons <folder> <size>... gives <folder>/<size>x<size>/apps/velmo.png.
#include "art/Art.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A folder and at least one size are required. Too few arguments end with status 2, which
    // differs from the status 1 of a failed write.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s FOLDER SIZE...\n", argv[0]);
        return 2;
    }
    // Sizes start at the third argument. For example, "WriteIcons out 16 48" writes
    // out/16x16/apps/velmo.png, then out/48x48/apps/velmo.png.
    for (qsizetype i = 2; i < args.size(); ++i) {
        const int size = args[i].toInt();
        const QString folder = QDir(args[1]).filePath(QStringLiteral("%1x%1/apps").arg(size));
        // A non-positive or non-numeric size (toInt gives 0), a folder that cannot be made, or a
        // failed PNG save stops at once, and the sizes before it stay written.
        if (size <= 0 || !QDir().mkpath(folder) ||
            !velmo::art::iconAt(velmo::art::Icon::App, size).save(QDir(folder).filePath(QStringLiteral("velmo.png")), "PNG")) {
            std::fprintf(stderr, "cannot write the %s pixel icon into %s\n", qPrintable(args[i]), qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
