#include "shell/YVelmoClien.h"

#include "audit/ClientAudit.h"
#include "audit/YCaoZuoRiZhi.h"
#include "categories/TreeIcons.h"
#include "shared/LoginIdentity.h"
#include "shared/tables/OperatorTable.h"

#include "art/Art.h"
#include "backup/YShuJuBeiFen.h"
#include "categories/YDangAnLeiBie.h"
#include "operators/ClientAccess.h"
#include "operators/YCaoZuoYuanGongXiangXi.h"
#include "operators/YGongXiXinXi.h"
#include "operators/YZhangHuGuanLi.h"
#include "records/YDangAnGuanLi.h"
#include "shared/DataModule.h"
#include "shared/Db.h"
#include "shared/Guarded.h"
#include "shared/InstallSettings.h"
#include "shared/MessageBox.h"
#include "shared/Seams.h"
#include "shared/TextFormat.h"
#include "shared/Version.h"
#include "shell/RestoreWatch.h"
#include "shell/ScreenLock.h"
#include "shell/StartUp.h"
#include "shell/YDaoRu.h"
#include "shell/YDengLu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

THVelmoClient *HVelmoClient = nullptr;

namespace
{

const QString kRecordsCaption = QStringLiteral("咨询档案系统");
const QString kLogCaption = QStringLiteral("操作日志");
const QString kExitQuestion = QStringLiteral("是否退出Velmo心理档案管理系统，请注意保存相关信息");
const QString kNoWebAddress = QStringLiteral("当前系统未设置产品网页地址，请在安装设置中填写");
const QString kRestored = QStringLiteral("数据库已恢复，请重新登录");
// How often a desk looks whether another desk has restored the database.
constexpr int kGenerationCheckMs = 5000;

} // namespace

THVelmoClient::THVelmoClient(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HVelmoClient"));
    setWindowTitle(QStringLiteral("Velmo心理档案管理系统2.0"));
    if (!velmo::acquireSingleInstance()) {
        velmo::Msg::show(nullptr, QStringLiteral("当前系统已运行"), velmo::MsgIcon::Information);
        m_refused = true;
        return;
    }
    setWindowIcon(velmo::art::icon(velmo::art::Icon::App));
    // A new frame starts with nobody logged in.
    velmo::loginIdentity().clear();
    dirtree::setTreeIcons({velmo::art::icon(velmo::art::Icon::FolderClosed), velmo::art::icon(velmo::art::Icon::Leaf),
                           velmo::art::icon(velmo::art::Icon::FolderOpen)});
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(1000);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_leaving)
            hide();
    });
    buildUi();
    m_generationTimer = new QTimer(this);
    m_generationTimer->setObjectName(QStringLiteral("GenerationCheck"));
    m_generationTimer->setInterval(kGenerationCheckMs);
    connect(m_generationTimer, &QTimer::timeout, this, &THVelmoClient::GenerationTick);
    // Someone is at work from the login on until the program leaves; the
    // login window itself is never locked.
    m_lock = new velmo::screenlock::ScreenLock(
        [this] {
            return m_showDone && !m_inLogin && !m_leaving && !m_relogging && !m_refused &&
                   !velmo::loginIdentity().I_YuanGongID.isEmpty();
        },
        [this] { return leaveProgram(); }, this);
    // A refused write is told from deep inside a save: the login waits
    // until that handler has returned.
    restorewatch::setHandler([this](bool told) {
        QMetaObject::invokeMethod(
            this,
            [this, told] {
                if (!QApplication::activeModalWidget() && !(m_lock && m_lock->isLocked()))
                    reloginAfterRestore(told);
            },
            Qt::QueuedConnection);
    });
}

THVelmoClient::~THVelmoClient()
{
    restorewatch::setHandler({});
    if (HVelmoClient == this)
        HVelmoClient = nullptr;
}

QToolButton *THVelmoClient::addNavEntry(QWidget *column, const QString &name, const QString &caption, velmo::art::Icon icon,
                                        void (THVelmoClient::*handler)())
{
    // One button carries both the icon and the caption below it, so either
    // of them does the same thing.
    auto *b = new QToolButton(column);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(velmo::art::icon(icon));
    b->setIconSize(QSize(36, 36));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // Eight entries still fit a 768-pixel screen with its panel and title bar.
    b->setFixedSize(101, 62);
    b->setFont(velmo::art::uiFont(13));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, handler);
    column->layout()->addWidget(b);
    return b;
}

void THVelmoClient::buildUi()
{
    using velmo::art::PictureBox;
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel1"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top band: banner with the web-page icon at its right end, and below it
    // the strip with the date line.
    auto *top = new QWidget(central);
    top->setObjectName(QStringLiteral("TopBand"));
    top->setFixedHeight(111);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    topLay->setSpacing(0);
    auto *banner = new PictureBox(velmo::art::paintBanner, top);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setFixedHeight(111 - 35);
    auto *bannerLay = new QHBoxLayout(banner);
    bannerLay->setContentsMargins(0, 0, 20, 0);
    bannerLay->addStretch();
    auto *web = new QToolButton(banner);
    web->setObjectName(QStringLiteral("WangYe"));
    web->setIcon(velmo::art::icon(velmo::art::Icon::Web));
    web->setIconSize(QSize(44, 44));
    web->setAutoRaise(true);
    web->setCursor(Qt::PointingHandCursor);
    web->setFocusPolicy(Qt::NoFocus);
    web->setToolTip(QStringLiteral("访问产品网页"));
    web->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; padding: 4px; }"
                                      "QToolButton:hover { background: rgba(255, 255, 255, 40); }"));
    connect(web, &QToolButton::clicked, this, &THVelmoClient::WangYeClick);
    // Whoever steps away from the desk covers every window at once.
    auto *lockButton = new QToolButton(banner);
    lockButton->setObjectName(QStringLiteral("BtnSuoDing"));
    lockButton->setText(QStringLiteral("锁定"));
    lockButton->setFont(velmo::art::uiFont(15, true));
    lockButton->setAutoRaise(true);
    lockButton->setCursor(Qt::PointingHandCursor);
    lockButton->setFocusPolicy(Qt::NoFocus);
    lockButton->setToolTip(QStringLiteral("锁定屏幕，输入密码后继续使用"));
    lockButton->setStyleSheet(QStringLiteral("QToolButton { color: white; border: 1px solid rgba(255, 255, 255, 120);"
                                             " border-radius: 8px; padding: 6px 14px; }"
                                             "QToolButton:hover { background: rgba(255, 255, 255, 40); }"));
    connect(lockButton, &QToolButton::clicked, this, &THVelmoClient::SuoDingClick);
    bannerLay->addWidget(lockButton);
    bannerLay->addSpacing(8);
    bannerLay->addWidget(web);
    topLay->addWidget(banner);

    auto *strip = new PictureBox(velmo::art::paintDateStrip, top);
    strip->setObjectName(QStringLiteral("DateStrip"));
    strip->setFixedHeight(35);
    auto *stripLay = new QHBoxLayout(strip);
    stripLay->setContentsMargins(20, 0, 20, 0);
    m_dateLine = new QLabel(strip);
    m_dateLine->setObjectName(QStringLiteral("RiQi"));
    m_dateLine->setFont(velmo::art::uiFont(15, true));
    m_dateLine->setStyleSheet(QStringLiteral("color: #c0392b; background: transparent;"));
    stripLay->addWidget(m_dateLine);
    stripLay->addStretch();
    // Which build runs, for whoever reports a fault.
    auto *version = new QLabel(QStringLiteral("版本 %1").arg(velmo::programVersion()), strip);
    version->setObjectName(QStringLiteral("BanBen"));
    version->setStyleSheet(QStringLiteral("color: #24576b; background: transparent;"));
    stripLay->addWidget(version);
    topLay->addWidget(strip);
    outer->addWidget(top);

    // Navigation column and the work area.
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    auto *nav = new PictureBox(velmo::art::paintNavColumn, central);
    nav->setObjectName(QStringLiteral("DaoHang"));
    nav->setFixedWidth(109);
    nav->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; color: #24576b; padding-top: 4px; }"
                                      "QToolButton:hover { background: rgba(63, 127, 150, 38); }"
                                      "QToolButton:pressed { background: rgba(63, 127, 150, 80); }"));
    auto *navLay = new QVBoxLayout(nav);
    navLay->setContentsMargins(4, 6, 4, 6);
    navLay->setSpacing(2);
    using velmo::art::Icon;
    addNavEntry(nav, QStringLiteral("Nav_ZiXunDangAn"), kRecordsCaption, Icon::Records, &THVelmoClient::ZiXunDangAnClick);
    addNavEntry(nav, QStringLiteral("Nav_DangAnLeiBie"), QStringLiteral("档案类别管理"), Icon::Categories,
                &THVelmoClient::DangAnLeiBieClick);
    addNavEntry(nav, QStringLiteral("Nav_CaoZuoYuanGong"), QStringLiteral("操作员工管理"), Icon::Operators,
                &THVelmoClient::CaoZuoYuanGongClick);
    addNavEntry(nav, QStringLiteral("Nav_GongSiXinXi"), QStringLiteral("公司基本信息"), Icon::Company,
                &THVelmoClient::GongSiXinXiClick);
    addNavEntry(nav, QStringLiteral("Nav_BeiFenHuiFu"), QStringLiteral("数据备份与恢复"), Icon::Backup,
                &THVelmoClient::BeiFenHuiFuClick);
    addNavEntry(nav, QStringLiteral("Nav_CaoZuoRiZhi"), kLogCaption, Icon::Log, &THVelmoClient::CaoZuoRiZhiClick);
    addNavEntry(nav, QStringLiteral("Nav_ShiYongShuoMing"), QStringLiteral("软件使用说明"), Icon::Help,
                &THVelmoClient::ShiYongShuoMingClick);
    addNavEntry(nav, QStringLiteral("Nav_TuiChu"), QStringLiteral("退出"), Icon::Exit, &THVelmoClient::TuiChuClick);
    navLay->addStretch();
    middle->addWidget(nav);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    PageControl1->tabBar()->setFont(velmo::art::uiFont(14));
    auto *welcome = new PictureBox(velmo::art::paintWelcome);
    welcome->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(welcome, QStringLiteral("欢迎使用"));
    // Hosted windows get a close button on their tab that asks the window
    // itself to close; the welcome tab has none and is never closed.
    PageControl1->setTabsClosable(true);
    PageControl1->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    PageControl1->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    connect(PageControl1, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (index > 0)
            if (QWidget *w = hostedWindow(index)) {
                // The window may ask before it goes; the user sees what it asks about.
                PageControl1->setCurrentIndex(index);
                w->close();
            }
    });
    middle->addWidget(PageControl1, 1);
    outer->addLayout(middle, 1);

    auto *bottom = new PictureBox(velmo::art::paintBottomBar, central);
    bottom->setObjectName(QStringLiteral("BottomBar"));
    bottom->setFixedHeight(31);
    outer->addWidget(bottom);

    setCentralWidget(central);
    // Where no window manager maximises the window, it still fits the screen.
    if (QScreen *sc = screen())
        resize(sc->availableGeometry().size().boundedTo(QSize(1600, 1000)));
}

QString THVelmoClient::dateLineFor(const QDate &day)
{
    static const char16_t *const names[] = {u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六", u"星期日"};
    const QString weekday = day.isValid() ? QString::fromUtf16(names[day.dayOfWeek() - 1]) : QString();
    return QStringLiteral("今天是：%1年%2月%3日    %4")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(weekday);
}

QString THVelmoClient::dateLine() const
{
    return m_dateLine ? m_dateLine->text() : QString();
}

QString THVelmoClient::helpFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("使用说明书.html"));
}

void THVelmoClient::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The login runs modally; start it once the window is on the screen,
    // not from inside the show itself.
    if (!m_showQueued && !m_refused) {
        m_showQueued = true;
        QMetaObject::invokeMethod(this, &THVelmoClient::FormShow, Qt::QueuedConnection);
    }
}

void THVelmoClient::FormShow()
{
    if (m_showDone)
        return;
    m_showDone = true;
    // Written once; the line is not updated while the program runs.
    m_dateLine->setText(dateLineFor(velmo::Clock::today()));
    if (!HDengLu)
        return;
    m_inLogin = true;
    const int result = HDengLu->exec();
    m_inLogin = false;
    if (result == QDialog::Accepted) {
        if (m_lock)
            m_lock->resetIdle();
        m_generationTimer->start();
        // Told once per start, and only to someone logged in.
        if (TData) {
            const QString duplicates = velmo::duplicateNumbersMessage(TData->duplicateNumbers());
            if (!duplicates.isEmpty())
                velmo::Msg::warn(this, duplicates);
        }
        return;
    }
    // Without a login the program ends; the login window has already told
    // the application so. Nothing may ask the exit question any more.
    m_leaving = true;
}

QWidget *THVelmoClient::PageAddForm(QWidget *mform, const TFormClass &TmFormClass)
{
    Q_UNUSED(mform);
    QWidget *w = nullptr;
    if (!velmo::guarded(this, [&] { w = TmFormClass(); }) || !w)
        return nullptr;
    // The tab owns the window from here. Its page scrolls, so a window that
    // needs more room than the screen gives never pushes the main window
    // past the screen's edge. When the window frees itself its page goes
    // too, and with the page the tab.
    auto *page = new QScrollArea;
    page->setObjectName(QStringLiteral("TabSheet_") + w->objectName());
    page->setFrameShape(QFrame::NoFrame);
    page->setWidgetResizable(true);
    page->setWidget(w);
    connect(w, &QObject::destroyed, page, &QObject::deleteLater);
    PageControl1->addTab(page, w->windowTitle());
    connect(w, &QWidget::windowTitleChanged, PageControl1, [tabs = PageControl1, page](const QString &title) {
        const int i = tabs->indexOf(page);
        if (i >= 0)
            tabs->setTabText(i, title);
    });
    w->setVisible(true);
    PageControl1->setCurrentIndex(PageControl1->count() - 1);
    return w;
}

QWidget *THVelmoClient::hostedWindow(int index) const
{
    QWidget *page = PageControl1->widget(index);
    if (auto *scroll = qobject_cast<QScrollArea *>(page))
        return scroll->widget();
    return page;
}

void THVelmoClient::ZiXunDangAnClick()
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        // A tab whose window has just freed itself is on its way out.
        if (PageControl1->tabText(i) == kRecordsCaption && hostedWindow(i)) {
            PageControl1->setCurrentIndex(i);
            return;
        }
    }
    PageAddForm(nullptr, formClass<THDangAnGuanLi>());
}

void THVelmoClient::CaoZuoRiZhiClick()
{
    if (!clientaccess::ask(this, velmo::access::Action::Administration))
        return;
    // Like the records window: one tab, brought to the front when open.
    for (int i = 1; i < PageControl1->count(); ++i) {
        if (PageControl1->tabText(i) == kLogCaption && hostedWindow(i)) {
            PageControl1->setCurrentIndex(i);
            return;
        }
    }
    PageAddForm(nullptr, formClass<THCaoZuoRiZhi>());
}

void THVelmoClient::DangAnLeiBieClick()
{
    if (!clientaccess::ask(this, velmo::access::Action::Categories))
        return;
    // The global names the window that is open; afterwards it names the
    // start-up instance again rather than a destroyed one.
    THDangAnLeiBie *const previous = HDangAnLeiBie;
    QPointer<THDangAnLeiBie> w;
    if (!velmo::guarded(this, [&] { w = new THDangAnLeiBie(this); }))
        return;
    HDangAnLeiBie = w;
    w->exec();
    delete w.data();
    HDangAnLeiBie = previous;
}

void THVelmoClient::CaoZuoYuanGongClick()
{
    // An administrator manages every account in the list; anyone else, their
    // own account. A practice with its one account keeps the operator window
    // it always had, where "账户管理" leads its administrator to the list.
    const bool admin = clientaccess::allows(velmo::access::Action::Administration);
    bool several = false;
    if (admin && !velmo::guarded(this, [&] { several = velmo::OperatorTable::all(velmo::db()).size() > 1; }))
        return;
    int result = THCaoZuoYuanGongXiangXi::OpenAccountList;
    if (!several) {
        QPointer<THCaoZuoYuanGongXiangXi> w;
        if (!velmo::guarded(this, [&] { w = new THCaoZuoYuanGongXiangXi(this); }))
            return;
        w->Var_GongNeng = QStringLiteral("2");
        w->Var_BianHao = velmo::loginIdentity().I_YuanGongID;
        w->Var_ZhangHuLieBiao = admin;
        result = w->exec();
        delete w.data();
    }
    if (!admin || result != THCaoZuoYuanGongXiangXi::OpenAccountList)
        return;
    QPointer<THZhangHuGuanLi> list;
    if (!velmo::guarded(this, [&] { list = new THZhangHuGuanLi(this); }))
        return;
    list->exec();
    delete list.data();
}

void THVelmoClient::GongSiXinXiClick()
{
    if (!clientaccess::ask(this, velmo::access::Action::Administration))
        return;
    if (HGongXiXinXi) {
        HGongXiXinXi->exec();
        return;
    }
    QPointer<THGongXiXinXi> w;
    if (!velmo::guarded(this, [&] { w = new THGongXiXinXi(this); }))
        return;
    w->exec();
    delete w.data();
}

void THVelmoClient::BeiFenHuiFuClick()
{
    if (!clientaccess::ask(this, velmo::access::Action::Administration))
        return;
    QPointer<THShuJuBeiFen> w;
    if (!velmo::guarded(this, [&] { w = new THShuJuBeiFen(this); }))
        return;
    // What is being typed is saved (or let go) before the database as it
    // stands is backed up and replaced.
    w->beforeRestore = [this] { return closeOpenEditors(); };
    w->exec();
    const bool restored = w->restoredDatabase();
    delete w.data();
    if (restored)
        returnToLogin();
}

void THVelmoClient::returnToLogin()
{
    // Hosted windows show rows of the database that was replaced; their
    // editors were closed before the restore, so nothing is left to ask.
    for (int i = PageControl1->count() - 1; i > 0; --i)
        delete PageControl1->widget(i);
    velmo::loginIdentity().clear();
    velmo::audit::setActor(QString(), QString());
    runLogin();
}

void THVelmoClient::GenerationTick()
{
    // While the screen is locked the look waits too: the login it may lead
    // to belongs to whoever unlocks.
    if (!m_showDone || m_inLogin || m_leaving || m_relogging || QApplication::activeModalWidget() ||
        (m_lock && m_lock->isLocked()))
        return;
    if (restorewatch::deskIsStale())
        reloginAfterRestore(false);
}

void THVelmoClient::reloginAfterRestore(bool told)
{
    if (!m_showDone || m_inLogin || m_leaving || m_relogging || !restorewatch::deskIsStale())
        return;
    m_relogging = true;
    m_generationTimer->stop();
    if (!told)
        velmo::Msg::warn(this, kRestored);
    // Windows that only show rows of the replaced database go; a records
    // window stays (its editors may hold text not yet saved) and reads the
    // database again after the login, as does any window with unsaved text.
    for (int i = PageControl1->count() - 1; i > 0; --i) {
        QWidget *w = hostedWindow(i);
        if (w && !w->isWindowModified() && !qobject_cast<THDangAnGuanLi *>(w))
            delete PageControl1->widget(i);
    }
    velmo::loginIdentity().clear();
    velmo::audit::setActor(QString(), QString());
    const bool loggedIn = runLogin();
    m_relogging = false;
    if (!loggedIn)
        return;
    for (int i = 1; i < PageControl1->count(); ++i)
        if (auto *records = qobject_cast<THDangAnGuanLi *>(hostedWindow(i)))
            records->databaseReplaced();
    m_generationTimer->start();
}

bool THVelmoClient::runLogin()
{
    if (!HDengLu)
        return false;
    // A fresh login window: the old one still holds the password typed.
    delete HDengLu;
    HDengLu = new THDengLu(this);
    m_inLogin = true;
    const int result = HDengLu->exec();
    m_inLogin = false;
    if (result != QDialog::Accepted)
        m_leaving = true;
    else if (m_lock)
        m_lock->resetIdle();
    return result == QDialog::Accepted;
}

void THVelmoClient::ShiYongShuoMingClick()
{
    const QString path = helpFilePath();
    if (!velmo::Shell::openFile(path))
        velmo::Msg::warn(this, QStringLiteral("无法打开使用说明书：%1").arg(QDir::toNativeSeparators(path)));
}

void THVelmoClient::WangYeClick()
{
    const QString address = velmo::InstallSettings::current().webAddress.trimmed();
    if (address.isEmpty()) {
        velmo::Msg::info(this, kNoWebAddress);
        return;
    }
    const QUrl url = QUrl::fromUserInput(address);
    if (!velmo::Shell::openUrl(url))
        velmo::Msg::warn(this, QStringLiteral("无法打开网页：%1").arg(url.toString()));
}

void THVelmoClient::SuoDingClick()
{
    if (m_lock)
        m_lock->lockNow(QStringLiteral("手动锁定"));
}

void THVelmoClient::TuiChuClick()
{
    ExitSequence();
}

bool THVelmoClient::ExitSequence()
{
    if (m_leaving)
        return true;
    if (!velmo::Msg::ask(this, kExitQuestion))
        return false;
    return leaveProgram();
}

bool THVelmoClient::leaveProgram()
{
    if (m_leaving)
        return true;
    if (!closeOpenEditors())
        return false;
    clientaudit::note(this, velmo::audit::Event::ProgramLeft);
    m_leaving = true;
    shrinkAway();
    if (HDaoRu) {
        HDaoRu->startCountdown();
        HDaoRu->exec();
    } else {
        QCoreApplication::quit();
    }
    return true;
}

bool THVelmoClient::closeOpenEditors()
{
    // A hosted window with an editor open leaves the way its own exit does,
    // in front of the user and with its own questions; when it stays, so
    // does the program.
    for (int i = PageControl1->count() - 1; i > 0; --i) {
        QWidget *w = hostedWindow(i);
        if (!w || !w->isWindowModified())
            continue;
        PageControl1->setCurrentIndex(i);
        if (!w->close())
            return false;
    }
    return true;
}

void THVelmoClient::shrinkAway()
{
    // The window fades away while the exit screen fades in; a window of no
    // size would keep its frame on X11, so it is hidden instead.
    if (!isVisible())
        return;
    m_fade->stop();
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void THVelmoClient::closeEvent(QCloseEvent *e)
{
    // While the login window is up, or once the exit was confirmed, a close
    // is the program ending: no second question.
    if (m_inLogin || m_leaving || m_refused) {
        e->accept();
        return;
    }
    if (ExitSequence())
        e->accept();
    else
        e->ignore();
}
