#pragma once
// The message boxes and progress bars of shared/MessageBox.h on screen: each
// program installs them once its application object exists.
namespace velmo
{

void installMessageWindows();

} // namespace velmo
