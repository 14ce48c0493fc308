// A user outside the serial ports' group learns which group to join when the port will not open.

#include "contrib/board_error.h"
#include "contrib/serial_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

class TestPortPermission : public QObject
{
    Q_OBJECT

    // The message of opening `path` as a user without rights to it: as "nobody" when this runs
    // as root, else as this user.
    static QString open_error(const QString &path)
    {
        int channel[2];
        if (pipe(channel) != 0)
            return QStringLiteral("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            QByteArray message = "opened";
            try {
                tarn::SerialPort port;
                port.open(path);
            } catch (const tarn::IOError &error) {
                message = error.message().toUtf8();
            }
            const ssize_t written = write(channel[1], message.constData(), message.size());
            _exit(written == message.size() ? 0 : 4);
        }
        close(channel[1]);
        QByteArray message;
        char buffer[4096];
        ssize_t count;
        while ((count = read(channel[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, int(count));
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return QString::fromUtf8(message);
    }

private slots:
    void permission_denied_names_the_group_and_the_command()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString port = dir.filePath("ttyUSB9");
        QFile device(port);
        QVERIFY(device.open(QIODevice::WriteOnly));
        device.close();
        QVERIFY(QFile::setPermissions(port, {}));
        const group *owner = getgrgid(getegid());
        const QString group = geteuid() == 0 || !owner ? QStringLiteral("dialout")
                                                       : QString::fromLocal8Bit(owner->gr_name);

        const QString message = open_error(port);
        QVERIFY2(message.startsWith("Cannot connect to device on port " + port),
                 qPrintable(message));
        QVERIFY2(
            message.contains(QString("Join the group \"%1\" with the command\n    sudo usermod "
                                     "-aG %1 $USER\n")
                                 .arg(group)),
            qPrintable(message));
    }

    void a_missing_port_has_no_such_hint()
    {
        const QString message = open_error(QStringLiteral("/dev/no-such-port"));
        QCOMPARE(message, QString("Cannot connect to device on port /dev/no-such-port"));
    }
};

QTEST_GUILESS_MAIN(TestPortPermission)
#include "test_port_permission.moc"
