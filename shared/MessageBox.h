#pragma once
// Every message the programs show goes through here: the "您好" boxes with
// their icon and buttons, and the program's error box. Tests install a
// responder that records each box and answers it.
#include <QString>
#include <functional>

class QWidget;

namespace velmo
{

enum class MsgIcon { None, Information, Warning, Question, Error };
enum class MsgAnswer { Ok, Yes, No };

struct MsgCall {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    bool yesNo = false;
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
    // The program's error box for errors no window handles itself (database
    // errors and the like): shows the error's text and lets the program go on.
    static void error(QWidget *parent, const QString &text);

    using Responder = std::function<MsgAnswer(const MsgCall &)>;
    // Replaces the real boxes; an empty responder restores them.
    static void setResponder(Responder r);
};

} // namespace velmo
