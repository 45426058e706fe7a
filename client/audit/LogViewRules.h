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
    QString recordNumber;
    int eventCode = 0;
};

// The filter the boxes ask for; none, with *problem set, when they contradict
// each other.
std::optional<velmo::audit::Filter> filterFrom(const FilterInput &in, QString *problem);

// The list's columns: 时间, 操作员, 计算机, 事件, 档案编号, 详细.
QStringList columnTitles();
QStringList columnsOf(const velmo::audit::Entry &e);
// The record's own view leaves out its number.
QStringList accessColumnTitles();
QStringList accessColumnsOf(const velmo::audit::Entry &e);

// What the user is told after a verification, and what the log keeps of it.
QString verificationText(const velmo::audit::Verification &v);

} // namespace logview
