/*
 * Asks through Shell::getText with masked input and stops at the first cancelled box. Only an
 * empty or differing entry gets a warning before nullopt is returned.
 */
#include "operators/NewPassword.h"

#include "shared/MessageBox.h"
#include "shared/Seams.h"

namespace newpassword
{

std::optional<QString> ask(QWidget *parent, const QString &prompt, const QString &againPrompt)
{
    using velmo::Msg;
    using velmo::Shell;
    const std::optional<QString> first = Shell::getText(parent, QStringLiteral("您好"), prompt, QLineEdit::Password);
    if (!first)
        return std::nullopt;
    // An empty first entry is refused before the second box opens.
    if (first->isEmpty()) {
        Msg::warn(parent, QStringLiteral("请输入管理密码"));
        return std::nullopt;
    }
    const std::optional<QString> second = Shell::getText(parent, QStringLiteral("您好"), againPrompt, QLineEdit::Password);
    if (!second)
        return std::nullopt;
    // Compared exactly, without trimming, so a trailing space counts as a difference.
    if (*second != *first) {
        Msg::warn(parent, QStringLiteral("两次输入的密码不一致，密码未修改"));
        return std::nullopt;
    }
    return first;
}

} // namespace newpassword
