/*
 * Turns stored rows into the inputs of allowed() and applies it: an operator row becomes an
 * Account, a record row becomes RecordFacts (optionally with its current signature state read
 * through the connection), and the practice setting becomes a Policy. check() reads the Policy
 * afresh on every call, so a changed setting takes effect at once, and writes an AccessRefused
 * audit entry before it returns false.
 */
#include "shared/access/AccessCheck.h"

#include "shared/audit/AuditLog.h"
#include "shared/tables/OperatorTable.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SettingTable.h"
#include "shared/tables/SignatureTable.h"

namespace velmo::access
{

Account accountOf(const Row &r)
{
    Account a;
    a.number = r.text(OperatorTable::col::I_YuanGongID);
    a.name = r.text(OperatorTable::col::C_XingMing);
    a.role = roleFromText(r.text(OperatorTable::col::C_JueSe));
    a.disabled = OperatorTable::isDisabled(r);
    return a;
}

Account storedAccount(Connection &c, const QString &number)
{
    bool found = false;
    const Row r = OperatorTable::byNumber(c, number, &found);
    if (!found) {
        // An unknown number yields a default Account that carries only the number, so allowed()
        // judges it with no stored role.
        Account none;
        none.number = number;
        return none;
    }
    return accountOf(r);
}

Policy storedPolicy(Connection &c)
{
    Policy p;
    // Only the exact stored text "1" turns the setting on; any other value, or no value, leaves it
    // off.
    p.counsellorsReadAll = SettingTable::value(c, SettingTable::CounsellorsReadAll) == QLatin1String("1");
    return p;
}

RecordFacts factsOf(const Row &r)
{
    RecordFacts f;
    f.owner = r.text(RecordTable::col::I_SuoYouZhe);
    return f;
}

RecordFacts factsOf(Connection &c, const Row &r)
{
    RecordFacts f = factsOf(r);
    f.signedOff = SignatureTable::validSignature(c, r.integer(RecordTable::col::ID)).has_value();
    return f;
}

bool check(Connection &c, const Account &who, Action what, const RecordFacts &record, const QString &recordNumber,
           qint64 recordId)
{
    if (allowed(who, what, record, storedPolicy(c)))
        return true;
    audit::record(c, audit::Event::AccessRefused, recordNumber,
                  QStringLiteral("%1 %2：%3").arg(who.number, who.name, actionText(what)), recordId);
    return false;
}

} // namespace velmo::access
