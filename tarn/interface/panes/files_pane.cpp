/*
 * Shows the board's files as a tree beside the workspace folder's files as a list, and turns drags
 * between them into copy requests. A drop checks the dragged item, asks before overwriting, emits
 * disable and then a request signal; the widgets themselves transfer nothing. Results come back
 * through on_put, on_get, on_delete or the pane's failure handlers, which hide the progress bar
 * and enable both views again. m_put_folder carries the target folder from a drop to on_put and
 * replace_last, so it holds for one copy at a time, which disabling the views during a transfer
 * ensures.
 */
#include "interface/panes/files_pane.h"

#include "i18n.h"
#include "interface/panes/panes.h"
#include "interface/themes.h"
#include "log.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace tarn {

namespace {

// A transfer that lasts longer than this shows its progress.
constexpr qint64 PROGRESS_AFTER_MS = 1000;

// Blocks in a nested event loop until the user answers. Closing the box or pressing Escape counts
// as Cancel, so the answer is then false.
bool ask_overwrite(QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(_("File already exists"));
    box.setText(_("File already exists; overwrite it?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

// Drags count only from the other side of the pane, and always copy: a move
// would make the source view remove the dragged item.
template <typename Source, typename Event> void accept_copy_from(Event *event)
{
    // A drag from another application has a null source, and a view's own items have the wrong
    // type; the cast gives null for both, so both are ignored.
    if (qobject_cast<Source *>(event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The extension as Python's os.path.splitext gives it: leading dots start no
// extension.
QString extension(const QString &name)
{
    // "a.tar.gz" gives ".gz". No dot (-1) and a single leading dot (0), as in ".profile", both end
    // here without an extension; "..py" passes this test with its dot at 1 and is caught by the
    // check for dots alone.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    const bool only_dots_before =
        std::all_of(name.begin(), name.begin() + dot, [](QChar c) { return c == '.'; });
    return only_dots_before ? QString() : name.mid(dot);
}

// A file directly in the workspace folder. Not QDir::filePath: it takes a name
// that starts with ":" for a Qt resource path and returns it unchanged.
QString workspace_path(const QString &home, const QString &name)
{
    // cleanPath drops a trailing slash from the folder, so "/work/" and "a.py" join as
    // "/work/a.py" with a single separator.
    return QDir::cleanPath(home) + QLatin1Char('/') + name;
}

// Looks only at direct children and compares case-sensitively. The parent must not be null;
// top_level_named does the same search for items that have no parent item.
QTreeWidgetItem *child_named(QTreeWidgetItem *parent, const QString &name)
{
    for (int index = 0; index < parent->childCount(); ++index)
        if (parent->child(index)->text(0) == name)
            return parent->child(index);
    return nullptr;
}

} // namespace

QString board_folder(const QTreeWidgetItem *folder)
{
    QStringList names;
    // Climbs from the item to the top level and prepends each name, so "sub" inside "lib" gives
    // "lib/sub". A null folder skips the loop and gives the empty string.
    for (const QTreeWidgetItem *item = folder; item; item = item->parent())
        names.prepend(item->text(0));
    return names.join(QLatin1Char('/'));
}

// The file must not be null. A top-level file has a null parent, which board_folder turns into "",
// hence the leading slash; on_delete skips empty parts and so finds such a path again.
QString board_path(const QTreeWidgetItem *file)
{
    return board_folder(file->parent()) + QLatin1Char('/') + file->text(0);
}

// A backslash is an ordinary character in Linux and macOS file names, but
// separates folders on Windows.
bool is_safe_local_name(const QString &name)
{
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\')))
        return false;
#endif
    // "." and ".." would name the folder itself or its parent, a slash would lead into another
    // folder, and a NUL would end the path early in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

TarnFileList::TarnFileList(QWidget *parent) : QListWidget(parent) {}

bool TarnFileList::show_confirm_overwrite_dialog()
{
    return ask_overwrite(this);
}

LocalFileList::LocalFileList(const QString &home, QWidget *parent)
    : TarnFileList(parent), home(home)
{
    // DragDrop makes the view both a source and a target. Copy as the default action keeps a drag
    // that starts here from removing its row.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Leaves the list itself alone: fetched makes the pane hide the progress, read the folder again
// and enable the views.
void LocalFileList::on_get(const QString &board_path)
{
    emit set_message(
        format(_("Successfully copied '{}' from the micro:bit to your computer."), {board_path}));
    emit fetched();
}

void LocalFileList::contextMenuEvent(QContextMenuEvent *event)
{
    const QListWidgetItem *item = currentItem();
    if (!item)
        return;
    // Copied out before the menu opens: exec runs a nested event loop in which the pane may clear
    // the list and delete the item, so the item is not used after it.
    const QString name = item->text();
    const QString path = workspace_path(home, name);
    QMenu menu(this);
    QAction *open_internal = nullptr;
    // Lower case lets "MAIN.PY" count as a Python file too. A file named just ".py" has no
    // extension and gets only the plain entry.
    const QString suffix = extension(name).toLower();
    if (suffix == QLatin1String(".py") || suffix == QLatin1String(".hex"))
        open_internal = menu.addAction(_("Open in Tarn"));
    QAction *open = menu.addAction(_("Open"));
    // A dismissed menu returns null. That has to be sorted out before the comparisons below,
    // because open_internal is also null for other file types and would match it.
    const QAction *chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    if (chosen == open) {
        emit set_message(format(_("Opening '{}'"), {name}));
        // fromLocalFile treats the text as a path, so characters such as "#" or "%" in a file name
        // are not read as URL syntax.
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    } else if (chosen == open_internal) {
        emit open_file(path);
    }
}

// Works from the tree's current item, not from the dragged data. False means that there was
// nothing to handle; a refused folder, a refused name or a cancelled overwrite returns true, since
// the drop was dealt with and the user already had an answer.
bool VornelLocalFileList::drop(QObject *source)
{
    const auto *tree = qobject_cast<MicroPythonDeviceFileTree *>(source);
    const QTreeWidgetItem *item = tree ? tree->currentItem() : nullptr;
    if (!item)
        return false;
    // Having children is the only mark of a folder, so an item without them is treated as a file.
    if (item->childCount() > 0) {
        emit set_message(_("File only"));
        return true;
    }
    const QString name = item->text(0);
    // The name comes from the board and becomes a file here: it must not
    // reach outside the workspace folder.
    if (!is_safe_local_name(name)) {
        // The NUL is replaced in a copy of the name, so the message shows it as visible text.
        const QString refusal =
            format(_("The device has a file named '{}', which cannot be copied to your computer "
                     "under that name."),
                   {QString(name).replace(QChar(0), QStringLiteral("\\0"))});
        LOG_WARNING(refusal);
        emit set_message(refusal);
        return true;
    }
    // Compares with the names in the list, and case matters: "Main.py" does not match "main.py".
    // Cancelling leaves before disable is emitted, so the views stay usable.
    if (!findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty() &&
        !show_confirm_overwrite_dialog())
        return true;
    // Goes out before get. If a receiver answered while get was still being emitted, a later
    // disable would undo the enable and leave both views locked.
    emit disable();
    const QString path = board_path(item);
    const QString local_path = workspace_path(home, name);
    const QString message =
        format(_("Getting '{}' from vornel. Copying to '{}'."), {path, local_path});
    LOG_INFO(message);
    emit set_message(message);
    emit get(path, local_path);
    return true;
}

// Replaces the base class's handling, so that the source widget decides instead of the data format
// or the item under the pointer.
void VornelLocalFileList::dragEnterEvent(QDragEnterEvent *event)
{
    accept_copy_from<MicroPythonDeviceFileTree>(event);
}

void VornelLocalFileList::dragMoveEvent(QDragMoveEvent *event)
{
    accept_copy_from<MicroPythonDeviceFileTree>(event);
}

// Not passed on to QListWidget, which would insert a row by itself. The new name appears only when
// fetched makes the pane read the folder again.
void VornelLocalFileList::dropEvent(QDropEvent *event)
{
    if (drop(event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

TarnFileTree::TarnFileTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
}

bool TarnFileTree::show_confirm_overwrite_dialog()
{
    return ask_overwrite(this);
}

MicroPythonDeviceFileTree::MicroPythonDeviceFileTree(const QString &home, QWidget *parent)
    : TarnFileTree(parent), home(home)
{
    setColumnCount(1);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Returns true for a cancelled overwrite as well, since the drop was handled; false is left for a
// foreign source or a list without a current item.
bool MicroPythonDeviceFileTree::drop(QObject *source, const QPoint &position)
{
    const auto *local = qobject_cast<LocalFileList *>(source);
    const QListWidgetItem *file = local ? local->currentItem() : nullptr;
    if (!file)
        return false;
    QTreeWidgetItem *target = itemAt(position);
    // A drop on a folder goes into it and a drop on a file goes beside it: on "lib/a.py" the
    // target is "lib". A top-level file or empty space gives null, which stands for the top level.
    QTreeWidgetItem *folder = target && target->childCount() > 0 ? target
                              : target                           ? target->parent()
                                                                 : nullptr;
    const QString name = file->text();
    bool exists = false;
    if (folder) {
        exists = child_named(folder, name) != nullptr;
    } else {
        for (int index = 0; index < topLevelItemCount() && !exists; ++index)
            exists = topLevelItem(index)->text(0) == name;
    }
    if (exists && !show_confirm_overwrite_dialog())
        return true;
    emit disable();
    const QString local_path = workspace_path(home, name);
    const QString message = format(_("Copying '{}' to device."), {local_path});
    LOG_INFO(message);
    emit set_message(message);
    // Stored before put is emitted, because on_put receives only the file's name and may run while
    // the signal is still being delivered.
    m_put_folder = board_folder(folder);
    emit put(local_path, m_put_folder);
    return true;
}

// The row stays until on_delete takes it off, so a failed removal leaves the tree as it was.
void MicroPythonDeviceFileTree::delete_item(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item->childCount() > 0) {
        emit set_message(_("Can't delete folder."));
        return;
    }
    emit disable();
    const QString path = board_path(item);
    LOG_INFO(format(QStringLiteral("Deleting {}"), {path}));
    const QString message = format(_("Deleting '{}' from device."), {path});
    LOG_INFO(message);
    emit set_message(message);
    emit delete_file(path);
}

void MicroPythonDeviceFileTree::on_put(const QString &name)
{
    QTreeWidgetItem *parent = nullptr;
    // Follows the stored folder from the top level down, "lib/sub" as "lib" and then "sub". An
    // empty folder has no parts after skipping, so parent stays null and the file goes to the top
    // level.
    for (const QString &folder : m_put_folder.split('/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem *child = parent ? child_named(parent, folder) : top_level_named(folder);
        if (!child)
            break;
        parent = child;
    }
    // After an overwrite the name is already shown, and a second row for it would be wrong.
    if (!(parent ? child_named(parent, name) : top_level_named(name)))
        insert_sorted(parent, new QTreeWidgetItem(QStringList{name}));
    emit updated();
}

// Descends by name; "/boot.py" and "lib/a.py" both work because empty parts are skipped. If a name
// is not found, nothing is removed, but updated still goes out so that the pane enables its views.
void MicroPythonDeviceFileTree::on_delete(const QString &board_path)
{
    QTreeWidgetItem *item = nullptr;
    for (const QString &name : board_path.split('/', Qt::SkipEmptyParts)) {
        item = item ? child_named(item, name) : top_level_named(name);
        if (!item)
            break;
    }
    // A folder shows only through its files, as in a fresh listing.
    while (item && item->childCount() == 0) {
        // Read before the delete, which also detaches the item from its parent, so the parent's
        // childCount is current at the next test. If "lib/sub/a.py" was the only file, "a.py",
        // "sub" and "lib" go in turn.
        QTreeWidgetItem *parent = item->parent();
        delete item;
        item = parent;
    }
    emit updated();
}

// Relies on m_put_folder still being that of the failed copy. The views are disabled again here
// because on_put_full has just enabled them.
void MicroPythonDeviceFileTree::replace_last(const QString &local_path)
{
    emit disable();
    LOG_INFO(format(QStringLiteral("Replacing the board's copy of {}"), {local_path}));
    emit replace(local_path, m_put_folder);
}

QTreeWidgetItem *MicroPythonDeviceFileTree::top_level_named(const QString &name) const
{
    for (int index = 0; index < topLevelItemCount(); ++index) {
        if (topLevelItem(index)->text(0) == name)
            return topLevelItem(index);
    }
    return nullptr;
}

// A null parent means the top level. The item is handed over to the tree, which then owns it.
void MicroPythonDeviceFileTree::insert_sorted(QTreeWidgetItem *parent, QTreeWidgetItem *item)
{
    // The board lists names in plain character-code order.
    const int count = parent ? parent->childCount() : topLevelItemCount();
    // Stops at the first name that is not smaller, so "Z.py" lands before "a.py". Comparing as
    // UCS-4 orders by whole code points; QString's own order goes by UTF-16 units and would put
    // characters above U+FFFF before some below it.
    int index = 0;
    while (index < count &&
           (parent ? parent->child(index) : topLevelItem(index))->text(0).toUcs4() <
               item->text(0).toUcs4())
        ++index;
    if (parent)
        parent->insertChild(index, item);
    else
        insertTopLevelItem(index, item);
}

void MicroPythonDeviceFileTree::dragEnterEvent(QDragEnterEvent *event)
{
    accept_copy_from<LocalFileList>(event);
}

void MicroPythonDeviceFileTree::dragMoveEvent(QDragMoveEvent *event)
{
    accept_copy_from<LocalFileList>(event);
}

// The event's position is in viewport coordinates, as itemAt expects. The base class is not
// called, so the row appears only through on_put.
void MicroPythonDeviceFileTree::dropEvent(QDropEvent *event)
{
    if (drop(event->source(), event->pos())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MicroPythonDeviceFileTree::contextMenuEvent(QContextMenuEvent *event)
{
    // The item under the pointer, not the one clicked earlier: a right-click
    // on empty space must not delete a file the user is no longer pointing at.
    QTreeWidgetItem *item = itemAt(event->pos());
    QMenu menu(this);
    // The menu opens on empty space too; delete_item then gets null and does nothing. A dismissed
    // menu returns null, which differs from the action.
    const QAction *delete_action = menu.addAction(_("Delete (cannot be undone)"));
    if (menu.exec(event->globalPos()) == delete_action)
        delete_item(item);
}

// Every widget gets the pane as its parent, so Qt deletes them with it. Only messages, view state
// and open_file are connected here, not the requests get, put, replace and delete_file.
VornelFileSystemPane::VornelFileSystemPane(const QString &home, QWidget *parent)
    : QFrame(parent), home(home), font(Font().load()),
      vornel_fs(new MicroPythonDeviceFileTree(home, this)),
      local_fs(new VornelLocalFileList(home, this)),
      device_label(new QLabel(_("Files on your device:"), this)),
      local_label(new QLabel(_("Files on your computer:"), this)), progress(new QProgressBar(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(device_label, 0, 0);
    layout->addWidget(local_label, 0, 1);
    layout->addWidget(vornel_fs, 1, 0);
    layout->addWidget(local_fs, 1, 1);
    layout->addWidget(progress, 2, 0, 1, 2);
    progress->setVisible(false);
    set_font_size(DEFAULT_FONT_SIZE);

    // on_put and on_delete have already changed the rows in place, so the tree needs no new
    // listing.
    connect(vornel_fs, &MicroPythonDeviceFileTree::updated, this, [this] {
        finish_transfer();
        enable();
    });
    // The list is emptied first because list_local_files only appends; without that every name
    // would show twice.
    connect(local_fs, &LocalFileList::fetched, this, [this] {
        finish_transfer();
        local_fs->clear();
        list_local_files();
        enable();
    });

    connect(vornel_fs, &TarnFileTree::disable, this, &VornelFileSystemPane::disable);
    connect(local_fs, &TarnFileList::disable, this, &VornelFileSystemPane::disable);
    connect(vornel_fs, &TarnFileTree::set_message, this, &VornelFileSystemPane::show_message);
    connect(local_fs, &TarnFileList::set_message, this, &VornelFileSystemPane::show_message);
    connect(local_fs, &LocalFileList::open_file, this, &VornelFileSystemPane::open_file);
}

void VornelFileSystemPane::disable()
{
    // The casts give both pointers one type, which a loop over a braced list needs.
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(vornel_fs),
                                    static_cast<QAbstractItemView *>(local_fs)}) {
        view->setEnabled(false);
        view->setAcceptDrops(false);
    }
}

// Calls are not counted: one enable ends any number of disable calls before it.
void VornelFileSystemPane::enable()
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(vornel_fs),
                                    static_cast<QAbstractItemView *>(local_fs)}) {
        view->setEnabled(true);
        view->setAcceptDrops(true);
    }
}

void VornelFileSystemPane::show_message(const QString &text)
{
    emit set_message(text);
}

void VornelFileSystemPane::show_warning(const QString &text)
{
    emit set_warning(text);
}

void VornelFileSystemPane::on_progress(const QString &name, qint64 done, qint64 total)
{
    // The clock starts with the first report of a transfer. finish_transfer invalidates it, so
    // copying the same name again starts a new second instead of continuing the old one.
    if (name != m_transfer || !m_transfer_time.isValid()) {
        m_transfer = name;
        m_transfer_time.start();
    }
    // The delay applies only while the bar is hidden; once visible, it is updated by each report.
    if (m_transfer_time.elapsed() < PROGRESS_AFTER_MS && !progress->isVisible())
        return;
    // QProgressBar counts in int: kilobytes keep large files in range
    progress->setRange(0, static_cast<int>(std::max<qint64>(1, total / 1024)));
    // Capped at the total, as QProgressBar ignores values outside its range. With 150000 of 300000
    // bytes it stands at 146 of 292. The minimum range of 1 above matters for files under 1024
    // bytes, since a range of 0 to 0 would show a busy indicator.
    progress->setValue(static_cast<int>(std::min(done, total) / 1024));
    progress->setFormat(
        format(_("{}: {} of {} bytes"), {name, QString::number(done), QString::number(total)}));
    progress->setVisible(true);
}

void VornelFileSystemPane::finish_transfer()
{
    m_transfer.clear();
    m_transfer_time.invalidate();
    progress->setVisible(false);
}

// Only reports: it neither hides the progress nor enables the views, which the tree's updated
// signal does.
void VornelFileSystemPane::on_put_unchanged(const QString &name)
{
    show_message(format(_("'{}' is already on the device with the same content: not copied again."),
                        {name}));
}

void VornelFileSystemPane::on_tree(const QStringList &paths)
{
    finish_transfer();
    vornel_fs->clear();
    local_fs->clear();
    // Top-level items are created without a tree and collected here, in the order of the paths,
    // until addTopLevelItem gives them to the tree. "./lib/a.py" and "./lib/b.py" share one "lib"
    // item with two children.
    std::vector<QTreeWidgetItem *> top_level;
    for (const QString &path : paths) {
        // The first component names the board's working folder.
        const QStringList names = path.split(QLatin1Char('/')).mid(1);
        // A path without a slash has nothing after its first component; skipping it also protects
        // the access to names[0] below.
        if (names.isEmpty())
            continue;
        const auto found = std::find_if(top_level.begin(), top_level.end(), [&](const auto *item) {
            return item->text(0) == names[0];
        });
        QTreeWidgetItem *item = nullptr;
        if (found != top_level.end()) {
            item = *found;
        } else {
            item = new QTreeWidgetItem(QStringList{names[0]});
            top_level.push_back(item);
        }
        // Runs only for files in folders. Constructing a child with its parent appends it there,
        // and an existing folder is reused.
        for (const QString &name : names.mid(1)) {
            QTreeWidgetItem *child = child_named(item, name);
            if (!child)
                child = new QTreeWidgetItem(item, QStringList{name});
            item = child;
        }
    }
    for (QTreeWidgetItem *item : top_level)
        vornel_fs->addTopLevelItem(item);
    list_local_files();
    enable();
}

// Only appends, so callers clear the list first. Hidden files are included, and the order matches
// the one that insert_sorted keeps in the tree.
void VornelFileSystemPane::list_local_files()
{
    // Regular files, and links to them, without folders.
    QStringList names = QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    // Plain character-code order.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    local_fs->addItems(names);
}

// Without a listing there is no tree to work on, so the views stay disabled until something such
// as on_tree enables them.
void VornelFileSystemPane::on_tree_fail()
{
    show_warning(_("There was a problem getting the list of files on the device. Please check "
                   "Tarn's logs for technical information. Alternatively, try "
                   "unplugging/plugging-in your device and/or restarting Tarn."));
    disable();
}

void VornelFileSystemPane::on_put_fail(const QString &local_path)
{
    finish_transfer();
    enable();
    show_warning(format(_("There was a problem copying the file '{}' onto the device. Please "
                          "check Tarn's logs for more information."),
                        {local_path}));
}

// enable has to come before the question: replace_last disables the views for the new attempt, and
// enabling them afterwards would allow another drop during that copy.
void VornelFileSystemPane::on_put_full(const QString &local_path, const QString &text,
                                       bool replaceable)
{
    finish_transfer();
    enable();
    if (!replaceable) {
        show_warning(text);
        return;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(_("Tarn"));
    box.setText(text);
    box.setInformativeText(
        format(_("'{}' fits if the board's old copy of it is removed first. If the copy then "
                 "fails, the old copy is lost. Remove the old copy and copy again?"),
               {QFileInfo(local_path).fileName()}));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    // Both Enter and Escape keep the old copy, since only a deliberate OK may risk losing it.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        vornel_fs->replace_last(local_path);
}

// The tree is left unchanged, as the file's row goes only in on_delete.
void VornelFileSystemPane::on_delete_fail(const QString &board_path)
{
    finish_transfer();
    enable();
    show_warning(format(_("There was a problem deleting '{}' from the device. Please check "
                          "Tarn's logs for more information."),
                        {board_path}));
}

void VornelFileSystemPane::on_get_fail(const QString &board_path)
{
    finish_transfer();
    enable();
    show_warning(format(_("There was a problem getting '{}' from the device. Please check "
                          "Tarn's logs for more information."),
                        {board_path}));
}

// Only the size of the loaded font changes, then it is set on both labels and both views; the
// progress bar keeps its own font.
void VornelFileSystemPane::set_font_size(int points)
{
    font.setPointSize(points);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{device_label, local_label, vornel_fs, local_fs})
        widget->setFont(font);
}

// "xl" gives 18 points; a size name missing from the table falls back to the default.
void VornelFileSystemPane::set_zoom(const QString &size)
{
    set_font_size(PANE_ZOOM_SIZES.value(size, DEFAULT_FONT_SIZE));
}

void VornelFileSystemPane::set_theme(const QString &)
{
    // The pane's colours come from the style sheets.
}

} // namespace tarn
