/*
 * Runs the login window: a splash panel with a five-second countdown, then the login panel with
 * name, password, login, exit and "找回密码". A login attempt checks the input and the lockout, looks
 * the account up in one transaction, and then either refuses it (counting the refusal in
 * YDengLu::ci_shu), forces a new password, or fills the LoginIdentity and accepts. Every way out
 * goes through the overridden done, which fades the window and then calls finish. A result other
 * than Accepted emits programEnding and runs the replaceable endProgramHandler. The counters
 * YDengLu::s and YDengLu::s1 drive the splash countdown.
 */
#include "shell/YDengLu.h"

#include "audit/ClientAudit.h"
#include "operators/NewPassword.h"
#include "operators/Passwords.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "shared/DataModule.h"
#include "shared/InstallSettings.h"
#include "shared/JobProtocol.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/ProfileIni.h"
#include "shared/Seams.h"
#include "shared/TestSwitches.h"
#include "shared/Version.h"
#include "shared/tables/CompanyTable.h"
#include "shared/tables/OperatorTable.h"
#include "shell/RestoreWatch.h"
#include "shell/StartUp.h"
#include "shell/loginart/LoginArt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

THDengLu *HDengLu = nullptr;

namespace YDengLu
{
// ci_shu counts refused logins, and typedInputReady ends the program once it has reached 3. s
// counts the splash ticks, and s1 is the number shown, equal to 5 minus s once ticking has begun.
int ci_shu = 0;
int s = 0;
int s1 = 0;
} // namespace YDengLu

using namespace velmo;

namespace
{

// The character code 42 makes the password box show asterisks.
const char *const kBoxStyle = "QLineEdit { border: 1px solid #c3d3da; border-radius: 6px; padding: 4px 8px;"
                              " background: #fbfdfd; color: #2f4753; font-size: 15px; lineedit-password-character: 42; }"
                              "QLineEdit:focus { border-color: #6f9fb1; }";
const char *const kLoginStyle = "QPushButton { background: #5f93a6; color: white; border: none; border-radius: 6px;"
                                " font-size: 15px; } QPushButton:hover { background: #54879a; }";
const char *const kExitStyle = "QPushButton { background: #e7eef1; color: #3c5866; border: none; border-radius: 6px;"
                               " font-size: 15px; } QPushButton:hover { background: #dbe5ea; }";
const char *const kLinkStyle = "QPushButton { border: none; background: transparent; color: #4f7f92;"
                               " text-decoration: underline; font-size: 13px; }";

bool isEnter(const QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent *>(e)->key();
    // Key_Enter is the keypad key, and Key_Return is the main one.
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

QLabel *pictureLabel(QWidget *parent, const QString &name, const QPixmap &pm)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setPixmap(pm);
    // Each picture covers the whole window. This is also what lets eventFilter drag the window by
    // it.
    l->setGeometry(QRect(QPoint(0, 0), loginart::kWindowSize));
    return l;
}

// The secrets of a row found by an old scrambled password, as hashes. An old
// recovery phrase is still plain text at that point and is hashed as well.
Fields upgradedSecrets(const Row &op, const QString &typedPassword)
{
    Fields f;
    // The typed password is hashed untrimmed, matching how it was checked.
    f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(typedPassword));
    const QString phrase = op.text(velmo::OperatorTable::col::C_WeiXin);
    // An empty phrase, or one that is already a hash, is left alone. Otherwise the trimmed plain
    // phrase is stored as its hash.
    if (!phrase.isEmpty() && !Passwords::isHash(phrase))
        f.insert(velmo::OperatorTable::col::C_WeiXin, Passwords::hash(phrase.trimmed()));
    return f;
}

} // namespace

std::function<void()> &THDengLu::endProgramHandler()
{
    // The handler is a static held by reference, so a replacement stays in place for every later
    // login window in the process.
    static std::function<void()> handler = [] {
        // exit() ends the loops that run now; when the login is shown before
        // the application's own loop has started, the queued call ends that
        // loop as soon as it runs. quit() is avoided on purpose: it would ask
        // the main window to close, and the main window asks for confirmation.
        QCoreApplication::exit(0);
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    return handler;
}

THDengLu::THDengLu(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HDengLu"));
    setWindowTitle(QStringLiteral("Velmo心理档案管理系统2.0"));
    setFixedSize(loginart::kWindowSize);
    QPainterPath outline;
    // A radius of 10 px. The mask is built from a polygon, so the corners are stepped.
    outline.addRoundedRect(QRectF(rect()), 10, 10); // corner ellipses of 20 x 20
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    buildSplashPanel();
    // The login panel is built second and sits above the splash panel, but it stays hidden until
    // showLoginPanel.
    buildLoginPanel();

    ZiDong = new QTimer(this);
    ZiDong->setObjectName(QStringLiteral("ZiDong"));
    ZiDong->setInterval(1000);
    connect(ZiDong, &QTimer::timeout, this, &THDengLu::ZiDongTimer);

    if (!ProfileIni::exists()) {
        // Without the profile file the name box stays empty, but the window still opens.
        Msg::warn(this, QStringLiteral("系统加载失败，问题#002"));
    } else {
        YongHuMing->setText(ProfileIni::read(JobProtocol::LoginSection, JobProtocol::LoginNameKey));
    }
    // The preset password from the install settings is filled in whether or not the profile
    // exists.
    Mima->setText(InstallSettings::current().presetPassword);

    // Key preview: Enter is seen before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    // Only the widgets that exist at this point get the filter. A widget added later would not see
    // Enter handled this way.
    for (QWidget *w : children)
        w->installEventFilter(this);
}

void THDengLu::buildSplashPanel()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(rect());
    Image1 = pictureLabel(Panel1, QStringLiteral("Image1"), loginart::splashPicture());

    DaoJiShi = new QLabel(QStringLiteral("5"), Panel1);
    DaoJiShi->setObjectName(QStringLiteral("DaoJiShi"));
    DaoJiShi->setAlignment(Qt::AlignCenter);
    DaoJiShi->setGeometry(width() - 118, height() - 74, 40, 40);
    DaoJiShi->setStyleSheet(QStringLiteral("QLabel { color: #4f7f92; font-size: 20px; border: 1px solid #9dbcc7;"
                                           " border-radius: 20px; background: rgba(255,255,255,120); }"));

    TiaoGuo = new QToolButton(Panel1);
    TiaoGuo->setObjectName(QStringLiteral("TiaoGuo"));
    TiaoGuo->setText(QStringLiteral("跳过"));
    TiaoGuo->setCursor(Qt::PointingHandCursor);
    TiaoGuo->setFocusPolicy(Qt::NoFocus);
    // The skip button takes no focus, so the focus stays where the login panel expects it.
    TiaoGuo->setAutoRaise(true);
    TiaoGuo->setGeometry(width() - 72, height() - 70, 52, 32);
    TiaoGuo->setStyleSheet(QStringLiteral("QToolButton { color: #4f7f92; font-size: 14px; border: none; }"));
    connect(TiaoGuo, &QToolButton::clicked, this, &THDengLu::TiaoGuoClick);
}

void THDengLu::buildLoginPanel()
{
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(rect());
    Panel3->hide();
    Image2 = pictureLabel(Panel3, QStringLiteral("Image2"), loginart::loginPicture());

    const QRect card = loginart::loginCardRect();
    const int left = card.left() + 34;
    const int boxWidth = card.width() - 68;
    auto caption = [&](const QString &text, int y) {
        auto *l = new QLabel(text, Panel3);
        l->setStyleSheet(QStringLiteral("QLabel { color: #4a6572; font-size: 14px; }"));
        l->setGeometry(left, y, boxWidth, 22);
    };

    caption(QStringLiteral("用户名"), card.top() + 96);
    YongHuMing = new QLineEdit(Panel3);
    YongHuMing->setObjectName(QStringLiteral("YongHuMing"));
    YongHuMing->setGeometry(left, card.top() + 120, boxWidth, 36);
    YongHuMing->setStyleSheet(QLatin1String(kBoxStyle));

    caption(QStringLiteral("密码"), card.top() + 166);
    Mima = new QLineEdit(Panel3);
    Mima->setObjectName(QStringLiteral("Mima"));
    Mima->setEchoMode(QLineEdit::Password);
    Mima->setGeometry(left, card.top() + 190, boxWidth, 36);
    Mima->setStyleSheet(QLatin1String(kBoxStyle));

    auto button = [&](const QString &name, const QString &text, const QString &hint, const char *style) {
        auto *b = new QPushButton(text, Panel3);
        b->setObjectName(name);
        b->setToolTip(hint);
        // No button is a default and none can take focus, so Enter never clicks a button. It is
        // handled only by the event filter.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QLatin1String(style));
        return b;
    };
    // Two buttons share the box width with a 16 px gap. For example, a card 400 px wide gives
    // boxWidth 332 and two buttons of 158 px.
    const int buttonWidth = (boxWidth - 16) / 2;
    DengLu = button(QStringLiteral("DengLu"), QStringLiteral("登  陆"), QStringLiteral("系统登陆"), kLoginStyle);
    DengLu->setGeometry(left, card.top() + 254, buttonWidth, 40);
    TuiChu = button(QStringLiteral("TuiChu"), QStringLiteral("退  出"), QStringLiteral("系统退出"), kExitStyle);
    TuiChu->setGeometry(left + buttonWidth + 16, card.top() + 254, buttonWidth, 40);
    ZhaoHuiMiMa = button(QStringLiteral("ZhaoHuiMiMa"), QStringLiteral("找回密码"), QString(), kLinkStyle);
    ZhaoHuiMiMa->setFlat(true);
    // The link is right-aligned with the boxes: 34 px card margin, then its own 80 px width.
    ZhaoHuiMiMa->setGeometry(card.right() - 34 - 80, card.top() + 314, 80, 24);

    connect(DengLu, &QPushButton::clicked, this, &THDengLu::DengLuClick);
    connect(TuiChu, &QPushButton::clicked, this, &THDengLu::TuiChuClick);
    connect(ZhaoHuiMiMa, &QPushButton::clicked, this, &THDengLu::ZhaoHuiMiMaClick);
}

void THDengLu::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QScreen *sc = screen())
        move(sc->availableGeometry().center() - rect().center());
    // The launchers are rewritten on every show, and failures are ignored.
    refreshLaunchers();
    // The countdown starts only while the splash is showing. Once the login panel is up, a later
    // show does not restart it.
    if (Panel1->isVisible())
        ZiDong->start();
    const QString ready = velmo::testswitch::readyLog();
    if (!ready.isEmpty()) {
        QFile f(ready);
        // When the test switch names a file, one "login" line is appended each time the window
        // shows.
        if (f.open(QIODevice::Append))
            f.write("login\n");
    }
}

void THDengLu::ZiDongTimer()
{
    // The counters start at 0, so ticks show 4, 3, 2, 1, and the fifth tick, seeing 1, opens the
    // login panel. That is five seconds after the 5 first appeared.
    if (YDengLu::s1 == 1) {
        showLoginPanel();
        return;
    }
    YDengLu::s += 1;
    YDengLu::s1 = 5 - YDengLu::s;
    DaoJiShi->setText(QString::number(YDengLu::s1));
}

void THDengLu::TiaoGuoClick()
{
    showLoginPanel();
}

void THDengLu::showLoginPanel()
{
    Panel3->setGeometry(rect());
    // The timer stops first, so no later tick calls showLoginPanel again.
    ZiDong->stop();
    Panel1->hide();
    Panel3->show();
    // The password gets the focus because the name is usually filled in from the profile.
    Mima->setFocus();
}

void THDengLu::DengLuClick()
{
    CL_DengLu();
}

void THDengLu::CL_DengLu()
{
    // Empty boxes and the lockout are checked before any database work. The lockout check may end
    // the program.
    if (!typedInputReady())
        return;
    // The name is trimmed for the lookup and for the login identity, but the refusal log below
    // names it as typed.
    const QString name = YongHuMing->text().trimmed();
    const QString typed = Mima->text(); // passwords are taken exactly as typed
    Row op, company;
    bool hasCompany = false;
    const Lookup found = lookUpAccount(name, typed, &op, &company, &hasCompany);
    // Stopped means a message or the first-run setup has already been shown, and no refusal is
    // counted.
    if (found == Lookup::Stopped)
        return;
    if (found == Lookup::NoMatch) {
        // The name as typed; what was typed as the password never reaches the log.
        refuse(clientaudit::typedName(YongHuMing->text()), QStringLiteral("您输入的用户名或密码不正确!"));
        return;
    }
    // A disabled account is refused like a wrong password, and counts as one.
    if (OperatorTable::isDisabled(op)) {
        refuse(QStringLiteral("%1（账户已停用）").arg(clientaudit::typedName(YongHuMing->text())),
               QStringLiteral("该账户已停用，不能登录，请与管理员联系"));
        return;
    }
    // After an administrator's reset, the passing password opens nothing
    // until the account has set one of its own.
    if (OperatorTable::mustChangePassword(op) && !setOwnPassword(op, typed))
        return;
    logIn(name, op, hasCompany ? &company : nullptr);
}

bool THDengLu::typedInputReady()
{
    if (YongHuMing->text().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入用户名"));
        YongHuMing->setFocus();
        return false;
    }
    if (Mima->text().isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入管理密码"));
        Mima->setFocus();
        return false;
    }
    // The check comes before the lookup. For example, after three refused attempts ci_shu is 3, so
    // the fourth click logs a lockout, tells the user and ends the program through reject.
    if (YDengLu::ci_shu >= 3) {
        clientaudit::note(this, audit::Event::LoginLockedOut, {}, clientaudit::typedName(YongHuMing->text()));
        Msg::show(this, QStringLiteral("您输入的密码次数已超过三次，系统强制退出"), MsgIcon::Warning, false,
                  QStringLiteral("对不起"));
        // reject goes through done, so the window fades and finish ends the program.
        reject();
        return false;
    }
    return true;
}

THDengLu::Lookup THDengLu::lookUpAccount(const QString &name, const QString &typed, Row *op, Row *company, bool *hasCompany)
{
    try {
        Connection &c = db();
        // Whoever logs in works on the database as it is now, also when a
        // restore has replaced it since this desk last logged in.
        restorewatch::followCurrentGeneration();
        // With no operator at all, the setup dialog opens and the login stops. The user must press
        // login again after setting up.
        if (!OperatorTable::any(c)) {
            Msg::warn(this, QStringLiteral("欢迎使用本软件，初次使用，请设置管理员信息"));
            THCaoZuoYuanGongXiangXi w(this);
            w.Var_GongNeng = QStringLiteral("1");
            w.exec();
            return Lookup::Stopped;
        }
        bool found = false;
        {
            // An old scrambled password that matches is replaced by a hash in
            // the same transaction that found it.
            Transaction tx(c);
            // Several operators may share a name. The first whose password matches is taken.
            const Rows rows = OperatorTable::byName(c, name);
            for (const Row &r : rows) {
                const Passwords::Match m = Passwords::checkPassword(r.text(velmo::OperatorTable::col::C_MiMa), typed);
                if (m == Passwords::Match::No)
                    continue;
                // A legacy match also rehashes the recovery phrase (see upgradedSecrets).
                if (m == Passwords::Match::Legacy)
                    OperatorTable::update(c, r.integer(velmo::OperatorTable::col::RowKey), upgradedSecrets(r, typed),
                                          OperatorTable::Change::SecretsRehashed);
                *op = r;
                found = true;
                break;
            }
            // The commit also happens when nothing was changed or nothing matched.
            tx.commit();
        }
        if (!found)
            return Lookup::NoMatch;
        *company = CompanyTable::first(c, hasCompany);
        return Lookup::Found;
    } catch (const DbError &e) {
        Msg::error(this, e.message());
    } catch (const std::exception &e) {
        Msg::error(this, QString::fromLocal8Bit(e.what()));
    }
    return Lookup::Stopped;
}

void THDengLu::refuse(const QString &logDetail, const QString &message)
{
    clientaudit::note(this, audit::Event::LoginRefused, {}, logDetail);
    Msg::warn(this, message);
    // Every refusal counts toward the lockout, including one for a disabled account.
    ++YDengLu::ci_shu;
    // Only the password is cleared, so the name stays for the next try.
    Mima->clear();
    Mima->setFocus();
}

void THDengLu::logIn(const QString &name, const Row &op, const Row *company)
{
    velmo::LoginIdentity &who = velmo::loginIdentity();
    who.C_XingMing = name;
    who.I_YuanGongID = op.text(velmo::OperatorTable::col::I_YuanGongID);
    who.C_JueSe = op.text(velmo::OperatorTable::col::C_JueSe);
    // Without a company row, the company fields become empty strings.
    who.C_MingCheng = company ? company->text(velmo::CompanyTable::col::C_MingCheng) : QString();
    who.I_DianHua = company ? company->text(velmo::CompanyTable::col::I_DianHua) : QString();
    who.C_DiZhi = company ? company->text(velmo::CompanyTable::col::C_DiZhi) : QString();
    // From here on every entry of this desk names the account that logged in.
    audit::setActor(who.I_YuanGongID, op.text(velmo::OperatorTable::col::C_XingMing));
    clientaudit::note(this, audit::Event::LoginSucceeded, {}, QStringLiteral("版本 %1").arg(velmo::programVersion()));
    // The name as typed, blanks and all; a file that cannot be written does
    // not stop the login.
    ProfileIni::write(JobProtocol::LoginSection, JobProtocol::LoginNameKey, YongHuMing->text());
    // accept goes through done with Accepted, so finish closes the window without ending the
    // program.
    accept();
}

bool THDengLu::setOwnPassword(const Row &op, const QString &passing)
{
    Msg::info(this, QStringLiteral("管理员已重置您的密码，请设置新的管理密码后登录"));
    const std::optional<QString> first =
        Shell::getText(this, QStringLiteral("您好"), QStringLiteral("请输入新的管理密码"), QLineEdit::Password);
    // nullopt means the prompt was cancelled, and the login stops silently.
    if (!first)
        return false;
    if (first->isEmpty()) {
        Msg::warn(this, QStringLiteral("请输入管理密码"));
        return false;
    }
    // The check compares with the exact typed temporary password, untrimmed.
    if (*first == passing) {
        Msg::warn(this, QStringLiteral("新密码不能与管理员设置的临时密码相同"));
        return false;
    }
    const std::optional<QString> second =
        Shell::getText(this, QStringLiteral("您好"), QStringLiteral("请再次输入新的管理密码"), QLineEdit::Password);
    if (!second)
        return false;
    if (*second != *first) {
        Msg::warn(this, QStringLiteral("两次输入的密码不一致，密码未修改"));
        return false;
    }
    try {
        Fields f;
        f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(*first));
        // The flag column is written as "0" in the same update as the new hash.
        f.insert(velmo::OperatorTable::col::I_GengGaiMiMa, QStringLiteral("0"));
        Connection &c = db();
        // The transaction covers only the update. The prompts above run outside it.
        Transaction tx(c);
        OperatorTable::update(c, op.integer(velmo::OperatorTable::col::RowKey), f, OperatorTable::Change::NewPassword);
        tx.commit();
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        return false;
    } catch (const std::exception &e) {
        Msg::error(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
    // The password box now holds the new password instead of the temporary one.
    Mima->setText(*first);
    return true;
}

void THDengLu::TuiChuClick()
{
    // Only a confirmed question leads to reject, which ends the program.
    if (Msg::ask(this, QStringLiteral("是否确定退出Velmo心理档案管理系统")))
        reject();
}

// The old program handed the stored password back through this link. Stored
// passwords are hashes now, so a matching recovery phrase lets the user set
// a new password instead.
void THDengLu::ZhaoHuiMiMaClick()
{
    const std::optional<QString> answer = Shell::getText(this, QStringLiteral("您好"), QStringLiteral("请输入找回信息"));
    // A cancelled or empty answer does nothing.
    if (!answer || answer->isEmpty())
        return;
    const QString phrase = answer->trimmed();
    QString newPassword;
    try {
        Connection &c = db();
        Row op;
        Passwords::Match how = Passwords::Match::No;
        // The first operator in this order whose phrase matches is the one reset.
        const Rows rows = OperatorTable::all(c); // in the order the operators were added
        for (const Row &r : rows) {
            // The loop keeps the last result, so after it "how" is No exactly when no operator
            // matched.
            how = Passwords::checkPhrase(r.text(velmo::OperatorTable::col::C_WeiXin), phrase);
            if (how != Passwords::Match::No) {
                op = r;
                break;
            }
        }
        if (how == Passwords::Match::No) {
            Msg::warn(this, QStringLiteral("找回信息错误，请从新输入找回信息"));
            return;
        }
        // A cancelled prompt leaves everything unchanged.
        const std::optional<QString> first =
            newpassword::ask(this, QStringLiteral("请输入新的管理密码"), QStringLiteral("请再次输入新的管理密码"));
        if (!first)
            return;
        Fields f;
        f.insert(velmo::OperatorTable::col::C_MiMa, Passwords::hash(*first));
        // A legacy match means the stored phrase is plain text, so it is hashed from its trimmed
        // value.
        if (how == Passwords::Match::Legacy)
            f.insert(velmo::OperatorTable::col::C_WeiXin,
                     Passwords::hash(op.text(velmo::OperatorTable::col::C_WeiXin).trimmed()));
        // Only the update is inside the transaction. The search and the prompts came before it.
        Transaction tx(c);
        OperatorTable::update(c, op.integer(velmo::OperatorTable::col::RowKey), f, OperatorTable::Change::PasswordReset);
        tx.commit();
        // The name box is set to the matched operator's stored name, so the login below looks that
        // account up.
        YongHuMing->setText(op.text(velmo::OperatorTable::col::C_XingMing));
        newPassword = *first;
    } catch (const DbError &e) {
        Msg::error(this, e.message());
        return;
    } catch (const std::exception &e) {
        Msg::error(this, QString::fromLocal8Bit(e.what()));
        return;
    }
    Mima->setText(newPassword);
    Msg::info(this, QStringLiteral("密码已重新设置，请牢记新的管理密码"));
    // A full login attempt follows, so the lockout count, a disabled account or a pending forced
    // change still apply.
    CL_DengLu();
}

void THDengLu::keyPressEvent(QKeyEvent *e)
{
    // Enter at dialog level only moves the focus, so a key that no child filtered never logs in.
    if (isEnter(e)) {
        focusNextChild();
        return;
    }
    // The window has no Escape way out: leaving it ends the program, which
    // only the exit button (after a question) does.
    if (e->key() == Qt::Key_Escape) {
        // Swallowing Escape keeps QDialog from rejecting, which would end the program.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool THDengLu::eventFilter(QObject *watched, QEvent *e)
{
    // Enter on any filtered child moves the focus on. Only Enter in the password box also tries to
    // log in.
    if (isEnter(e)) {
        focusNextChild();
        if (watched == Mima)
            CL_DengLu();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress && (watched == Image1 || watched == Image2) &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (QWindow *w = windowHandle())
            w->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void THDengLu::closeEvent(QCloseEvent *e)
{
    // Closed from outside (window manager, keyboard shortcut): that is a way
    // out without a login, so it ends the program like the exit button.
    if (!isVisible()) {
        e->accept();
        return;
    }
    e->ignore();
    // reject leads through done and finish to the end of the program. During a fade already under
    // way, m_closing keeps a second request out.
    if (!m_closing)
        reject();
}

void THDengLu::done(int r)
{
    // A second done during the fade is dropped, and the first result stands.
    if (m_closing)
        return;
    m_closing = true;
    // The timer stops so a splash tick cannot switch panels during the fade.
    ZiDong->stop();
    if (m_fadeMs <= 0 || !isVisible()) {
        finish(r);
        return;
    }
    // A new animation is made for each close, and it deletes itself when it stops.
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(m_fadeMs);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // The result is captured in the lambda and applied only after the fade has ended.
    connect(fade, &QPropertyAnimation::finished, this, [this, r] { finish(r); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void THDengLu::finish(int r)
{
    QDialog::done(r);
    // Opacity and m_closing are reset so the same dialog can be shown and closed again.
    setWindowOpacity(1.0);
    m_closing = false;
    // Any result other than Accepted, from the exit button, the lockout or a close from outside,
    // ends the program.
    if (r != QDialog::Accepted) {
        emit programEnding();
        if (endProgramHandler())
            endProgramHandler()();
    }
}
