#pragma once
// Where previews ("Word.doc" of jobs 004 and 006) are written: a folder only
// the user can enter, under $XDG_RUNTIME_DIR, or the user's cache folder
// where there is none. A preview holds a client's whole record; the
// program's own folder may be readable by every local user, or not writable.
#include <QDateTime>
#include <QString>

namespace tessaro
{

// The preview folder; nothing is created.
QString PreviewFolder();
// PreviewFolder() + "/Word.doc"; nothing is created.
QString PreviewFilePath();
// Makes the folder (0700, tightened when it was wider) and makes an existing
// preview 0600, or creates it empty with 0600, so that the document saved
// over it keeps that mode. Returns its path; throws word::AutomationError
// when the folder cannot be made private.
QString PreparePreviewFile();
// Removes the preview when it was last written before `now` minus one day
// (a younger one stays: a word processor may still have it open), and what
// interrupted saves left in the folder. Returns how many files were removed.
int RemoveOldPreviews(const QDateTime &now = QDateTime::currentDateTime());

} // namespace tessaro
