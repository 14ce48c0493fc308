#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

class QLabel;
class QProgressBar;

namespace tarn {

// The board folder of a tree item: the names from the top level down to it,
// joined by "/"; "" for none (the top level).
QString board_folder(const QTreeWidgetItem *folder);
// The board path of a file item: its folder, "/" and its name ("/boot.py" at
// the top level, "lib/a.py" in lib).
QString board_path(const QTreeWidgetItem *file);
// Whether a name that the board reports can become a file in the workspace:
// not empty, ".", "..", and without a path separator or NUL.
bool is_safe_local_name(const QString &name);

// The local side's common base: a list that asks before overwriting.
class TarnFileList : public QListWidget
{
    Q_OBJECT

public:
    explicit TarnFileList(QWidget *parent = nullptr);

    bool show_confirm_overwrite_dialog();

signals:
    void disable();
    void list_files();
    void set_message(const QString &text);
};

// The regular files of the workspace folder `home`.
class LocalFileList : public TarnFileList
{
    Q_OBJECT

public:
    explicit LocalFileList(const QString &home, QWidget *parent = nullptr);

    QString home;

    void on_get(const QString &board_path);

signals:
    void get(const QString &board_path, const QString &local_path);
    void open_file(const QString &path);
    // A fetch wrote a file into the workspace.
    void fetched();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// The local list of the board's pane: files dropped on it come from the
// board's tree.
class VornelLocalFileList : public LocalFileList
{
    Q_OBJECT

public:
    using LocalFileList::LocalFileList;

    // Fetches the tree's current file when `source` is the board's tree;
    // false when the drag does not count.
    bool drop(QObject *source);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The board side's common base: a tree without a header that asks before
// overwriting.
class TarnFileTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TarnFileTree(QWidget *parent = nullptr);

    bool show_confirm_overwrite_dialog();

signals:
    void disable();
    void list_files();
    void set_message(const QString &text);
};

// The board's files as a tree of folders; a folder is an item with children.
class MicroPythonDeviceFileTree : public TarnFileTree
{
    Q_OBJECT

public:
    explicit MicroPythonDeviceFileTree(const QString &home, QWidget *parent = nullptr);

    QString home;

    // Writes the local list's current file into the folder at `position`
    // (viewport coordinates) when `source` is a local list; false when the
    // drag does not count.
    bool drop(QObject *source, const QPoint &position);
    // Removes the board file of `item`; a folder or no item removes nothing.
    void delete_item(QTreeWidgetItem *item);
    // Adds the written file to the folder it was dropped on, unless it is
    // there already.
    void on_put(const QString &name);
    // Takes the file off the tree, with the folders it leaves empty.
    void on_delete(const QString &board_path);
    // Copies the local file again into the folder of the last copy, with the
    // board's old file removed first.
    void replace_last(const QString &local_path);

signals:
    void put(const QString &local_path, const QString &board_folder);
    void replace(const QString &local_path, const QString &board_folder);
    void delete_file(const QString &board_path);
    // The tree shows the board as it is after a copy or a removal.
    void updated();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QTreeWidgetItem *top_level_named(const QString &name) const;
    void insert_sorted(QTreeWidgetItem *parent, QTreeWidgetItem *item);

    // The board folder of the copy under way, as board_folder gives it.
    QString m_put_folder;
};

// The board's files beside the workspace's files; files are copied by
// dragging them from one side to the other.
class VornelFileSystemPane : public QFrame
{
    Q_OBJECT

public:
    explicit VornelFileSystemPane(const QString &home, QWidget *parent = nullptr);

    QString home;
    QFont font;
    MicroPythonDeviceFileTree *vornel_fs;
    VornelLocalFileList *local_fs;
    QLabel *device_label;
    QLabel *local_label;
    // Shown for a transfer that takes longer than a second.
    QProgressBar *progress;

    void disable();
    void enable();
    void show_message(const QString &text);
    void show_warning(const QString &text);
    // Shows the board's files (paths as "./lib/a.py") and the workspace's.
    void on_tree(const QStringList &paths);
    void on_tree_fail();
    void on_put_fail(const QString &local_path);
    // The board had no room for the copy; offers to remove its old file
    // first when the copy then fits.
    void on_put_full(const QString &local_path, const QString &text, bool replaceable);
    void on_delete_fail(const QString &board_path);
    void on_get_fail(const QString &board_path);
    void on_put_unchanged(const QString &name);
    void on_progress(const QString &name, qint64 done, qint64 total);
    void set_font_size(int points = 14);
    void set_zoom(const QString &size);
    void set_theme(const QString &theme);

signals:
    void set_message(const QString &text);
    void set_warning(const QString &text);
    void open_file(const QString &path);

private:
    void list_local_files();
    // Ends the progress of a transfer.
    void finish_transfer();

    QString m_transfer;
    QElapsedTimer m_transfer_time;
};

} // namespace tarn
