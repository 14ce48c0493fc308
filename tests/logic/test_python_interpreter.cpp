/*
 * Checks which python3 on the PATH is chosen when given modules are needed. The candidates are
 * shell scripts that pass their arguments on to the system's interpreter, and each test points
 * PATH at their folders before asking. PATH belongs to the whole process, so it is saved once and
 * put back after each test.
 */
#include "logic/python_interpreter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarn;

class TestPythonInterpreter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QByteArray saved_path;

    // A "python3" in its own folder that runs Debian's interpreter, with or
    // without the system's site packages.
    QString make_python(const QString &folder, bool site_packages)
    {
        QDir().mkpath(dir.filePath(folder));
        const QString path = dir.filePath(folder + "/python3");
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // With -S Python leaves out the site packages, so modules installed there fail to import
        // while the standard library still works.
        script.write(QByteArray("#!/bin/sh\nexec /usr/bin/python3 ") +
                     (site_packages ? "" : "-S ") + "\"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeUser);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists("/usr/bin/python3"), "Debian's python3 is needed");
        saved_path = qgetenv("PATH");
    }
    void cleanup() { qputenv("PATH", saved_path); }

    void first_interpreter_with_the_modules_wins()
    {
        const QString bare = make_python("bare", false);
        const QString full = make_python("full", true);
        qputenv("PATH", (dir.filePath("bare") + ":" + dir.filePath("full")).toUtf8());
        // The bare one comes first but lacks these modules, so the search goes on to the second.
        // json is in the standard library, so there the first is enough.
        QCOMPARE(python_interpreter(checker_modules()), full);
        QCOMPARE(python_interpreter({"json"}), bare);
        // none has it: the first is answered, so that its error names what is missing
        QCOMPARE(python_interpreter({"no_such_module_here"}), bare);
    }

    void nothing_on_the_path_gives_the_bare_name()
    {
        qputenv("PATH", dir.filePath("nothing-here").toUtf8());
        QCOMPARE(python_interpreter(checker_modules()), QString("python3"));
    }
};

QTEST_GUILESS_MAIN(TestPythonInterpreter)
#include "test_python_interpreter.moc"
