#pragma once
// The lock screen: after `Client/LockMinutes` minutes without keyboard or
// mouse input in any of the client's windows (or at once, from the main
// window's 锁定), every visible window of the client is covered by a panel
// that names the operator logged in and asks for their password. The
// windows underneath are neither closed, hidden nor told anything: what an
// editor holds stays as it is, and input meant for them is held back until
// the password is given. After `Client/LockAttempts` wrong passwords the
// session ends the way the program always ends (its questions about unsaved
// records first); a "取消" there keeps the lock, and everything under it.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velmo::screenlock
{
class ScreenLock;

// The panel laid over one window.
class Cover : public QWidget
{
    Q_OBJECT
  public:
    Cover(ScreenLock *lock, QWidget *window);

    QLineEdit *password() const { return m_password; }
    // Shows whether a password may still be tried here.
    void showState(bool tries, const QString &note);

  protected:
    void paintEvent(QPaintEvent *e) override;
    // Tab stays on the panel: focus never reaches the window's own controls.
    bool focusNextPrevChild(bool next) override;

  private:
    QLabel *m_name = nullptr;
    QLabel *m_note = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_unlock = nullptr;
    QPushButton *m_leave = nullptr;
};

class ScreenLock : public QObject
{
    Q_OBJECT
  public:
    // `mayLock` says whether someone is at work now (logged in, not on the
    // way out); `endSession` runs the program's own way out and says
    // whether the program is leaving.
    ScreenLock(std::function<bool()> mayLock, std::function<bool()> endSession, QObject *parent = nullptr);
    ~ScreenLock() override;

    bool isLocked() const { return m_locked; }
    // Locks now, when someone is at work; `why` goes into the log entry.
    void lockNow(const QString &why);
    // The timer's look at the clock: locks once the last input is
    // `Client/LockMinutes` minutes old. Tests call it after moving the clock.
    void checkIdle();
    // A new session starts with a fresh count of idle time.
    void resetIdle();
    // The operator's name the panels show.
    QString operatorName() const { return m_name; }
    // The panel laid over `window`, or nullptr.
    Cover *coverOf(const QWidget *window) const;

    // The panel's buttons.
    void tryUnlock(Cover *from);
    void leaveFromLock(Cover *from);

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    struct Covered {
        QPointer<Cover> cover;
        QPointer<QWidget> focus; // where the window's focus was
    };
    void cover(QWidget *window);
    void unlock();
    bool isCoveredContent(QObject *receiver) const;
    bool triesLeft() const;

    std::function<bool()> m_mayLock;
    std::function<bool()> m_endSession;
    QTimer *m_check = nullptr;
    QDateTime m_lastInput;
    QPoint m_lastMousePos;
    bool m_locked = false;
    // The lock's own boxes and the program's way out are on the screen:
    // windows shown now are theirs and stay uncovered.
    int m_busy = 0;
    int m_failures = 0;
    QString m_number;
    QString m_name;
    QPointer<QWidget> m_active;
    QHash<QWidget *, Covered> m_covered;
};

} // namespace velmo::screenlock
