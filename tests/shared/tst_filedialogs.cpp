// The file dialogs of both programs (export, photo), as the user meets them:
// the first one starts in the user's Documents folder, never in the folder
// the program was started from; each purpose then starts where its last
// file was chosen, remembered per user; the photo dialog offers every kind
// of picture the window stores.
#include "common/TestSupport.h"
#include "shared/Seams.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using velmo::Shell;

class TstFileDialogs : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void startFolders_data();
    void startFolders();
    void datesInTheProgramsStyle();

  private:
    QTemporaryDir m_home;
    QString path(const QString &rel) const { return m_home.filePath(rel); }
};

namespace
{

struct Seen {
    QString folder;
    QStringList filters;
};

// Runs `open`, answering the real dialog it shows with `answer` once it is
// up. The dialog reads its folder on a thread of its own and may put its
// own name in the box while it does: the answer goes in until it stays.
Seen answered(const std::function<QString()> &open, const QString &answer, QString *returned)
{
    Seen seen;
    int steady = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        if (seen.folder.isEmpty()) {
            seen.folder = dlg->directory().absolutePath();
            seen.filters = dlg->nameFilters();
        }
        if (dlg->selectedFiles() != QStringList{answer}) {
            steady = 0;
            if (dlg->directory() != QFileInfo(answer).absoluteDir())
                dlg->setDirectory(QFileInfo(answer).absolutePath());
            // Typed, as the user would.
            if (auto *name = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(answer).fileName());
            return;
        }
        if (++steady < 5)
            return;
        poll.stop();
        static_cast<QDialog *>(dlg)->done(QDialog::Accepted);
    });
    poll.start();
    *returned = open();
    return seen;
}

} // namespace

void TstFileDialogs::initTestCase()
{
    QVERIFY(m_home.isValid());
    // A user of our own: Documents and the per-user settings in the test's folder.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
    for (const char *dir : {"Documents", "programs", "Out", "Pics", "Gone"})
        QVERIFY(QDir().mkpath(path(QString::fromLatin1(dir))));
    QVERIFY(QDir::setCurrent(path(QStringLiteral("programs"))));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(path(QStringLiteral("Pics/face.png")), "PNG"));
    QVERIFY(img.save(path(QStringLiteral("Gone/face.jpeg")), "JPG"));
}

void TstFileDialogs::startFolders_data()
{
    // In this order, one user: each row sees what the rows before it chose.
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QString>("startsIn");
    QTest::addColumn<QString>("choose");
    QTest::newRow("first export") << "export"
                                  << "Documents"
                                  << "Out/a.doc";
    QTest::newRow("second export: where the first went") << "export"
                                                         << "Out"
                                                         << "Out/b.doc";
    QTest::newRow("first photo: its own purpose") << "photo"
                                                  << "Documents"
                                                  << "Gone/face.jpeg";
    QTest::newRow("photo again") << "photo"
                                 << "Gone"
                                 << "Pics/face.png";
    QTest::newRow("photo after its folder went") << "photo"
                                                 << "Pics"
                                                 << "";
    QTest::newRow("export still") << "export"
                                  << "Out"
                                  << "";
}

void TstFileDialogs::startFolders()
{
    QFETCH(QString, purpose);
    QFETCH(QString, startsIn);
    QFETCH(QString, choose);
    const bool photo = purpose == QLatin1String("photo");
    if (QTest::currentDataTag() == QLatin1String("photo after its folder went")) {
        QVERIFY(QDir(path(QStringLiteral("Gone"))).removeRecursively());
        startsIn = QStringLiteral("Pics");
    }
    const QString answer = choose.isEmpty() ? path(startsIn + QStringLiteral("/z.doc")) : path(choose);
    QString returned;
    const Seen seen = answered(
        [&] {
            return photo ? Shell::getOpenFileName(nullptr, QStringLiteral("导入图片"), QStringLiteral("图片(*.jpg *.jpeg *.png)"),
                                                  QStringLiteral("photo"))
                         : Shell::getSaveFileName(nullptr, QStringLiteral("导出"),
                                                  QStringLiteral("Microsoft Office Word文件(*.doc)"), QStringLiteral("doc"));
        },
        photo && choose.isEmpty() ? path(QStringLiteral("Pics/face.png")) : answer, &returned);
    QCOMPARE(seen.folder, path(startsIn));
    QVERIFY(seen.folder != QDir::currentPath());
    if (photo)
        QCOMPARE(seen.filters, QStringList{QStringLiteral("图片(*.jpg *.jpeg *.png)")});
    if (!choose.isEmpty())
        QCOMPARE(returned, answer);
    // Kept with the user, not beside the programs.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("config/velmo/Folders.conf"))));
    QVERIFY(QDir(path(QStringLiteral("programs"))).isEmpty());
}

// The tests run under C.UTF-8, as a desk started from a bare session does:
// the list's dates are still the program's own, not "15 Dec".
void TstFileDialogs::datesInTheProgramsStyle()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("Dated"))));
    QFile f(path(QStringLiteral("Dated/note.doc")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(10, 32)), QFileDevice::FileModificationTime));
    f.close();
    QString shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        if (dlg->directory().absolutePath() != path(QStringLiteral("Dated")))
            dlg->setDirectory(path(QStringLiteral("Dated")));
        auto *view = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!view)
            return;
        const QAbstractItemModel *m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
            if (m->index(r, 0, view->rootIndex()).data().toString() == QLatin1String("note.doc")) {
                shown = m->index(r, 3, view->rootIndex()).data().toString();
                poll.stop();
                dlg->reject();
                return;
            }
        }
    });
    poll.start();
    QCOMPARE(Shell::getSaveFileName(nullptr, QStringLiteral("导出"), QStringLiteral("Microsoft Office Word文件(*.doc)"),
                                    QStringLiteral("doc"), QStringLiteral("dated")),
             QString());
    QCOMPARE(shown, QStringLiteral("2026-12-15 10:32"));
}

QTEST_MAIN(TstFileDialogs)
#include "tst_filedialogs.moc"
