#pragma once
#include <QDate>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <functional>

class QLabel;
class QPropertyAnimation;
class QTabWidget;
class QToolButton;
namespace velmo::screenlock
{
class ScreenLock;
}
namespace velmo::art
{
enum class Icon;
}

// The client's main window: the frame of the whole client. A fixed
// navigation column on the left and a tabbed work area; the records window
// is hosted as a tab, the other windows open as modal dialogs.
class THVelmoClient : public QMainWindow
{
    Q_OBJECT
  public:
    explicit THVelmoClient(QWidget *parent = nullptr);
    ~THVelmoClient() override;

    // True when another copy was already running; the program then ends.
    bool refusedSecondCopy() const { return m_refused; }

    // A window class that PageAddForm can host: it makes a new window.
    using TFormClass = std::function<QWidget *()>;
    template <class T> static TFormClass formClass()
    {
        return [] { return static_cast<QWidget *>(new T); };
    }
    // Hosts a new window of the class as the last tab, captioned with the
    // window's caption, and brings that tab to the front. `mform` is the
    // caller's window variable and is left as it was. Returns the new window,
    // or nullptr when it could not be created (the error has been shown).
    QWidget *PageAddForm(QWidget *mform, const TFormClass &TmFormClass);
    // The window hosted in tab `index` (the welcome page for tab 0), or
    // nullptr once it has gone.
    QWidget *hostedWindow(int index) const;

    // The show handler: writes the date line and runs the login. Runs once.
    void FormShow();

    // The navigation entries and the web-page icon.
    void ZiXunDangAnClick();     // 咨询档案系统
    void DangAnLeiBieClick();    // 档案类别管理
    void CaoZuoYuanGongClick();  // 操作员工管理
    void GongSiXinXiClick();     // 公司基本信息
    void BeiFenHuiFuClick();     // 数据备份与恢复
    void CaoZuoRiZhiClick();     // 操作日志
    void ShiYongShuoMingClick(); // 软件使用说明
    void TuiChuClick();          // 退出
    void WangYeClick();
    void SuoDingClick(); // 锁定: the lock screen at once

    // The lock screen over every window of the client (ScreenLock.h).
    velmo::screenlock::ScreenLock *screenLock() const { return m_lock; }

    // The one way out: the exit question and, on Yes, the exit screen, whose
    // countdown ends the program. True when the user chose to leave.
    bool ExitSequence();
    // The same way out without the exit question (the lock screen's end of
    // a session): open editors are closed with their own questions first,
    // and a record that stays keeps the program. True when it is leaving.
    bool leaveProgram();

    // One look at the database's generation (the timer `GenerationCheck`
    // runs it every few seconds once someone has logged in): a restore made
    // by another desk sends this one back to the login. Waits while a modal
    // window is up; what was typed there stays until it is closed.
    void GenerationTick();

    // "今天是：2017年08月18日    星期五", whatever the locale.
    static QString dateLineFor(const QDate &day);
    QString dateLine() const;
    // The full path of the help document beside the programs.
    static QString helpFilePath();

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    // The work area; its first tab "欢迎使用" is never closed.
    QTabWidget *PageControl1 = nullptr;

    void buildUi();
    // After a restore: the windows on the old data close, and the login runs again.
    void returnToLogin();
    // After another desk's restore: "数据库已恢复，请重新登录" (unless `told`),
    // the login, then the records windows read the database again. Windows
    // with unsaved text stay as they are; their editors can no longer write
    // the records they read before.
    void reloginAfterRestore(bool told);
    // The login window, fresh; true when someone logged in.
    bool runLogin();
    QToolButton *addNavEntry(QWidget *column, const QString &name, const QString &caption, velmo::art::Icon icon,
                             void (THVelmoClient::*handler)());
    void shrinkAway();
    // Closes every hosted window that has an editor open; false when one stays.
    bool closeOpenEditors();

    bool m_refused = false;
    bool m_showQueued = false;
    bool m_showDone = false;
    // The login window is up: a close now is the program ending from there.
    bool m_inLogin = false;
    // The program is on its way out; closing must not ask again.
    bool m_leaving = false;
    // Back at the login because of another desk's restore.
    bool m_relogging = false;
    class QTimer *m_generationTimer = nullptr;
    velmo::screenlock::ScreenLock *m_lock = nullptr;
    QLabel *m_dateLine = nullptr;
    QPropertyAnimation *m_fade = nullptr;
};

extern THVelmoClient *HVelmoClient;
