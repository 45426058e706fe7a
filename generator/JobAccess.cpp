#include "JobAccess.h"

#include "BatchExport.h"
#include "shared/RecordNumber.h"
#include "shared/access/AccessCheck.h"
#include "shared/tables/RecordTable.h"

#include <QHash>

namespace tessaro
{

JobAccess CheckJobRows(velmo::Connection &c, const QList<velmo::TempRecordTable::Entry> &rows)
{
    using namespace velmo::access;
    JobAccess out;
    // One transaction: every row is judged on the same accounts, owners and
    // settings, and the refusals are written together.
    velmo::Transaction tx(c);
    const Policy policy = storedPolicy(c);
    QHash<QString, Account> accounts; // a batch names the same account on every row
    for (const velmo::TempRecordTable::Entry &row : rows) {
        const QString number = velmo::trimBlanks(row.number);
        const QString accountNumber = row.account.trimmed();
        auto who = accounts.find(accountNumber);
        if (who == accounts.end())
            who = accounts.insert(accountNumber, accountNumber.isEmpty() ? Account() : storedAccount(c, accountNumber));
        bool stored = false;
        const velmo::Row record = number.isEmpty() ? velmo::Row() : velmo::RecordTable::ownerByNumber(c, number, &stored);
        RecordFacts facts;
        if (stored)
            facts = factsOf(record);
        else
            facts.owner = accountNumber;
        const qint64 id = stored ? record.integer(velmo::RecordTable::col::ID) : 0;
        // The rules on the settings read once; a refusal goes through check(),
        // which logs it.
        if (allowed(*who, Action::PrintExport, facts, policy) || check(c, *who, Action::PrintExport, facts, number, id))
            out.allowed << row.number;
        else
            out.refused << number;
    }
    tx.commit();
    return out;
}

QString RefusalMessage(const QStringList &refused)
{
    const QString text = velmo::access::refusalText(velmo::access::Action::PrintExport);
    if (refused.size() == 1)
        return text + QStringLiteral("\n编号 %1").arg(ShownNumber(refused.first()));
    return QStringLiteral("您没有打印或导出以下%1份咨询档案的权限，未生成任何文件：").arg(refused.size()) + NumberList(refused);
}

} // namespace tessaro
