/*
 * Runs a handler, turning a DbError's message or another std::exception's what() text into an
 * error box and false; exceptions of other types pass on.
 */
#include "shared/Guarded.h"

#include "shared/Db.h"
#include "shared/MessageBox.h"

#include <QString>
#include <exception>

namespace velmo
{

bool guarded(QWidget *owner, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        Msg::error(owner, e.message());
    } catch (const std::exception &e) {
        Msg::error(owner, QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace velmo
