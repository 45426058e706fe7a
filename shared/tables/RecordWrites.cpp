#include "shared/tables/RecordWrites.h"

#include "shared/Schema.h"
#include "shared/access/Access.h"
#include "shared/access/AccessCheck.h"
#include "shared/audit/AuditLog.h"
#include "shared/audit/Changes.h"
#include "shared/tables/RecordIndex.h"
#include "shared/tables/RecordTable.h"
#include "shared/tables/SignatureTable.h"

namespace velmo::RecordTable
{

namespace
{

bool touchesIndex(const Fields &f)
{
    for (auto it = f.constBegin(); it != f.constEnd(); ++it)
        if (RecordIndex::gramColumns().contains(it.key(), Qt::CaseInsensitive) ||
            RecordIndex::textColumns().contains(it.key(), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

qint64 insert(Connection &c, const Fields &f)
{
    return withinTransaction(c, [&] {
        const qint64 id = insertFields(c, tbl::Record, f, columns(), col::ID);
        RecordIndex::apply(c, id, {}, f);
        return id;
    });
}

namespace
{

// Inside the writing transaction: whether no other record than ownId (0 for
// a new record) holds the number.
bool numberFreeFor(Connection &c, const QString &number, qint64 ownId)
{
    // Desks storing the same number take turns here, so the later one sees
    // the earlier one's row, also in a database whose unique index still
    // waits for old duplicates to go. (SQLite's writers take turns already.)
    if (c.engine() == Engine::PostgreSQL)
        c.query(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(?))").arg(kNumberLockClass), {number});
    return c.query(QStringLiteral("SELECT ID FROM %1 WHERE I_BianBho = ? AND ID <> ? LIMIT 1").arg(tbl::Record), {number, ownId})
        .isEmpty();
}

// A change or deletion of a signed record was refused (and rolled back):
// the refusal gets an entry of its own, in a transaction of its own.
void noteSignedRefusal(Connection &c, qint64 id, const DbError &e)
{
    if (c.inTransaction())
        return; // the caller's transaction is rolled back by its caller; the refusal travels on
    try {
        bool found = false;
        const Row r = c.first(QStringLiteral("SELECT I_BianBho FROM %1 WHERE ID = ?").arg(tbl::Record), {id}, &found);
        audit::record(c, audit::Event::SignedWriteRefused, r.text(col::I_BianBho), e.message(), id);
    } catch (const DbError &logError) {
        // The refusal itself still reaches the user.
        qWarning("The refusal of a write of signed record %lld was not logged: %s", id, qPrintable(logError.message()));
    }
}

template <class Write> auto notingSignedRefusal(Connection &c, qint64 id, Write write)
{
    try {
        return write();
    } catch (const DbError &e) {
        if (e.isSignedRecord())
            noteSignedRefusal(c, id, e);
        throw;
    }
}

template <class Write> NumberedWrite writeNumbered(Connection &c, const Fields &f, qint64 ownId, Write write)
{
    const QString number = f.value(col::I_BianBho).toString();
    return notingSignedRefusal(c, ownId, [&] {
        try {
            Transaction tx(c);
            // A signed record is refused before anything else is looked at.
            if (ownId > 0)
                SignatureTable::refuseIfSigned(c, ownId);
            if (!number.isEmpty() && !numberFreeFor(c, number, ownId))
                return NumberedWrite::NumberTaken;
            write();
            tx.commit();
            return NumberedWrite::Stored;
        } catch (const DbError &e) {
            if (e.isUniqueViolation())
                return NumberedWrite::NumberTaken;
            throw;
        }
    });
}

} // namespace

namespace
{

// The write of update(); `stored`, when the caller has read the whole row
// already (empty when it is gone), spares reading the indexed values again.
qint64 updateRow(Connection &c, qint64 id, const Fields &f, const Row *stored)
{
    // Every change of a stored record passes here, inside its transaction.
    SignatureTable::refuseIfSigned(c, id);
    Fields before;
    if (touchesIndex(f))
        before = stored ? RecordIndex::indexedValues(*stored) : RecordIndex::indexedValues(c, id);
    if (!before.isEmpty())
        RecordIndex::beforeWrite(c, id, before, f);
    const qint64 n = updateFields(c, tbl::Record, f, columns(), col::ID, id);
    if (n > 0 && !before.isEmpty())
        RecordIndex::apply(c, id, before, f);
    return n;
}

// The entries of a save of a stored record: a new number, and which of its
// fields and pages changed.
void logUpdate(Connection &c, qint64 id, const Row &stored, const Fields &f)
{
    const QString before = stored.text(col::I_BianBho);
    const auto number = f.constFind(col::I_BianBho);
    const QString after = number == f.constEnd() ? before : number.value().toString();
    if (after != before)
        audit::append(c, audit::Event::RecordRenumbered, after, QStringLiteral("%1 → %2").arg(before, after), id);
    const QStringList changed = audit::changedLabels(stored, f, columnLabels());
    if (after == before || !changed.isEmpty())
        audit::append(c, audit::Event::RecordModified, after, audit::changeText(changed), id);
}

} // namespace

namespace
{

// The one active counsellor's account named `name`, or empty.
QString counsellorAccount(Connection &c, const QString &name)
{
    const Rows rows = c.query(QStringLiteral("SELECT I_YuanGongID FROM %1 WHERE C_XingMing = ? AND C_JueSe = ?"
                                             " AND (I_TingYong IS NULL OR I_TingYong <> '1')")
                                  .arg(tbl::Operator),
                              {name.trimmed(), access::roleText(access::Role::Counsellor)});
    return rows.size() == 1 ? rows.first().text(QStringLiteral("I_YuanGongID")) : QString();
}

} // namespace

void setOwner(Connection &c, qint64 id, const QString &owner)
{
    notingSignedRefusal(c, id, [&] {
        return withinTransaction(c, [&] {
            SignatureTable::refuseIfSigned(c, id);
            bool found = false;
            const Row stored = lockedRow(c, tbl::Record, col::ID, id, &found);
            if (!found)
                return 0;
            c.exec(QStringLiteral("UPDATE %1 SET I_SuoYouZhe = ? WHERE ID = ?").arg(tbl::Record), {owner, id});
            audit::append(c, audit::Event::RecordOwnerChanged, stored.text(col::I_BianBho),
                          QStringLiteral("%1 → %2").arg(stored.text(col::I_SuoYouZhe), owner), id);
            return 1;
        });
    });
}

NumberedWrite insertNumbered(Connection &c, const Fields &given, qint64 *id)
{
    qint64 newId = 0;
    const NumberedWrite w = writeNumbered(c, given, 0, [&] {
        Fields f = given;
        if (f.contains(col::I_SuoYouZhe)) {
            const QString counsellor = counsellorAccount(c, f.value(col::C_ZiXunShi).toString());
            if (!counsellor.isEmpty())
                f.insert(col::I_SuoYouZhe, counsellor);
        }
        newId = insert(c, f);
        audit::append(c, audit::Event::RecordCreated, f.value(col::I_BianBho).toString(), {}, newId);
    });
    if (w == NumberedWrite::Stored && id)
        *id = newId;
    return w;
}

NumberedWrite updateNumbered(Connection &c, qint64 id, const Fields &f)
{
    return writeNumbered(c, f, id, [&] {
        if (!audit::isEnabled()) {
            updateRow(c, id, f, nullptr);
            return;
        }
        bool found = false;
        const Row stored = lockedRow(c, tbl::Record, col::ID, id, &found);
        updateRow(c, id, f, &stored);
        if (found)
            logUpdate(c, id, stored, f);
    });
}

void insertMany(Connection &c, const QStringList &cols, const QList<Params> &rows)
{
    Fields named;
    for (const QString &col : cols)
        named.insert(col, QVariant());
    checkColumns(named, columns());
    if (cols.isEmpty() || rows.isEmpty())
        return;
    // SQLite of this vintage binds at most 999 parameters per statement.
    const qsizetype perStatement = qMax<qsizetype>(1, 999 / cols.size());
    const QString oneRow =
        QLatin1Char('(') + QStringList(cols.size(), QStringLiteral("?")).join(QLatin1String(", ")) + QLatin1Char(')');
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(tbl::Record, cols.join(QLatin1String(", ")));
    const qint64 before = maxId(c);
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = qMin(perStatement, rows.size() - from);
        Params p;
        p.reserve(n * cols.size());
        for (qsizetype i = 0; i < n; ++i) {
            const Params &r = rows.at(from + i);
            if (r.size() != cols.size())
                throw DbError(QStringLiteral("参数个数不符：%1").arg(head));
            p += r;
        }
        c.exec(head + QStringList(n, oneRow).join(QLatin1String(", ")), p);
    }
    RecordIndex::build(c, before);
}

void update(Connection &c, qint64 id, const Fields &f)
{
    notingSignedRefusal(c, id, [&] { return withinTransaction(c, [&] { return updateRow(c, id, f, nullptr); }); });
}

qint64 remove(Connection &c, qint64 id)
{
    return notingSignedRefusal(c, id, [&] {
        return withinTransaction(c, [&] {
            // A signed record stays, whoever asks: its signature names its content.
            SignatureTable::refuseIfSigned(c, id, true);
            bool found = false;
            const Row stored = audit::isEnabled() ? lockedRow(c, tbl::Record, col::ID, id, &found) : Row();
            const Fields before = audit::isEnabled() ? RecordIndex::indexedValues(stored) : RecordIndex::indexedValues(c, id);
            if (!before.isEmpty())
                RecordIndex::beforeWrite(c, id, before, {}, true);
            const qint64 n = c.exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(tbl::Record), {id});
            if (n > 0)
                RecordIndex::apply(c, id, before, {}, true);
            // The row is gone: the entry keeps its number and the client's name.
            if (n > 0 && found)
                audit::append(c, audit::Event::RecordDeleted, stored.text(col::I_BianBho),
                              QStringLiteral("姓名：%1").arg(stored.text(col::C_XingMing)), id);
            return n;
        });
    });
}

Deletion removeFor(Connection &c, qint64 id, const QString &accountNumber)
{
    return notingSignedRefusal(c, id, [&] {
        Transaction tx(c);
        bool found = false;
        const Row stored = byId(c, id, &found);
        if (!found)
            return Deletion::Gone;
        const access::Account who = access::storedAccount(c, accountNumber);
        Deletion d = Deletion::Refused;
        if (access::check(c, who, access::Action::DeleteRecord, access::factsOf(stored), stored.text(col::I_BianBho), id))
            d = remove(c, id) == 0 ? Deletion::Gone : Deletion::Deleted;
        tx.commit();
        return d;
    });
}

} // namespace velmo::RecordTable
