#pragma once

#include <QStringList>

/// The calls that led here, one line each, innermost first, for reports of errors nobody caught.
namespace CallStack {

/// Leaves out the `skip` innermost frames besides this function's own.
QStringList capture(int skip = 0);

} // namespace CallStack
