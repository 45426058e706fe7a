#pragma once
// Table VelmoGeneration: one row naming the database's generation. Every
// restore gives the database a new one, so that a desk which read its rows
// before the restore can tell, inside its writing transaction, that the rows
// it meant to change are not the ones there now.
#include "shared/Db.h"

namespace velmo::GenerationTable
{

namespace col
{
inline const QString Generation = QStringLiteral("Generation");
} // namespace col

QStringList createStatements(Engine e);
// The generation as stored; empty for a database from before generations
// were kept, and for one a restore has not finished giving a new one.
QString current(Connection &c);
// Gives the database a new generation and returns it. A restore calls it
// while it still holds the database, in the same hold as the restored rows.
QString renew(Connection &c);

} // namespace velmo::GenerationTable
