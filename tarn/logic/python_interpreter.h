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

// The Python along the search path that can import the most of `needed`,
// then the most of `wanted`; the earlier on the path wins a tie, and the
// search stops at one that has them all. Without any Python, the bare name
// "python3". Probes every candidate each time, so that tools installed
// meanwhile are found.
QString python_interpreter_with_most(const QStringList &needed, const QStringList &wanted);

} // namespace tarn
