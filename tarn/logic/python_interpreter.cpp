#include "logic/python_interpreter.h"

#include <QStandardPaths>

namespace tarn {

QString python_interpreter()
{
    for (const QString &name : {QStringLiteral("python3"), QStringLiteral("python")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QStringLiteral("python3");
}

} // namespace tarn
