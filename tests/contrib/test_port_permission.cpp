// A port that will not open says why: this account may not use it (and which group it must
// join), or another program holds it (named after its lock file), or neither.

#include "contrib/board_error.h"
#include "contrib/port_access.h"
#include "contrib/serial_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// One `sleep` process, started before the first test, plays the other program that holds a port,
// and its process number goes into the lock files. Attempts that must run without rights happen in
// a forked child, so the test process keeps its own account.
class TestPortPermission : public QObject
{
    Q_OBJECT

    // The message of opening `path` as a user without rights to it: as "nobody" when this runs
    // as root, else as this user.
    static QString open_error(const QString &path)
    {
        // After the fork the child has its own copy of memory, so the message can reach the parent
        // only through this pipe.
        int channel[2];
        if (pipe(channel) != 0)
            return QStringLiteral("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            // The order matters: once setuid has given up root, the system would refuse to change
            // the groups. Without root nothing is dropped, as the && skips the three calls.
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            // This text stays if the port opens without an exception, so a test that expects an
            // error message fails with a readable value.
            QByteArray message = "opened";
            try {
                tarn::SerialPort port;
                port.open(path);
            } catch (const tarn::IOError &error) {
                message = error.message().toUtf8();
            }
            // _exit ends the child at once. A plain exit or return would run the clean-up handlers
            // and flush the buffers that the child inherited from the test program.
            const ssize_t written = write(channel[1], message.constData(), message.size());
            _exit(written == message.size() ? 0 : 4);
        }
        // The parent has to close its own writing end, or the loop below would never see the end
        // of the data and would hang.
        close(channel[1]);
        QByteArray message;
        char buffer[4096];
        ssize_t count;
        // A message may arrive in several pieces; read returns 0 once the child has ended and its
        // end is closed.
        while ((count = read(channel[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, int(count));
        close(channel[0]);
        int status = 0;
        // Collects the ended child, which would otherwise remain as a zombie until the test
        // program exits.
        waitpid(child, &status, 0);
        return QString::fromUtf8(message);
    }

    QProcess m_sleeper;

private slots:
    void initTestCase()
    {
        // Ten minutes outlast the tests, and cleanupTestCase kills the process before that.
        m_sleeper.start("sleep", {"600"});
        QVERIFY(m_sleeper.waitForStarted());
    }

    void cleanupTestCase()
    {
        m_sleeper.kill();
        m_sleeper.waitForFinished();
    }

    void permission_denied_asks_for_the_teacher_and_names_the_group()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A QTemporaryDir is open to its owner alone. Without these rights the account "nobody"
        // could not reach the file, and the folder would be the cause of the failure instead of
        // the port.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString port = dir.filePath("ttyUSB9");
        QFile device(port);
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        // An empty set of permissions locks out the owner too, which the test needs when it runs
        // as an ordinary user who owns the file.
        QVERIFY(QFile::setPermissions(port, {}));
        const group *owner = getgrgid(getegid());
        // A new file normally belongs to the effective group of its creator, so an ordinary user
        // expects that group's name. Under root the expected name is dialout.
        const QString group = geteuid() == 0 || !owner ? QStringLiteral("dialout")
                                                       : QString::fromLocal8Bit(owner->gr_name);

        const QString message = open_error(port);
        QVERIFY2(message.startsWith("Your user account may not use the board's port " + port +
                                    ".\n\nOnly members of the group \"" + group + "\""),
                 qPrintable(message));
        // Whoever runs the command, it is for the account that may not use the port.
        const QString account = geteuid() == 0
                                    ? QStringLiteral("nobody")
                                    : QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        QVERIFY2(
            message.contains("Ask your teacher or the computer's administrator") &&
                message.contains(QString("\n    sudo usermod -aG %1 %2\n").arg(group, account)),
            qPrintable(message));
    }

    // Lock files as the UUCP programs and Qt write them, in a folder of their own.
    void a_live_lock_file_names_its_program_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("holder");
        // QtTest runs initTestCase before this slot, so the process number belongs to a running
        // program by now.
        const QByteArray pid = QByteArray::number(qint64(m_sleeper.processId()));
        // The number is right-aligned in ten characters: 4711 gets six spaces before it and a line
        // break after it.
        QTest::newRow("UUCP: the number alone, padded")
            << QByteArray(10 - pid.size(), ' ') + pid + "\n"
            << "sleep";
        QTest::newRow("Qt: number, program, host") << pid + "\nsleep\nclassroom-7\n"
                                                   << "sleep";
        // One below the largest signed 32-bit number and far above the process numbers Linux hands
        // out, so no process can have it.
        QTest::newRow("a dead process") << QByteArray("2147483646\n") << QString();
        // The number is alive but belongs to sleep, while the file names minicom. The lock is
        // therefore stale and must not block the port.
        QTest::newRow("a number that another program took over") << pid + "\nminicom\nclassroom-7\n"
                                                                 << QString();
        QTest::newRow("not a lock file") << QByteArray("\x01\x02\x03\x04") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void a_live_lock_file_names_its_program()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, holder);
        QTemporaryDir locks;
        QFile lock(locks.filePath("LCK..ttyUSB7"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        lock.close();
        const std::optional<tarn::PortProblem> problem =
            tarn::port_problem("/dev/ttyUSB7", {locks.path()});
        // An empty holder column means that no problem is expected, and the checks further down
        // need one to look into.
        QCOMPARE(problem.has_value(), !holder.isEmpty());
        if (!problem)
            return;
        QCOMPARE(problem->kind, tarn::PortProblem::Kind::Busy);
        QCOMPARE(problem->holder, holder);
        QCOMPARE(tarn::port_problem_text(*problem),
                 QString("The program \"sleep\" (process %1) is using the board's port "
                         "/dev/ttyUSB7.")
                     .arg(m_sleeper.processId()));
    }

    // Qt's own lock, left by another editor that still runs, keeps this one off the port.
    void opening_a_port_another_program_holds_names_it()
    {
        QTemporaryDir dir;
        // The process number in the name keeps two test runs at the same time from sharing a lock
        // file in the common lock folder.
        const QString port = dir.filePath("ttyTarn%1").arg(getpid());
        QFile device(port);
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        QString name = port;
        // The lock's name carries the full path with its slashes replaced: /tmp/a/ttyTarn12 gives
        // LCK.._tmp_a_ttyTarn12.
        QFile lock("/var/lock/LCK.." + name.replace('/', '_'));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(qint64(m_sleeper.processId())) + "\nsleep\n\n");
        lock.close();
        QString message;
        try {
            tarn::SerialPort serial;
            serial.open(port);
        } catch (const tarn::IOError &error) {
            message = error.message();
        }
        // A failing QCOMPARE leaves the function at once, so the lock has to go before it or it
        // would stay behind in the shared folder.
        lock.remove();
        QCOMPARE(message, QString("The program \"sleep\" (process %1) is using the board's port "
                                  "%2.\n\nOnly one program at a time can talk to the board. "
                                  "Close the other program, or end its connection to the board, "
                                  "and try again.")
                              .arg(m_sleeper.processId())
                              .arg(port));
    }

    void a_missing_port_has_no_such_hint()
    {
        const QString message = open_error(QStringLiteral("/dev/no-such-port"));
        QCOMPARE(message, QString("Cannot connect to device on port /dev/no-such-port"));
    }
};

QTEST_GUILESS_MAIN(TestPortPermission)
#include "test_port_permission.moc"
