/*
 * Keeps one process-wide handler for restore notices, and compares the generation the desk expects
 * with the one stored in the database.
 */
#include "shell/RestoreWatch.h"

#include "shared/DataModule.h"
#include "shared/tables/GenerationTable.h"

namespace restorewatch
{
namespace
{
// A function-local static, so the handler exists before anyone sets it.
std::function<void(bool)> &handler()
{
    static std::function<void(bool)> h;
    return h;
}
} // namespace

void noticed(bool told)
{
    if (handler())
        handler()(told);
}

void setHandler(std::function<void(bool told)> h)
{
    handler() = std::move(h);
}

bool deskIsStale()
{
    // Without the data module or its connection there is nothing to compare against.
    if (!TData || !TData->Adata())
        return false;
    velmo::Connection &c = *TData->Adata();
    if (c.expectedGeneration().isEmpty())
        return false;
    try {
        return velmo::GenerationTable::current(c) != c.expectedGeneration();
    } catch (const velmo::DbError &) {
        return false;
    }
}

void followCurrentGeneration()
{
    velmo::Connection &c = velmo::db();
    // A DbError from reading the generation reaches the caller here, unlike in deskIsStale.
    c.expectGeneration(velmo::GenerationTable::current(c));
}

} // namespace restorewatch
