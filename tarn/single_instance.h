#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QLocalServer;
class QTimer;
class QWidget;

namespace tarn {

// One editor per user and data folder: the first start listens on a local
// socket in the user's runtime folder; a later start hands its command-line
// files to it, which opens them and comes to the front, and then ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket for the data folder in use; another data folder (another
    // session) is another editor.
    SingleInstance();
    explicit SingleInstance(const QString &socket_path);
    ~SingleInstance() override;

    // The socket's path in the user's runtime folder.
    static QString default_socket_path();

    // Hands `paths` (made absolute here) to a running editor; true when one
    // took them (they wait in the socket until its event loop turns). Needs
    // no application object, so a second start ends before it builds one.
    // Otherwise this start is the first: it cleans up a socket that a
    // crashed editor left, and later starts wait until it calls listen(),
    // so that no start in between is lost.
    bool hand_over(const QStringList &paths);
    // Listens for later starts; needs the application object.
    void listen();

    // Where the files of later starts go; `window` is raised for each start.
    // Files that arrived earlier, during start-up, go there too.
    void serve(QWidget *window, std::function<void(const QStringList &)> open_files);

private:
    void receive();
    // The waiting files are opened from the main event loop with no box or
    // dialog open, never inside another event: opening them may show a box
    // of its own, and a box already open belongs to work that is halfway done.
    bool may_open_now() const;
    void deliver();
    void open_waiting();

    QString m_socket_path;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
    std::function<void(const QStringList &)> m_open_files;
    QStringList m_waiting;
    // The depth of the main event loop: the depth at serve() plus one.
    int m_main_loop_level = 0;
    // Opens the waiting files once that may be done.
    QTimer *m_retry = nullptr;
};

} // namespace tarn
