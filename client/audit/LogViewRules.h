#pragma once
// The log window's rules without a widget: what the filter boxes ask for,
// how an entry reads in the list, and what a verification tells the user.
#include "shared/audit/AuditLog.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace logview
{

// The filter boxes as typed; an event code of 0 is "全部".
struct FilterInput {
    bool byDate = false;
    QDate from, to;
    QString operatorName;
    QString accountNumber; // the account drop-down's choice; empty for "全部"
    QString recordNumber;
    int eventCode = 0;
};

// The filter the boxes ask for; none, with *problem set, when they contradict
// each other.
std::optional<velmo::audit::Filter> filterFrom(const FilterInput &in, QString *problem);

// How an entry names its account: "CZ002 王老师"; an entry without a
// number (written before entries named one, or before a login) by its name.
QString accountText(const velmo::audit::Entry &e);
// The account drop-down's text of one account of table 003.
QString accountChoiceText(const QString &number, const QString &name, bool disabled);

// The list's columns: 时间, 账户, 计算机, 事件, 档案编号, 详细.
QStringList columnTitles();
QStringList columnsOf(const velmo::audit::Entry &e);
// The record's own view leaves out its number.
QStringList accessColumnTitles();
QStringList accessColumnsOf(const velmo::audit::Entry &e);

// What the user is told after a verification, and what the log keeps of it.
QString verificationText(const velmo::audit::Verification &v);

} // namespace logview
