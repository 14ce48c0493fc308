#pragma once

#include <QString>
#include <QStringList>

namespace tarn {

// The modules that Check and Tidy run.
const QStringList &checker_modules();

// The desktop's Python 3 interpreter that can import every one of `modules`:
// the first "python3" along the search path that has them all (Debian and
// recent macOS have no "python"; a version manager's "python3" often comes
// first without the system's packages), else "python". When none has them, the
// first interpreter found is answered, so that the caller reports what is
// missing; when none exists, the bare name "python3", so that starting it fails
// with the process's own error. A choice that had every module is remembered
// for the search path it was made on.
QString python_interpreter(const QStringList &modules = {QStringLiteral("pip")});

} // namespace tarn
