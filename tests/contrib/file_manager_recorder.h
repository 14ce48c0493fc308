#pragma once

// Records every signal of a file manager on the test's thread, and queues requests to the
// worker as the file pane does.

#include "modes/file_manager.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtTest>

namespace tarn {

// Queues a request to the worker, as the file pane does.
template <typename Request> void ask(FileManager *manager, Request request)
{
    QMetaObject::invokeMethod(manager, request, Qt::QueuedConnection);
}

// Every signal of the manager, in the order they came, as "name:argument".
class Recorder : public QObject
{
public:
    explicit Recorder(FileManager *manager)
    {
        const auto record = [this](const QString &name) {
            return [this, name](auto... arguments) {
                QStringList texts{name};
                (texts.append(QVariant::fromValue(arguments).toStringList().join(",")), ...);
                seen.append(texts.join(":"));
            };
        };
        connect(manager, &FileManager::on_list_files, this, record("list"));
        connect(manager, &FileManager::on_get_file, this, record("get"));
        connect(manager, &FileManager::on_put_file, this, record("put"));
        connect(manager, &FileManager::on_delete_file, this, record("delete"));
        connect(manager, &FileManager::on_list_fail, this, record("list_fail"));
        connect(manager, &FileManager::on_get_fail, this, record("get_fail"));
        connect(manager, &FileManager::on_put_fail, this, record("put_fail"));
        connect(manager, &FileManager::on_delete_fail, this, record("delete_fail"));
        connect(manager, &FileManager::on_put_unchanged, this, record("unchanged"));
        connect(manager, &FileManager::on_board_lost, this, record("lost"));
    }

    bool wait_for(int count, int timeout_ms = 10000)
    {
        return QTest::qWaitFor([&] { return seen.size() >= count; }, timeout_ms);
    }

    QStringList seen;
};

} // namespace tarn
