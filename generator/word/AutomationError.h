#pragma once
// The error every part of the document layer throws when a call cannot be
// done (the automation calls, the writers and the converters), and the
// layer's whole-file write, which reports through it.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace word
{

// An error raised by an automation call; the text is shown to the user.
class AutomationError : public std::runtime_error
{
  public:
    explicit AutomationError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

  private:
    QString m_message;
};

// Writes a file whole through velmo::writeFileAtomically (shared/SafeFile.h):
// the name only ever holds a whole file. Throws AutomationError with the
// reason when that fails; the name is then as it was.
void writeFileAtomically(const QString &fileName, const QByteArray &data);

} // namespace word
