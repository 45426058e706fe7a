#pragma once
// What lets an end-to-end test drive a whole program with nobody at the
// screen: message boxes written to a file and answered, "open" recorded, the
// save dialog answered. These switches are compiled into the test copies of
// the programs only; in the programs a user runs every one reads as empty,
// whatever the environment holds.
#include <QString>

namespace velmo::testswitch
{

// VELMO_TEST_MSG_LOG: append each message box to this file and answer it Yes.
QString messageLog();
// VELMO_TEST_OPEN_LOG: append each file or address to open to this file instead.
QString openLog();
// VELMO_TEST_READY_LOG: a line appended to this file each time the login
// window is shown, so that a test knows the start is over.
QString readyLog();
// VELMO_TEST_SAVE_NAME: the answer of every save dialog.
QString saveName();
// VELMO_TEST_OFFICE_STOP_ABOVE: a LibreOffice conversion of documents whose
// files hold more than this many bytes together is given no time at all, so
// that it is stopped as one that ran out of time (-1: no such limit).
qint64 officeStopAboveBytes();
// Whether reading a column a result does not have is a programming error
// that throws (std::logic_error) instead of reading as empty. On in test
// builds whatever the environment holds; debug builds check as well
// (shared/Db.cpp).
bool strictColumns();

} // namespace velmo::testswitch
