/*
 * Covers every coverable top-level window with an opaque password panel, either after the
 * configured idle time or on request, and holds back input to the windows beneath until the
 * operator's password matches. ScreenLock filters every event of the application. Spontaneous
 * input moves the idle clock forward, a timer calls checkIdle, and while the lock holds the filter
 * swallows input and window-manager closes aimed at covered windows. Each Cover sends its buttons
 * back to tryUnlock or leaveFromLock. The m_busy counter marks the lock's own message boxes and
 * the program's exit path: while it is nonzero, windows being shown stay uncovered and the panel's
 * buttons do nothing.
 */
#include "shell/ScreenLock.h"

#include "art/Art.h"
#include "audit/ClientAudit.h"
#include "operators/Passwords.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/TextFormat.h"
#include "shared/tables/OperatorTable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

namespace velmo::screenlock
{

namespace
{

// How often the idle time is looked at; a lock comes at most this late.
constexpr int kCheckMs = 15000;

// Style sheets for the panel's password box and its two buttons.
const char *const kBoxStyle = "QLineEdit { border: 1px solid #c3d3da; border-radius: 6px; padding: 4px 8px;"
                              " background: #fbfdfd; color: #2f4753; font-size: 15px; lineedit-password-character: 42; }"
                              "QLineEdit:focus { border-color: #6f9fb1; }";
const char *const kUnlockStyle = "QPushButton { background: #5f93a6; color: white; border: none; border-radius: 6px;"
                                 " font-size: 15px; padding: 6px 18px; } QPushButton:hover { background: #54879a; }"
                                 "QPushButton:disabled { background: #b9cdd5; }";
const char *const kLeaveStyle = "QPushButton { background: #e7eef1; color: #3c5866; border: none; border-radius: 6px;"
                                " font-size: 15px; padding: 6px 18px; } QPushButton:hover { background: #dbe5ea; }";

bool coverable(const QWidget *w)
{
    if (!w->isWindow() || !w->isVisible() || qobject_cast<const Cover *>(w))
        return false;
    const Qt::WindowType t = w->windowType();
    return t != Qt::Popup && t != Qt::ToolTip && t != Qt::Desktop && t != Qt::SplashScreen;
}

// These are the event types held back from covered windows. Paint, resize, show and timer events
// still get through, so the windows keep working underneath.
bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Cover ----------------------------------------------------------------------------

Cover::Cover(ScreenLock *lock, QWidget *window) : QWidget(window)
{
    // WA_OpaquePaintEvent tells Qt that paintEvent fills the whole rect, so nothing under the
    // cover needs to be drawn first.
    setObjectName(QStringLiteral("LockScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The cover itself never takes focus; only its password box and buttons do.
    setFocusPolicy(Qt::NoFocus);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("LockCard"));
    card->setStyleSheet(QStringLiteral("#LockCard { background: #fbfdfd; border: 1px solid #c3d3da; border-radius: 10px; }"
                                       "QLabel { color: #4a6572; font-size: 14px; background: transparent; }"));
    card->setMaximumWidth(360);
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(28, 20, 28, 20);
    lay->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("系统已锁定"), card);
    title->setObjectName(QStringLiteral("LockTitle"));
    title->setFont(art::uiFont(20, true));
    title->setStyleSheet(QStringLiteral("color: #24576b; font-size: 20px; font-weight: bold;"));
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    // The name is read once, when the cover is built; lockNow sets it before it creates any cover.
    m_name = new QLabel(QStringLiteral("当前操作员：%1").arg(lock->operatorName()), card);
    m_name->setObjectName(QStringLiteral("LockOperator"));
    m_name->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_name);
    auto *hint = new QLabel(QStringLiteral("请输入该操作员的管理密码解除锁定"), card);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    lay->addWidget(hint);
    m_password = new QLineEdit(card);
    m_password->setObjectName(QStringLiteral("LockPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QLatin1String(kBoxStyle));
    m_password->setMinimumHeight(34);
    lay->addWidget(m_password);
    m_note = new QLabel(card);
    m_note->setObjectName(QStringLiteral("LockNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_note->hide();
    lay->addWidget(m_note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_unlock = new QPushButton(QStringLiteral("解  锁"), card);
    m_unlock->setObjectName(QStringLiteral("BtnJieSuo"));
    m_unlock->setAutoDefault(false);
    m_unlock->setCursor(Qt::PointingHandCursor);
    m_unlock->setStyleSheet(QLatin1String(kUnlockStyle));
    buttons->addWidget(m_unlock);
    m_leave = new QPushButton(QStringLiteral("退出系统"), card);
    m_leave->setObjectName(QStringLiteral("BtnTuiChuXiTong"));
    m_leave->setAutoDefault(false);
    m_leave->setCursor(Qt::PointingHandCursor);
    m_leave->setStyleSheet(QLatin1String(kLeaveStyle));
    // The exit button is shown only through showState, once no tries are left.
    m_leave->hide();
    buttons->addWidget(m_leave);
    buttons->addStretch();
    lay->addLayout(buttons);

    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // All three controls pass this cover to the lock, so any message shows over the window the
    // user is typing in.
    connect(m_password, &QLineEdit::returnPressed, this, [lock, this] { lock->tryUnlock(this); });
    connect(m_unlock, &QPushButton::clicked, this, [lock, this] { lock->tryUnlock(this); });
    connect(m_leave, &QPushButton::clicked, this, [lock, this] { lock->leaveFromLock(this); });
}

void Cover::showState(bool tries, const QString &note)
{
    // With tries false, typing and unlocking are disabled and the exit button takes their place;
    // an empty note hides the note label.
    m_password->setEnabled(tries);
    m_unlock->setEnabled(tries);
    m_leave->setVisible(!tries);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void Cover::paintEvent(QPaintEvent *)
{
    // Opaque: nothing of the window underneath shows through.
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().bottomLeft());
    g.setColorAt(0, QColor(art::colour::Light));
    g.setColorAt(1, QColor(0xd3e4ea));
    p.fillRect(rect(), g);
}

bool Cover::focusNextPrevChild(bool next)
{
    // Builds a ring of the panel's visible, enabled controls and moves one step around it. Focus
    // outside the ring goes to its first control. Example with all three shown: Tab from the exit
    // button (index 2) gives (3 % 3 + 3) % 3 = 0, the password box, and Backtab from the password
    // box gives (-1 % 3 + 3) % 3 = 2.
    QList<QWidget *> chain;
    for (QWidget *w : {static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_unlock), static_cast<QWidget *>(m_leave)})
        if (w->isVisible() && w->isEnabled())
            chain << w;
    // With nothing focusable, returning true still keeps Tab from leaving the panel.
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(focusWidget());
    const int n = int(chain.size());
    chain.at(((at < 0 ? 0 : at + (next ? 1 : -1)) % n + n) % n)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- ScreenLock -----------------------------------------------------------------------

ScreenLock::ScreenLock(std::function<bool()> mayLock, std::function<bool()> endSession, QObject *parent)
    : QObject(parent), m_mayLock(std::move(mayLock)), m_endSession(std::move(endSession)), m_lastInput(Clock::now())
{
    // This filter sees every event of the application: it times user input and also enforces the
    // lock.
    qApp->installEventFilter(this);
    m_check = new QTimer(this);
    m_check->setObjectName(QStringLiteral("LockCheck"));
    m_check->setInterval(kCheckMs);
    connect(m_check, &QTimer::timeout, this, &ScreenLock::checkIdle);
    m_check->start();
}

ScreenLock::~ScreenLock()
{
    // The application object may already be gone when the lock is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

void ScreenLock::resetIdle()
{
    m_lastInput = Clock::now();
}

void ScreenLock::checkIdle()
{
    // The setting is read on every tick; zero or negative minutes turn the idle lock off.
    const int minutes = InstallSettings::current().lockMinutes;
    if (m_locked || minutes <= 0)
        return;
    const QDateTime now = Clock::now();
    // A clock set back starts the count again rather than waiting for the old time.
    if (now < m_lastInput)
        m_lastInput = now;
    // Example: 10 minutes needs at least 600 seconds since the last input. With a tick every 15
    // seconds, the lock comes between 600 and 615 seconds after that input.
    if (m_lastInput.secsTo(now) >= qint64(minutes) * 60)
        lockNow(QStringLiteral("%1分钟无操作").arg(minutes));
}

Cover *ScreenLock::coverOf(const QWidget *window) const
{
    // The const_cast is needed only because the hash keys are non-const pointers; the lookup
    // changes nothing.
    const auto it = m_covered.constFind(const_cast<QWidget *>(window));
    return it == m_covered.constEnd() ? nullptr : it->cover.data();
}

void ScreenLock::lockNow(const QString &why)
{
    // A lock while already locked, or one that mayLock refuses, does nothing.
    if (m_locked || (m_mayLock && !m_mayLock()))
        return;
    const LoginIdentity &who = loginIdentity();
    // Without a logged-in employee number there is no password that could unlock, so no lock is
    // set.
    if (who.I_YuanGongID.isEmpty())
        return;
    m_number = who.I_YuanGongID;
    m_name = who.C_XingMing;
    try {
        bool found = false;
        // When the operator row is found, its current name replaces the name from the login.
        const Row op = OperatorTable::byNumber(db(), m_number, &found);
        if (found)
            m_name = op.text(OperatorTable::col::C_XingMing);
    } catch (const DbError &) {
        // The name as logged in; the lock itself never waits for the database.
    }
    m_locked = true;
    // Each lock starts again with no failures counted.
    m_failures = 0;
    // Kept so that unlock can give activation back to this window.
    m_active = QApplication::activeWindow();
    QToolTip::hideText();
    // An open list or calendar would stay above the panels; closing it changes no text.
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    // Covers are children of their windows, not top-level windows, so this snapshot never has to
    // include them.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (coverable(w))
            cover(w);

    // m_busy is raised around the audit note, so that any window shown meanwhile stays uncovered.
    ++m_busy;
    clientaudit::note(coverOf(m_active), audit::Event::ScreenLocked, {}, why);
    --m_busy;

    // The password is typed where the user looks: the window in front, which
    // is the modal one when a dialog was open.
    QWidget *front = QApplication::activeModalWidget();
    // When there is no modal widget, or it has no cover, the window that was active before the
    // lock is used instead.
    if (!coverOf(front))
        front = m_active;
    Cover *target = coverOf(front);
    // As a last resort, the first entry in hash order gets the focus, whichever window that is.
    if (!target && !m_covered.isEmpty())
        target = m_covered.begin()->cover;
    if (target) {
        target->window()->activateWindow();
        target->password()->setFocus(Qt::OtherFocusReason);
    }
}

void ScreenLock::cover(QWidget *window)
{
    // Both lockNow and the Show handling in eventFilter reach this point, so a window is never
    // covered twice.
    if (m_covered.contains(window))
        return;
    Covered c;
    // The window's focused widget is kept so that unlock can give it focus back.
    c.focus = window->focusWidget();
    c.cover = new Cover(this, window);
    // Sized to the window now; eventFilter resizes the cover on later Resize events.
    c.cover->setGeometry(window->rect());
    c.cover->show();
    c.cover->raise();
    m_covered.insert(window, c);
    // A window destroyed while covered drops its entry, so unlock never touches it.
    connect(window, &QObject::destroyed, this, [this, window] { m_covered.remove(window); });
}

bool ScreenLock::triesLeft() const
{
    // Example: with lockAttempts 3, tries remain after 0, 1 or 2 failures; a setting of 0 or less
    // allows none.
    return m_failures < InstallSettings::current().lockAttempts;
}

void ScreenLock::tryUnlock(Cover *from)
{
    // m_busy stops a second attempt while a message from this one is still open.
    if (!m_locked || m_busy || !triesLeft())
        return;
    const QString typed = from->password()->text(); // exactly as typed, as at the login
    if (typed.isEmpty()) {
        // Raised so that eventFilter leaves the warning's window uncovered.
        ++m_busy;
        Msg::warn(from, QStringLiteral("请输入管理密码"));
        --m_busy;
        from->password()->setFocus();
        return;
    }
    // The box is cleared before any check, so no password stays in it whatever the outcome.
    from->password()->clear();
    Row op;
    bool found = false;
    ++m_busy;
    try {
        op = OperatorTable::byNumber(db(), m_number, &found);
    } catch (const DbError &e) {
        // Not the user's mistake: no attempt is counted.
        Msg::error(from, e.message());
        --m_busy;
        return;
    }
    // Any checkPassword result other than No counts as a match.
    const bool match = found && Passwords::checkPassword(op.text(OperatorTable::col::C_MiMa), typed) != Passwords::Match::No;
    // An account disabled meanwhile opens nothing, as at the login; nor does
    // the passing password of an administrator's reset, which is not the
    // operator's own.
    const bool disabled = found && OperatorTable::isDisabled(op);
    const bool reset = found && OperatorTable::mustChangePassword(op);
    if (match && !disabled && !reset) {
        // The earlier failures go into the audit note before unlock sets the count back to zero.
        clientaudit::note(from, audit::Event::ScreenUnlocked, {},
                          m_failures ? QStringLiteral("此前密码错误%1次").arg(m_failures) : QString());
        // m_busy must be back to zero before unlock and on every return path.
        --m_busy;
        unlock();
        return;
    }
    ++m_failures;
    // What was typed never reaches the log.
    clientaudit::note(from, audit::Event::LoginRefused, {},
                      QStringLiteral("解除锁定：%1（第%2次）")
                          .arg(disabled ? QStringLiteral("账户已停用")
                                        : (reset && match ? QStringLiteral("密码已被管理员重置") : QStringLiteral("密码不正确")))
                          .arg(m_failures));
    // Example: with lockAttempts 3, the second failure leaves 1, so the user gets a warning and
    // another try; the third leaves 0 and the session ends.
    const int left = InstallSettings::current().lockAttempts - m_failures;
    if (left > 0) {
        // A disabled account or a reset password still counts as a failure, but it gets its own
        // message instead of the number of tries left.
        if (disabled)
            Msg::warn(from, QStringLiteral("该账户已停用，不能解除锁定，请与管理员联系"));
        else if (reset && match)
            Msg::warn(from, QStringLiteral("管理员已重置该账户的密码，不能解除锁定，请退出系统后重新登录"));
        else
            Msg::warn(from, QStringLiteral("您输入的密码不正确，还可以再试%1次").arg(left));
        --m_busy;
        from->password()->setFocus();
        return;
    }
    clientaudit::note(from, audit::Event::LoginLockedOut, {}, QStringLiteral("解除锁定：密码错误%1次，系统退出").arg(m_failures));
    // Every cover switches to the exit-only state before the message appears, so no window still
    // offers a try.
    for (const Covered &c : std::as_const(m_covered))
        if (c.cover)
            c.cover->showState(false, QStringLiteral("密码错误次数过多，请退出系统后重新登录"));
    Msg::show(from, QStringLiteral("您输入的密码错误次数已达%1次，系统将退出").arg(m_failures), MsgIcon::Warning, false,
              QStringLiteral("对不起"));
    // m_busy drops first because leaveFromLock does nothing while it is nonzero.
    --m_busy;
    leaveFromLock(from);
}

void ScreenLock::leaveFromLock(Cover *from)
{
    if (!m_locked || m_busy)
        return;
    // A QPointer, because endSession may destroy this cover and its window while it runs.
    QPointer<Cover> back(from);
    ++m_busy;
    // While the exit path runs, m_busy keeps the windows it shows uncovered and keeps the panel's
    // buttons from acting.
    const bool leaving = m_endSession && m_endSession();
    --m_busy;
    // Kept: the lock stays, and so does everything under it.
    if (!leaving && back)
        if (QWidget *b = back->findChild<QPushButton *>(QStringLiteral("BtnTuiChuXiTong")))
            b->setFocus();
}

void ScreenLock::unlock()
{
    m_locked = false;
    m_failures = 0;
    // m_covered is emptied before the covers are deleted, so any events from the deletions and the
    // focus changes find no covered window.
    const auto covered = m_covered;
    m_covered.clear();
    for (const Covered &c : covered) {
        // data() is null for a cover already destroyed along with its window, and deleting null
        // does nothing.
        delete c.cover.data();
        if (c.focus)
            c.focus->setFocus(Qt::OtherFocusReason);
    }
    if (m_active)
        m_active->activateWindow();
    // Idle time counts from the unlock, not from the last input before the lock.
    resetIdle();
}

bool ScreenLock::isCoveredContent(QObject *receiver) const
{
    // A QWindow is not content; eventFilter handles its close events separately.
    if (!receiver || receiver->isWindowType())
        return false;
    // A shortcut or an action belongs to the widget it sits in.
    QObject *o = receiver;
    while (o && !o->isWidgetType())
        o = o->parent();
    if (!o)
        return false;
    auto *w = static_cast<QWidget *>(o);
    const auto it = m_covered.constFind(w->window());
    if (it == m_covered.constEnd())
        return false;
    const Cover *c = it->cover;
    // If the cover is already gone, the whole window counts as covered. Otherwise only the cover
    // and its children receive input: a button on the panel passes, while a line edit of the
    // window is held back.
    return !c || !(w == c || c->isAncestorOf(w));
}

bool ScreenLock::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type t = e->type();
    // Only spontaneous events, which come from the system, count as user input; events the program
    // sends itself never hold off the lock.
    if (e->spontaneous()) {
        if (t == QEvent::KeyPress || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::Wheel ||
            t == QEvent::TouchBegin || t == QEvent::TabletPress) {
            m_lastInput = Clock::now();
        } else if (t == QEvent::MouseMove) {
            // Windows appearing under a still mouse send moves of their own.
            const QPoint at = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
            if (at != m_lastMousePos) {
                m_lastMousePos = at;
                m_lastInput = Clock::now();
            }
        }
    }
    // When unlocked, the filter only times input.
    if (!m_locked)
        return QObject::eventFilter(watched, e);

    if (isInput(t) && isCoveredContent(watched)) {
        // Ignoring the event and returning true keeps it from the covered widget.
        e->ignore();
        return true;
    }
    if (t == QEvent::Close && e->spontaneous() && watched->isWindowType()) {
        // The window manager's close would reach the window's own questions
        // past the lock.
        for (auto it = m_covered.cbegin(); it != m_covered.cend(); ++it)
            if (it.key()->windowHandle() == watched) {
                e->ignore();
                return true;
            }
    }
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, e);
    auto *w = static_cast<QWidget *>(watched);
    // The same holds for a close event sent to the covered QWidget itself.
    if (t == QEvent::Close && e->spontaneous() && m_covered.contains(w)) {
        e->ignore();
        return true;
    }
    // Keeps each cover the same size as its window.
    if (t == QEvent::Resize && m_covered.contains(w)) {
        if (Cover *c = coverOf(w))
            c->setGeometry(w->rect());
    } else if (t == QEvent::Show && !m_busy && w->isWindow() && coverable(w) && !m_covered.contains(w)) {
        // A window that comes up on its own while the lock holds is covered too.
        cover(w);
    }
    return QObject::eventFilter(watched, e);
}

} // namespace velmo::screenlock
