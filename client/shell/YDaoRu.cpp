/*
 * Shows the exit screen, counts it down and ends the program, either when the count runs out or at
 * once from the "直接退出" label. startCountdown resets the shared counters YDaoRu::s and YDaoRu::s1,
 * starts the one-second timer and asks ExitBackup to run. Each tick goes through ZiDongTimer, and
 * the last one calls endProgram, as do the label and a close from the window system. endProgram
 * waits while a backup is running, emits ending, fades the window out and then runs the
 * replaceable endProgramHandler. One animation does both the fade-in in showEvent and the
 * fade-out.
 */
#include "shell/YDaoRu.h"

#include "art/Art.h"
#include "backup/ExitBackup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

THDaoRu *HDaoRu = nullptr;

namespace YDaoRu
{
// s counts the ticks since startCountdown, and s1 is the number on the screen, always 8 minus s.
int s = 0;
int s1 = 0;
} // namespace YDaoRu

namespace
{
constexpr int kWidth = 1158;
constexpr int kHeight = 658;
constexpr int kCorner = 28; // corner ellipse, 28 x 28
constexpr int kFadeMs = 1000;
} // namespace

THDaoRu::THDaoRu(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HDaoRu"));
    setWindowTitle(QStringLiteral("系统退出"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    QPainterPath outline;
    // The radius is half the corner ellipse, 14 px. The mask is built from a polygon, so its
    // corners are stepped rather than smoothed.
    outline.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCorner / 2.0, kCorner / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    // Both labels sit on the plate that the background draws at the lower right.
    DaoJiShi = new QLabel(QStringLiteral("8"), this);
    DaoJiShi->setObjectName(QStringLiteral("DaoJiShi"));
    DaoJiShi->setGeometry(kWidth - 406, kHeight - 97, 64, 64);
    DaoJiShi->setAlignment(Qt::AlignCenter);
    DaoJiShi->setFont(velmo::art::uiFont(40, true));
    DaoJiShi->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    ZhiJieTuiChu = new QLabel(QStringLiteral("直接退出"), this);
    ZhiJieTuiChu->setObjectName(QStringLiteral("ZhiJieTuiChu"));
    ZhiJieTuiChu->setGeometry(kWidth - 196, kHeight - 87, 150, 44);
    ZhiJieTuiChu->setAlignment(Qt::AlignCenter);
    ZhiJieTuiChu->setFont(velmo::art::uiFont(19, true));
    ZhiJieTuiChu->setCursor(Qt::PointingHandCursor);
    ZhiJieTuiChu->setAttribute(Qt::WA_Hover);
    ZhiJieTuiChu->setStyleSheet(QStringLiteral("QLabel { color: white; border: 1px solid rgba(255, 255, 255, 170);"
                                               " border-radius: 22px; background: rgba(255, 255, 255, 25); }"
                                               "QLabel:hover { background: rgba(255, 255, 255, 70); }"));
    // With this filter the dialog handles the label's mouse events and makes the label act as a
    // button.
    ZhiJieTuiChu->installEventFilter(this);

    BeiFenTiShi = new QLabel(this);
    BeiFenTiShi->setObjectName(QStringLiteral("BeiFenTiShi"));
    BeiFenTiShi->setGeometry(48, kHeight - 87, kWidth - 520, 44);
    BeiFenTiShi->setFont(velmo::art::uiFont(16));
    BeiFenTiShi->setWordWrap(true);
    BeiFenTiShi->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    ZiDongBeiFen = new ExitBackup(this);
    // A note flagged as a problem turns bold and light red. A later ordinary note turns it white
    // again.
    connect(ZiDongBeiFen, &ExitBackup::note, this, [this](const QString &text, bool problem) {
        BeiFenTiShi->setText(text);
        BeiFenTiShi->setStyleSheet(problem ? QStringLiteral("color: #ffd6d0; font-weight: bold; background: transparent;")
                                           : QStringLiteral("color: white; background: transparent;"));
    });
    // backupFinished does nothing unless endProgram was held back by this backup.
    connect(ZiDongBeiFen, &ExitBackup::finished, this, &THDaoRu::backupFinished);

    ZiDong = new QTimer(this);
    ZiDong->setObjectName(QStringLiteral("ZiDong"));
    ZiDong->setInterval(1000);
    connect(ZiDong, &QTimer::timeout, this, &THDaoRu::ZiDongTimer);

    // The same animation runs the fade-in from showEvent and the fade-out from endProgram.
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(kFadeMs);
}

void THDaoRu::setFadeDuration(int ms)
{
    // A negative duration counts as 0, and 0 makes endProgram finish at once without fading.
    m_fade->setDuration(qMax(0, ms));
}

void THDaoRu::startCountdown()
{
    // The counters are reset here, so a countdown restarted after a failed backup runs the full 8
    // seconds again.
    YDaoRu::s = 0;
    YDaoRu::s1 = 8;
    DaoJiShi->setText(QStringLiteral("8"));
    ZiDong->start();
    // Whether a backup really starts is decided by ExitBackup. A running backup holds back any end
    // until it finishes.
    ZiDongBeiFen->startIfDue();
}

void THDaoRu::backupFinished(bool ok)
{
    if (!m_endAfterBackup)
        return;
    m_endAfterBackup = false;
    // A failure stays on the screen for a full countdown, to be read.
    if (ok)
        endProgram();
    else
        startCountdown();
}

void THDaoRu::ZiDongTimer()
{
    // From startCountdown the ticks show 7, 6, … 1. On the eighth tick s1 is still 1, so the
    // program ends about eight seconds after the 8 first appeared.
    if (YDaoRu::s1 == 1) {
        endProgram();
        return;
    }
    ++YDaoRu::s;
    YDaoRu::s1 = 8 - YDaoRu::s;
    DaoJiShi->setText(QString::number(YDaoRu::s1));
}

void THDaoRu::ZhiJieTuiChuClick()
{
    endProgram();
}

void THDaoRu::endProgram()
{
    // m_ending is never reset, so the fade and the handler run at most once per dialog.
    if (m_ending)
        return;
    // Half a backup is no backup: the program ends once it is complete.
    if (ZiDongBeiFen->isRunning()) {
        // The timer is stopped so that no tick calls endProgram again while the backup runs.
        // backupFinished picks up from here.
        m_endAfterBackup = true;
        ZiDong->stop();
        return;
    }
    m_ending = true;
    ZiDong->stop();
    emit ending();
    // A hidden dialog, or a zero fade, skips the animation and ends at once.
    if (!isVisible() || m_fade->duration() <= 0) {
        finishEnding();
        return;
    }
    m_fade->stop();
    // The fade starts from the current opacity, so an end during the fade-in fades down from where
    // it is.
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    // The single-shot connection is dropped after its first call, so later runs of the shared
    // animation never call finishEnding.
    connect(m_fade, &QPropertyAnimation::finished, this, &THDaoRu::finishEnding, Qt::SingleShotConnection);
    m_fade->start();
}

std::function<void()> &THDaoRu::endProgramHandler()
{
    // The handler is a static held by reference, so a replacement stays in place for every exit
    // screen in the process.
    static std::function<void()> handler = [] {
        // quit() lets the windows close in order. Should a window refuse,
        // the program must end all the same: the main window is already gone.
        QCoreApplication::quit();
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    return handler;
}

void THDaoRu::finishEnding()
{
    // An empty handler skips the quit, and only the modal loop is ended.
    if (endProgramHandler())
        endProgramHandler()();
    // Without a running application loop the modal loop still has to end.
    if (isVisible())
        done(QDialog::Accepted);
}

void THDaoRu::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The dialog is centred on the whole screen geometry, not only on the area left free by
    // panels.
    if (QScreen *sc = screen())
        move(sc->geometry().center() - QPoint(width() / 2, height() / 2));
    // Once the end has begun, a new show does not fade the window back in.
    if (!m_ending) {
        m_fade->stop();
        setWindowOpacity(0.0);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->start();
    }
}

void THDaoRu::closeEvent(QCloseEvent *e)
{
    if (m_ending) {
        // The application is ending: let the modal loop go.
        e->accept();
        if (isVisible())
            done(QDialog::Accepted);
        return;
    }
    // A close from the window system (Alt+F4) means the user wants out now.
    e->ignore();
    // This goes through endProgram, so a running backup still holds the end back.
    ZhiJieTuiChuClick();
}

void THDaoRu::mousePressEvent(QMouseEvent *e)
{
    // Dragged by its background; the countdown goes on meanwhile.
    if (e->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        e->accept();
        return;
    }
    QDialog::mousePressEvent(e);
}

bool THDaoRu::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == ZhiJieTuiChu && e->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(e);
        // The release must fall inside the label. A press dragged off it before release does
        // nothing.
        if (me->button() == Qt::LeftButton && ZhiJieTuiChu->rect().contains(me->position().toPoint())) {
            ZhiJieTuiChuClick();
            return true;
        }
    }
    if (watched == ZhiJieTuiChu && e->type() == QEvent::MouseButtonPress)
        return true; // no drag from the button
    return QDialog::eventFilter(watched, e);
}

void THDaoRu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole picture, including the plate behind the labels, comes from the art module.
    velmo::art::paintExitScreen(p, rect());
}
