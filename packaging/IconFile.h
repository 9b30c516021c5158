#pragma once
// The Windows icon file (.ico) of the program's icon, for the resource
// compiler to put into meshferry.exe.

#include <QByteArray>
#include <QImage>
#include <vector>

namespace meshferry {

// An icon file of the given square pictures, one entry each, in the order
// given: a 32-bit bitmap with its transparency mask for each size below 256,
// and PNG for 256, which is how Windows keeps its own icons. Throws Error for
// a picture that is not square or larger than 256 pixels.
QByteArray IconFileBytes(const std::vector<QImage>& Pictures);

}  // namespace meshferry
