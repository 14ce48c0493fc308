#pragma once

// The virtual Vornel for QtTest programs: starts the USB harness (tests/vboard/vboard serve)
// as a child process and makes this process see its USB serial device, so QSerialPortInfo,
// QSerialPort and libserialport find and open it as they would a real board.
//
// The test program must run with umockdev's preload library; TARN_VBOARD_TEST_MAIN restarts
// the program with it when it is missing. See tests/vboard/README.md.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tarn {

class VirtualBoard
{
public:
    struct Options
    {
        bool timing = true;     // the line-rate model and the board's waits
        bool plugged = true;    // plugged in as soon as started
        QString state_dir;      // keeps files and non-volatile keys across runs; temporary if empty
        QStringList extra_args; // further harness options, e.g. "--dtr-ignored-on-first-open"
    };

    VirtualBoard() : VirtualBoard(Options()) {}
    explicit VirtualBoard(const Options &options) : m_options(options) {}
    VirtualBoard(const VirtualBoard &) = delete;
    VirtualBoard &operator=(const VirtualBoard &) = delete;
    ~VirtualBoard() { stop(); }

    // Starts the harness; false (with error()) when it cannot. Takes well under a second.
    bool start()
    {
        QStringList args{QStringLiteral("serve")};
        if (!m_options.timing)
            args << QStringLiteral("--no-timing");
        if (!m_options.plugged)
            args << QStringLiteral("--no-plug");
        if (!m_options.state_dir.isEmpty())
            args << QStringLiteral("--state") << m_options.state_dir;
        args << m_options.extra_args;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LD_PRELOAD"));
        env.remove(QStringLiteral("UMOCKDEV_DIR"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TARN_SOURCE_DIR "/tests/vboard/vboard"), args);
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("the harness did not start: ") + m_process.errorString();
            return false;
        }
        for (const char *key : {"root", "state", "files"}) {
            const QString line = read_line();
            if (!line.startsWith(QLatin1String(key) + QLatin1Char(' '))) {
                m_error = QStringLiteral("unexpected harness output: ") + line;
                return false;
            }
            const QString value = line.section(QLatin1Char(' '), 1);
            if (std::strcmp(key, "root") == 0)
                m_root = value;
            else if (std::strcmp(key, "state") == 0)
                m_state_dir = value;
            else
                m_files_dir = value;
        }
        qputenv("UMOCKDEV_DIR", m_root.toLocal8Bit());
        return !m_options.plugged || take_port(read_line());
    }

    // Sends one harness command (see README.md) and returns its one-line answer.
    QString command(const QString &line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        return read_line();
    }

    bool plug() { return take_port(command(QStringLiteral("plug"))); }
    bool unplug() { return command(QStringLiteral("unplug")) == QLatin1String("unplugged"); }

    // "/dev/ttyACMn" while plugged; the node name differs between parallel tests.
    QString port_path() const { return m_port_path; }
    QString port_name() const { return m_port_path.section(QLatin1Char('/'), -1); }
    QString files_dir() const { return m_files_dir; }
    QString state_dir() const { return m_state_dir; }
    QString error() const { return m_error; }

    // The content of a file on the board, by its path there ("usr/usr3.py"); empty if missing.
    QByteArray board_file(const QString &board_path) const
    {
        QFile file(QDir(m_files_dir).filePath(board_path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool write_board_file(const QString &board_path, const QByteArray &content) const
    {
        const QString path = QDir(m_files_dir).filePath(board_path);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // Ends the harness; it removes the device, its temporary folders and stale lock files.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        qunsetenv("UMOCKDEV_DIR");
    }

private:
    QString read_line()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    bool take_port(const QString &answer)
    {
        if (!answer.startsWith(QLatin1String("plugged "))) {
            m_error = QStringLiteral("plugging failed: ") + answer;
            return false;
        }
        m_port_path = answer.section(QLatin1Char(' '), 1);
        return true;
    }

    Options m_options;
    QProcess m_process;
    QString m_root;
    QString m_state_dir;
    QString m_files_dir;
    QString m_port_path;
    QString m_error;
};

// Restarts the program with umockdev's preload library unless it already has it: the library
// must be loaded from the start, and it reads UMOCKDEV_DIR (set by VirtualBoard) at run time.
inline void ensure_umockdev_preload(char *argv[])
{
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload"))
        return;
    std::string libraries = "libumockdev-preload.so.0";
    if (preload && *preload)
        libraries += std::string(":") + preload;
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    // AddressSanitizer wants to come first among the preloaded libraries; umockdev's does not hurt
    // it
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = asan ? std::string(asan) + ":" : std::string();
    setenv("ASAN_OPTIONS", (asan_options + "verify_asan_link_order=0").c_str(), 1);
    execv("/proc/self/exe", argv);
}

} // namespace tarn

#define TARN_VBOARD_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        tarn::ensure_umockdev_preload(argv);                                                       \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
