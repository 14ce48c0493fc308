#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QProcess;

namespace tarn {

// The top-level modules that the desktop's Python can import, plus "sys"
// and "builtins": names that a saved file must not take. Asking Python takes
// a while, so a built-in list of the standard library's modules stands in
// until its answer has arrived.
class ModuleNames : public QObject
{
    Q_OBJECT

public:
    static ModuleNames &table();

    const QSet<QString> &names() const { return m_names; }
    bool gathered() const { return m_gathered; }

    // Asks Python 3 in the background, with `module_dir` on its path.
    void gather(const QString &module_dir);

    // The stand-in list.
    static QSet<QString> standard_library();

signals:
    void finished();

private:
    ModuleNames();

    QSet<QString> m_names;
    bool m_gathered = false;
    QProcess *m_python = nullptr;
};

} // namespace tarn
