#pragma once
// The photo a new operator starts with: a plain, calm portrait placeholder,
// drawn by the program itself and handed out as JPEG bytes like any photo.
#include <QByteArray>

namespace velmo::opart
{

// JPEG bytes of the default photo (made once, then reused).
QByteArray defaultPhotoJpeg();

} // namespace velmo::opart
