/*
 * Turns the log window's filter boxes into an audit filter and turns audit entries and
 * verification results into list rows and message texts, without touching any widget.
 */
#include "audit/LogViewRules.h"

namespace logview
{

using velmo::audit::Entry;

std::optional<velmo::audit::Filter> filterFrom(const FilterInput &in, QString *problem)
{
    velmo::audit::Filter f;
    if (in.byDate) {
        // The order of the dates is checked only when both are valid; when byDate is off, the
        // filter is left without dates.
        if (in.from.isValid() && in.to.isValid() && in.from > in.to) {
            if (problem)
                *problem = QStringLiteral("开始日期不能晚于结束日期，请从新选择");
            return std::nullopt;
        }
        f.from = in.from;
        f.to = in.to;
    }
    f.operatorName = in.operatorName.trimmed();
    f.accountNumber = in.accountNumber.trimmed();
    f.recordNumber = in.recordNumber.trimmed();
    velmo::audit::Event e;
    // Code 0 ("全部") or a code the program does not know leaves the filter's event unset.
    if (in.eventCode != 0 && velmo::audit::eventFromCode(in.eventCode, &e))
        f.event = e;
    return f;
}

namespace
{
QString eventName(const Entry &e)
{
    velmo::audit::Event known;
    if (velmo::audit::eventFromCode(e.eventCode, &known))
        return velmo::audit::eventText(known);
    // Written by a newer program: still shown, by its number.
    return QStringLiteral("事件 %1").arg(e.eventCode);
}

QString desk(const Entry &e)
{
    // The host alone when no OS user was recorded, otherwise "host（user）".
    return e.osUser.isEmpty() ? e.host : QStringLiteral("%1（%2）").arg(e.host, e.osUser);
}
} // namespace

QString accountText(const Entry &e)
{
    if (e.accountNumber.isEmpty())
        return e.operatorName;
    // Number and name give "CZ002 王老师", a number alone gives just the number, and neither gives an
    // empty text.
    return e.operatorName.isEmpty() ? e.accountNumber : QStringLiteral("%1 %2").arg(e.accountNumber, e.operatorName);
}

QString accountChoiceText(const QString &number, const QString &name, bool disabled)
{
    // Trimming removes the joining space when the name or the number is empty.
    const QString text = QStringLiteral("%1 %2").arg(number, name).trimmed();
    return disabled ? QStringLiteral("%1（已停用）").arg(text) : text;
}

QStringList columnTitles()
{
    return {QStringLiteral("时间"), QStringLiteral("账户"),     QStringLiteral("计算机"),
            QStringLiteral("事件"), QStringLiteral("档案编号"), QStringLiteral("详细")};
}

QStringList columnsOf(const Entry &e)
{
    return {e.time, accountText(e), desk(e), eventName(e), e.recordNumber, e.detail};
}

QStringList accessColumnTitles()
{
    return {QStringLiteral("时间"), QStringLiteral("账户"), QStringLiteral("计算机"), QStringLiteral("事件"),
            QStringLiteral("详细")};
}

QStringList accessColumnsOf(const Entry &e)
{
    return {e.time, accountText(e), desk(e), eventName(e), e.detail};
}

QString verificationText(const velmo::audit::Verification &v)
{
    // A message set by the verification takes the place of the intact or broken text.
    if (!v.message.isEmpty())
        return v.message;
    return v.intact ? QStringLiteral("日志完整") : QStringLiteral("日志不完整：第%1条").arg(v.firstBrokenSeq);
}

} // namespace logview
