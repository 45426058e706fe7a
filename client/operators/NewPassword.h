#pragma once
// A new password typed twice in input boxes, as a reset asks for it.
#include <QString>
#include <optional>

class QWidget;

namespace newpassword
{

// Asks with `prompt`, then again with `againPrompt`. Empty or two different
// entries are told ("请输入管理密码", "两次输入的密码不一致，密码未修改") and,
// like a cancelled box, give nullopt: nothing is to be changed.
std::optional<QString> ask(QWidget *parent, const QString &prompt, const QString &againPrompt);

} // namespace newpassword
