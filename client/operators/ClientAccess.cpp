/*
 * Passes the logged-in account, the stored policy and a record's stored facts to the shared access
 * rules, and current() rereads the account at every call. Database errors become a refusal or
 * empty facts, and only ask reports them, in an error box.
 */
#include "operators/ClientAccess.h"

#include "shared/DataModule.h"
#include "shared/LoginIdentity.h"
#include "shared/MessageBox.h"
#include "shared/access/AccessCheck.h"
#include "shared/tables/RecordTable.h"

using namespace velmo;

namespace clientaccess
{

access::Account current()
{
    const QString number = loginIdentity().I_YuanGongID;
    if (number.isEmpty())
        return {};
    try {
        return access::storedAccount(db(), number);
    } catch (const DbError &) {
        return {};
    }
}

bool allows(access::Action what, const access::RecordFacts &record)
{
    try {
        return access::allowed(current(), what, record, access::storedPolicy(db()));
    } catch (const DbError &) {
        return false;
    }
}

bool ask(QWidget *parent, access::Action what, const access::RecordFacts &record, const QString &recordNumber, qint64 recordId)
{
    try {
        // A refusal falls through to the warning box. A database error stops at the error box
        // instead, with no refusal text shown.
        if (access::check(db(), current(), what, record, recordNumber, recordId))
            return true;
    } catch (const DbError &e) {
        Msg::error(parent, e.message());
        return false;
    }
    Msg::warn(parent, access::refusalText(what));
    return false;
}

access::RecordFacts recordFacts(qint64 recordId)
{
    try {
        bool found = false;
        const Row r = RecordTable::byId(db(), recordId, &found);
        // An unknown ID gives default facts, the same as a read error.
        if (found)
            return access::factsOf(db(), r);
    } catch (const DbError &) {
    }
    return {};
}

} // namespace clientaccess
