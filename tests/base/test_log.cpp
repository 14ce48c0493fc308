/*
 * Writes records to log files in temporary folders and reads them back, to check their layout, the
 * function names in them and the daily change of file. attach_file() names the file that later
 * write() calls go to, and this target is shared by the whole process, so cleanup() detaches it
 * after each test. The tests read while the file is still attached, so a record must have reached
 * the file when write() returns.
 */
#include "log.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <utime.h>

using tarn::log::Level;

class TestLog : public QObject
{
    Q_OBJECT

private:
    static QString read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Sets access and modification time alike, in whole seconds. This lets a test present a file
    // just written as one from an earlier day.
    static void set_modified(const QString &path, const QDateTime &when)
    {
        utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
        QVERIFY(utime(QFile::encodeName(path).constData(), &times) == 0);
    }

private slots:
    void cleanup() { tarn::log::detach_file(); }

    void record_layout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tarn.log");
        tarn::log::attach_file(path);
        // The source path becomes a dotted module name that starts below the tarn folder:
        // /src/tarn/interface/main_window.cpp gives interface.main_window. The path without such a
        // folder, further down, keeps just its file name, editor.
        tarn::log::write(Level::Info, "/src/tarn/interface/main_window.cpp", 42, "setup",
                         "hello\nworld");
        tarn::log::write(Level::Error, "/src/tarn/app.cpp", 7, "excepthook", "Unrecoverable error",
                         "Traceback:\n  boom");
        tarn::log::write(Level::Debug, "/elsewhere/editor.cpp", 1, "f", "debug too");
        const QStringList lines = read(path).split('\n');
        const QRegularExpression time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - )");
        QVERIFY(time.match(lines[0]).hasMatch());
        QVERIFY(lines[0].endsWith(" - interface.main_window:42(setup) INFO: hello"));
        QCOMPARE(lines[1], QString("world"));
        QVERIFY(lines[2].endsWith(" - app:7(excepthook) ERROR: Unrecoverable error"));
        QCOMPARE(lines[3], QString("Traceback:"));
        QCOMPARE(lines[4], QString("  boom"));
        QVERIFY(lines[5].endsWith(" - editor:1(f) DEBUG: debug too"));
    }

    // Records written from a lambda name the function it is written in.
    void function_names_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain name") << "setup"
                                    << "setup";
        QTest::newRow("member") << "void tarn::Editor::autosave()"
                                << "autosave";
        QTest::newRow("template return type")
            << "std::optional<QString> tarn::sniff_encoding(const QByteArray&, const QString&)"
            << "sniff_encoding";
        QTest::newRow("GCC lambda")
            << "tarn::Editor::autosave()::<lambda(std::vector<tarn::BackgroundSave::Outcome>)>"
            << "autosave";
        QTest::newRow("Clang lambda in an anonymous namespace")
            << "auto (anonymous namespace)::run()::(anonymous class)::operator()() const"
            << "run";
        // The part in brackets after the arguments holds names of its own, none of which may be
        // taken for the function's.
        QTest::newRow("template") << "void tarn::f(T) [with T = std::pair<int, int>]"
                                  << "f";
    }

    void function_names()
    {
        QFETCH(QString, signature);
        QFETCH(QString, name);
        QCOMPARE(tarn::log::function_name(signature.toUtf8().constData()), name);
        QTemporaryDir dir;
        tarn::log::attach_file(dir.filePath("tarn.log"));
        // The lambda is called on the spot, so the macro runs with the signature this compiler
        // gives to a lambda, beside the fixed samples of the table.
        [] { LOG_INFO("from a lambda"); }();
        QVERIFY(read(dir.filePath("tarn.log")).contains("(function_names) INFO: from a lambda"));
    }

    void yesterdays_log_is_rotated_by_first_record()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tarn.log");
        const QDate today = QDate::currentDate();
        // Makes five backups, two to six days old. Yesterday's log becomes the sixth, so exactly
        // one has to go.
        for (int days = 2; days <= 6; ++days) {
            QFile backup(path + "." + today.addDays(-days).toString("yyyy-MM-dd"));
            QVERIFY(backup.open(QIODevice::WriteOnly));
        }
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("yesterday's record\n");
        }
        // Must come after the block above has closed the file, since a later write would set the
        // time to now again.
        set_modified(path, QDateTime(today.addDays(-1), QTime(15, 0)));

        tarn::log::attach_file(path);
        tarn::log::write(Level::Info, "app.cpp", 1, "run", "today");

        // The backup is named after the day the log was last written, not the day it is put aside.
        const QString yesterday = path + "." + today.addDays(-1).toString("yyyy-MM-dd");
        QCOMPARE(read(yesterday), QString("yesterday's record\n"));
        QVERIFY(read(path).endsWith("INFO: today\n"));
        QVERIFY(!read(path).contains("yesterday"));
        // Five dated backups remain: the oldest one went.
        QVERIFY(!QFile::exists(path + "." + today.addDays(-6).toString("yyyy-MM-dd")));
        QVERIFY(QFile::exists(path + "." + today.addDays(-5).toString("yyyy-MM-dd")));
        // The pattern asks for a dot after tarn.log, so the current log is not counted.
        QCOMPARE(QDir(dir.path()).entryList({"tarn.log.*"}).size(), 5);
    }

    void todays_log_is_appended()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tarn.log");
        tarn::log::attach_file(path);
        tarn::log::write(Level::Info, "app.cpp", 1, "run", "first");
        tarn::log::detach_file();
        tarn::log::attach_file(path);
        tarn::log::write(Level::Info, "app.cpp", 1, "run", "second");
        // Two line ends are two records: attaching again neither empties the file nor puts it
        // aside while it is from today.
        QCOMPARE(read(path).count('\n'), 2);
        QCOMPARE(QDir(dir.path()).entryList({"tarn.log.*"}).size(), 0);
    }

    // The change falls on the next midnight, not 24 hours after the last write: a file modified
    // one second before midnight is due one second later.
    void rotation_time_is_midnight_after_modification()
    {
        const QDateTime modified(QDate(2026, 3, 1), QTime(23, 59, 59));
        QCOMPARE(tarn::log::next_rotation(modified), QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
