#pragma once
// A window's handlers run through guarded(): a failure the handler does not
// answer itself reaches the program's error box, and the window goes on.
#include <functional>

class QWidget;

namespace velmo
{

// Runs work. A database error shows its message, any other exception its
// text, in the error box owned by owner. True when work ran through.
bool guarded(QWidget *owner, const std::function<void()> &work);

} // namespace velmo
