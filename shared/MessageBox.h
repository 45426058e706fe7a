#pragma once
// Every message the programs show goes through here: the "您好" boxes with
// their icon and buttons, the program's error box and the bar of a long
// step. Tests install a responder that records each box and answers it.
// The service itself needs no widgets, so the data layer and every rule can
// report through it; the windows that show it on screen come from velmo_ui
// (shared/MessageWindows.h), which each program installs at its start.
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;

namespace velmo
{

enum class MsgIcon { None, Information, Warning, Question, Error };
enum class MsgAnswer { Ok, Yes, No, Cancel };

struct MsgCall {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    bool yesNo = false;
    // A third answer, "取消" (with yesNo): the box's Escape and its close
    // button give it.
    bool cancel = false;
};

struct Msg {
    static MsgAnswer show(QWidget *parent, const QString &text, MsgIcon icon, bool yesNo = false,
                          const QString &caption = QStringLiteral("您好"));
    static void info(QWidget *parent, const QString &text) { show(parent, text, MsgIcon::Information); }
    static void warn(QWidget *parent, const QString &text) { show(parent, text, MsgIcon::Warning); }
    // A Yes/No question; true for Yes.
    static bool ask(QWidget *parent, const QString &text, MsgIcon icon = MsgIcon::Question)
    {
        return show(parent, text, icon, true) == MsgAnswer::Yes;
    }
    // The question that guards unsaved work ("退出前是否保存…"): Yes saves,
    // No lets the work go, and Cancel (the "取消" button, Escape, the box's
    // close button) keeps everything as it is. Never Ok.
    static MsgAnswer askSave(QWidget *parent, const QString &text, MsgIcon icon = MsgIcon::Question);
    // The program's error box for errors no window handles itself (database
    // errors and the like): shows the error's text and lets the program go on.
    static void error(QWidget *parent, const QString &text);

    using Responder = std::function<MsgAnswer(const MsgCall &)>;
    // Replaces the real boxes; an empty responder restores them.
    static void setResponder(Responder r);

    // Progress of a long step: called with (done, total); total <= 0 says nothing.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // A bar with text that shows itself when the step runs longer than a
    // moment; objectName names it for tests. Does nothing without a screen.
    static Progress progress(const QString &text, const QString &objectName);

    // How boxes and bars reach the screen. Without a display (a program
    // without widgets) a box goes to the log and gets its safe answer: OK,
    // No, or Cancel where there is one.
    struct Display {
        std::function<MsgAnswer(QWidget *parent, const MsgCall &)> box;
        std::function<Progress(const QString &text, const QString &objectName)> progress;
    };
    static void setDisplay(Display d);
};

} // namespace velmo
