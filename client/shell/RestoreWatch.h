#pragma once
// How a desk learns that another desk restored the database: a write that
// the database refused as restored says so here, and the main window looks
// at the database's generation every few seconds. Either way the main window
// sends the user back to the login; open editors keep their text.
#include <QString>
#include <functional>

namespace restorewatch
{

// A write of this desk was refused because the database was restored since
// the desk logged in. `told`: the user has already read "数据库已恢复，请重新登录".
void noticed(bool told);
// The main window's answer to noticed(); none while it is not there.
void setHandler(std::function<void(bool told)> handler);

// The generation the desk logged in on is no longer the database's: a
// restore has given it a new one. False when it cannot be read (the next
// write says why).
bool deskIsStale();
// The desk logs in on the database as it is now: what it reads from here
// on, and what it writes, belong to the database's present generation.
void followCurrentGeneration();

} // namespace restorewatch
