#pragma once
#include <QDialog>
#include <functional>

class ExitBackup;
class QLabel;
class QPropertyAnimation;
class QTimer;

// The exit screen: the last thing the client shows. It counts down from 8 in
// one-second steps and then ends the program; "直接退出" ends it at once.
class THDaoRu : public QDialog
{
    Q_OBJECT
  public:
    explicit THDaoRu(QWidget *parent = nullptr);

    // The countdown, stopped until the main window's exit sequence starts it.
    QTimer *ZiDong = nullptr;
    QLabel *DaoJiShi = nullptr;     // the number counting down
    QLabel *ZhiJieTuiChu = nullptr; // "直接退出"
    QLabel *BeiFenTiShi = nullptr;  // how the automatic backup goes
    ExitBackup *ZiDongBeiFen = nullptr;

    // Shows 8 and starts the countdown.
    void startCountdown();
    // One tick of the countdown; the eighth ends the program.
    void ZiDongTimer();
    void ZhiJieTuiChuClick();
    bool isEnding() const { return m_ending; }
    // What ends the program: tells the application to quit. Tests replace it,
    // since a quit would also end every later modal loop of the test.
    static std::function<void()> &endProgramHandler();
    // The fades last 1000 ms; tests may shorten them.
    void setFadeDuration(int ms);

  signals:
    // The program is being ended from here (before the fade-out and the quit).
    void ending();

  public slots:
    // Escape does not hide the screen: only the countdown or "直接退出" end it.
    void reject() override {}

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void endProgram();
    void finishEnding();

    void backupFinished(bool ok);

    bool m_ending = false;
    // The program was to end while the automatic backup ran.
    bool m_endAfterBackup = false;
    QPropertyAnimation *m_fade = nullptr;
};

extern THDaoRu *HDaoRu;

// Unit state: the ticks so far and the number shown.
namespace YDaoRu
{
extern int s;
extern int s1;
} // namespace YDaoRu
