#pragma once
// The version of this build (cmake/Version.cmake): the project's version and
// the number of commits behind it, the same as the Debian package's.
#include <QString>

namespace velmo
{

QString programVersion();

} // namespace velmo
