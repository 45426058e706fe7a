#pragma once
// The login window: a splash with a five-second countdown, then the login
// panel. It stands between start-up and the main window; leaving it without
// a successful login ends the program.
#include "shared/Db.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// Unit state of the login window, process-wide.
namespace YDengLu
{
extern int ci_shu; // failed logins since start; never reset by the program
extern int s;      // splash timer ticks so far
extern int s1;     // the count the splash shows
} // namespace YDengLu

class THDengLu : public QDialog
{
    Q_OBJECT
  public:
    explicit THDengLu(QWidget *parent = nullptr);

    // The login procedure: login button, Enter in the password box, and the
    // end of a password reset.
    void CL_DengLu();

    // Handlers, public so the countdown can be stepped without waiting.
    void ZiDongTimer();      // splash timer tick
    void TiaoGuoClick();     // skip area of the splash
    void DengLuClick();      // login button
    void TuiChuClick();      // exit button
    void ZhaoHuiMiMaClick(); // "找回密码"

    // How the program is ended when the window is left without a login. The
    // default tells the application's event loops to return with code 0;
    // tests put something observable in its place.
    static std::function<void()> &endProgramHandler();
    // The closing fade lasts 1000 ms; tests may shorten it.
    void setFadeDuration(int ms) { m_fadeMs = ms; }

    void done(int r) override;

  signals:
    // Emitted once the window has closed without a successful login, just
    // before the program is told to end.
    void programEnding();

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void buildSplashPanel();
    void buildLoginPanel();
    void showLoginPanel();
    void finish(int r);
    // The login's steps: the typed name and password present and tries
    // left; the account they open (with the practice's details); a refusal,
    // which counts as a failed try; and the login itself.
    enum class Lookup { Found, NoMatch, Stopped };
    bool typedInputReady();
    Lookup lookUpAccount(const QString &name, const QString &typed, velmo::Row *op, velmo::Row *company, bool *hasCompany);
    void refuse(const QString &logDetail, const QString &message);
    void logIn(const QString &name, const velmo::Row &op, const velmo::Row *company); // company: none yet
    // Asks the account, reset by an administrator, for a password of its
    // own and stores it; false when nothing was stored (the login stops).
    bool setOwnPassword(const velmo::Row &op, const QString &passing);

    QWidget *Panel1 = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *Image1 = nullptr; // splash picture
    QLabel *Image2 = nullptr; // login picture
    QLabel *DaoJiShi = nullptr;
    QToolButton *TiaoGuo = nullptr;
    QLineEdit *YongHuMing = nullptr;
    QLineEdit *Mima = nullptr;
    QPushButton *DengLu = nullptr;
    QPushButton *TuiChu = nullptr;
    QPushButton *ZhaoHuiMiMa = nullptr;
    QTimer *ZiDong = nullptr;

    int m_fadeMs = 1000;
    bool m_closing = false;
};

extern THDengLu *HDengLu;
