#include "shared/TestSwitches.h"

// Built twice: plain inside velmo_core, and with VELMO_TEST_SWITCHES in the
// small object library that only the test copies of the programs and the
// test executables link (see shared/CMakeLists.txt). The plain build does not
// even hold the variables' names.
#ifdef VELMO_TEST_SWITCHES
#include <QByteArray>

namespace
{
QString variable(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}
} // namespace

namespace velmo::testswitch
{
QString messageLog()
{
    return variable("VELMO_TEST_MSG_LOG");
}
QString openLog()
{
    return variable("VELMO_TEST_OPEN_LOG");
}
QString readyLog()
{
    return variable("VELMO_TEST_READY_LOG");
}
QString saveName()
{
    return variable("VELMO_TEST_SAVE_NAME");
}
qint64 officeStopAboveBytes()
{
    bool ok = false;
    const qint64 v = variable("VELMO_TEST_OFFICE_STOP_ABOVE").toLongLong(&ok);
    return ok ? v : -1;
}
bool strictColumns()
{
    return true;
}
} // namespace velmo::testswitch

#else

namespace velmo::testswitch
{
QString messageLog()
{
    return QString();
}
QString openLog()
{
    return QString();
}
QString readyLog()
{
    return QString();
}
QString saveName()
{
    return QString();
}
qint64 officeStopAboveBytes()
{
    return -1;
}
bool strictColumns()
{
    return false;
}
} // namespace velmo::testswitch

#endif
