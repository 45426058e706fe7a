#pragma once
// What both programs set up as soon as their application object exists.
#include <QString>

namespace velmo
{

// Names the program and makes Qt's own dialogs (file dialogs, input boxes,
// standard buttons, calendars) speak Simplified Chinese. No display name is
// set: a window manager would otherwise see it appended to every caption.
// False when Qt's Chinese translations are not installed; the program then
// goes on with Qt's English texts.
bool setUpProgram(const QString &name);

} // namespace velmo
