#pragma once
// The programs' outside effects that a test must be able to stand in for:
// opening a file or web address, starting the generator, file dialogs and
// input boxes. Each defaults to the real thing; a test sets a hook.
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace velmo
{

struct Shell {
    // "open": a document, the help file or a web page, in the user's program for it.
    static bool openUrl(const QUrl &url);
    static bool openFile(const QString &path) { return openUrl(QUrl::fromLocalFile(path)); }
    // Starts the document generator from this program's own folder, detached,
    // in the current working directory. False when it could not be started,
    // with the reason in *error; *pid receives the process id when known (0
    // otherwise).
    static bool startGenerator(qint64 *pid = nullptr, QString *error = nullptr);
    static QString generatorPath();

    // File dialogs start in the folder last chosen for the same `purpose`
    // (a word: "photo", "export"), else in the user's Documents folder, never
    // in the programs' folder; the folder of a chosen file is remembered
    // per user (not in PeiZhi.ini, which hands jobs to the generator).
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &filter,
                                   const QString &purpose = QStringLiteral("import"));
    // defaultSuffix without the dot; empty for none.
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &filter, const QString &defaultSuffix,
                                   const QString &purpose = QStringLiteral("export"));
    static QString startFolder(const QString &purpose);
    static void rememberFolder(const QString &purpose, const QString &chosenFile);
    // An input box; nullopt when cancelled.
    static std::optional<QString> getText(QWidget *parent, const QString &caption, const QString &prompt,
                                          QLineEdit::EchoMode echo = QLineEdit::Normal);
    // A choice from a fixed list, `current` chosen first; nullopt when cancelled.
    static std::optional<QString> getItem(QWidget *parent, const QString &caption, const QString &prompt,
                                          const QStringList &items, int current = 0);

    struct Hooks {
        std::function<bool(const QUrl &)> openUrl;
        std::function<bool(qint64 *pid)> startGenerator;
        std::function<QString(const QString &caption, const QString &filter)> getOpenFileName;
        std::function<QString(const QString &caption, const QString &filter, const QString &suffix)> getSaveFileName;
        std::function<std::optional<QString>(const QString &caption, const QString &prompt, QLineEdit::EchoMode)> getText;
        std::function<std::optional<QString>(const QString &caption, const QStringList &items, int current)> getItem;
        // Where the generator is looked for (the real start then runs as usual).
        std::function<QString()> generatorPath;
    };
    // Tests set these; an empty hook means the real behaviour.
    static Hooks &hooks();
};

} // namespace velmo
