#pragma once
// What the shell's window tests share: a home of their own (launchers, the
// single-instance lock) so that parallel test runs and the user's own
// running client never meet, and a way to act on a modal window once it is up.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace velmo::test
{

inline void useHomeOf(const QTemporaryDir &home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
}

// Runs `act` on the first modal window other than `except` once it is shown.
inline void whenModal(std::function<void(QWidget *)> act, QWidget *except = nullptr)
{
    auto *poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("whenModal"));
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, except] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == except || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(w);
    });
    poll->start();
}

// Drops the actions that a failed test left waiting.
inline void cancelModalActions()
{
    const auto polls = qApp->findChildren<QTimer *>(QStringLiteral("whenModal"), Qt::FindDirectChildrenOnly);
    qDeleteAll(polls);
}

} // namespace velmo::test
