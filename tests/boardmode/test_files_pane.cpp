// The board's file pane on its own: the tree built from board paths, the local
// list, the drop rules of both sides, the context menus and the messages.
#include "files.h"
#include "interface/panes/files_pane.h"
#include "modal_answerer.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using tarn::MicroPythonDeviceFileTree;
using tarn::VornelFileSystemPane;
using tarn::testing::ModalAnswerer;

using tarn::testing::write_file;

namespace {

// Paths as the board lists them, each starting with "./". They cover the top level, one folder and
// a folder inside it; the expected listings and drop targets below depend on exactly these four.
const QStringList BOARD_PATHS{"./boot.py", "./lib/a.py", "./lib/sub/b.py", "./main.py"};

// Direct children only, in display order, so comparisons check the sorting too. The item must not
// be null.
QStringList child_names(const QTreeWidgetItem *item)
{
    QStringList names;
    for (int index = 0; index < item->childCount(); ++index)
        names << item->child(index)->text(0);
    return names;
}

QStringList top_level(const QTreeWidget *tree)
{
    QStringList names;
    for (int index = 0; index < tree->topLevelItemCount(); ++index)
        names << tree->topLevelItem(index)->text(0);
    return names;
}

QStringList local_names(const QListWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// The tree item at a "/"-separated path of names below the top level.
QTreeWidgetItem *item_at(QTreeWidget *tree, const QString &path)
{
    // split() keeps empty parts, so the list is never empty and a trailing slash asks for an item
    // with an empty name: "lib/" looks for "" inside lib. One of the refused board names below is
    // found this way.
    const QStringList names = path.split('/');
    QTreeWidgetItem *item = nullptr;
    for (int index = 0; index < tree->topLevelItemCount() && !item; ++index)
        if (tree->topLevelItem(index)->text(0) == names.first())
            item = tree->topLevelItem(index);
    // Once a level has no match, item is null and the remaining rounds do nothing, so the function
    // returns nullptr.
    for (const QString &name : names.mid(1)) {
        QTreeWidgetItem *next = nullptr;
        for (int index = 0; item && index < item->childCount(); ++index)
            if (item->child(index)->text(0) == name)
                next = item->child(index);
        item = next;
    }
    return item;
}

// Does not expand the tree itself. For an item inside a folder call expandAll() first, since a
// collapsed item has no valid rectangle.
QPoint centre_of(QTreeWidget *tree, const QString &path)
{
    return tree->visualItemRect(item_at(tree, path)).center();
}

// Stays clear of the rows only while the listing is shorter than the viewport; the pane height set
// in init() allows for that.
QPoint empty_space(QTreeWidget *tree)
{
    return QPoint(5, tree->viewport()->height() - 5);
}

// Takes any item view, so it serves both the board tree and the local list. The position is in
// viewport coordinates, and the handler has run by the time this returns.
void right_click(QAbstractItemView *view, const QPoint &position)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            view->viewport()->mapToGlobal(position));
    QApplication::sendEvent(view->viewport(), &event);
}

} // namespace

// The workspace folder is shared by all tests, while the pane is new for each one. QtTest calls
// init() and cleanup() around every data row as well, so rows do not see each other's files.
class TestFilesPane : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Owns the pane. The tests keep plain pointers to its tree and list, which are valid only
    // until cleanup() resets it.
    std::unique_ptr<VornelFileSystemPane> m_pane;

private slots:
    void init()
    {
        QVERIFY(m_home.isValid());
        m_pane = std::make_unique<VornelFileSystemPane>(m_home.path());
        // A fixed size and a shown window come before any test because the drop and click
        // positions are computed from the actual layout, and isVisible() is false for children of
        // a hidden window.
        m_pane->resize(800, 400);
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    }

    void cleanup()
    {
        // The pane goes first, so none is showing the folder while its files are removed.
        m_pane.reset();
        // Hidden is needed for the test file named ".py", which a plain listing leaves out on
        // Linux and macOS. The path is joined by hand because filePath() would take ":local.py"
        // for a resource path and the file would stay behind.
        for (const QString &name : QDir(m_home.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_home.path() + "/" + name);
    }

    void listing_builds_the_tree_and_the_local_list()
    {
        // Written out of order so that the sorting shows. "A.txt" is expected before "a.py", which
        // is order by character code; ignoring case would put "a.py" first.
        write_file(m_home.filePath("b.py"), "x = 1\n");
        write_file(m_home.filePath("a.py"), "x = 1\n");
        write_file(m_home.filePath("A.txt"), "x = 1\n");
        write_file(m_home.filePath("\u00e9t\u00e9.py"), "x = 1\n");
        QVERIFY(QDir(m_home.path()).mkpath("folder"));
        // Disabled first, so the checks below show that on_tree() is what enables both sides
        // again.
        m_pane->disable();

        // The extra "." must not turn into an item in the tree.
        m_pane->on_tree(BOARD_PATHS + QStringList{"."});
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        QCOMPARE(top_level(tree), (QStringList{"boot.py", "lib", "main.py"}));
        QCOMPARE(child_names(item_at(tree, "lib")), (QStringList{"a.py", "sub"}));
        QCOMPARE(child_names(item_at(tree, "lib/sub")), QStringList{"b.py"});
        QVERIFY(!item_at(tree, "lib")->isExpanded());
        QCOMPARE(local_names(m_pane->local_fs),
                 (QStringList{"A.txt", "a.py", "b.py", "\u00e9t\u00e9.py"}));
        QVERIFY(tree->isEnabled() && tree->acceptDrops());
        QVERIFY(m_pane->local_fs->isEnabled() && m_pane->local_fs->acceptDrops());

        // A second listing replaces the first.
        m_pane->on_tree({"./boot.py"});
        QCOMPARE(top_level(tree), QStringList{"boot.py"});
        // Still 4 after the second listing: the local list is refilled, not added to, and the
        // folder made above is not in it.
        QCOMPARE(m_pane->local_fs->count(), 4);
    }

    void drop_on_the_tree_writes_into_the_folder_at_the_drop_data()
    {
        // target is the item under the pointer, empty for free space; name is the local file being
        // dropped; asked says whether the overwrite question is due; folder is the board folder
        // expected in the put signal, empty for the top level.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty space: top level") << ""
                                                << "new.py" << false << "";
        QTest::newRow("a top-level file: top level") << "boot.py"
                                                     << "new.py" << false << "";
        QTest::newRow("a folder: into it") << "lib"
                                           << "new.py" << false << "lib";
        QTest::newRow("a file in lib: into lib") << "lib/a.py"
                                                 << "new.py" << false << "lib";
        QTest::newRow("a file in lib/sub: into lib/sub") << "lib/sub/b.py"
                                                         << "x.py" << false << "lib/sub";
        QTest::newRow("same name at the top level: asks") << ""
                                                          << "boot.py" << true << "";
        // Only the folder that receives the file counts for the question. lib holds an a.py but
        // lib/sub does not, so this drop asks nothing, while the next row drops the same name in
        // lib and does.
        QTest::newRow("name of lib's file, dropped in lib/sub: no question")
            << "lib/sub"
            << "a.py" << false << "lib/sub";
        QTest::newRow("name of lib's file, dropped in lib: asks") << "lib"
                                                                  << "a.py" << true << "lib";
        QTest::newRow("name of a top-level file, dropped in lib: no question")
            << "lib/a.py"
            << "boot.py" << false << "lib";
    }

    void drop_on_the_tree_writes_into_the_folder_at_the_drop()
    {
        QFETCH(QString, target);
        QFETCH(QString, name);
        QFETCH(bool, asked);
        QFETCH(QString, folder);
        // Must exist before on_tree(), which fills the local list; otherwise findItems() below
        // returns nothing and [0] reads past its end.
        write_file(m_home.filePath(name), "x = 1\n");
        m_pane->on_tree(BOARD_PATHS);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        tree->expandAll();
        m_pane->local_fs->setCurrentItem(m_pane->local_fs->findItems(name, Qt::MatchExactly)[0]);
        const QPoint position = target.isEmpty() ? empty_space(tree) : centre_of(tree, target);
        QSignalSpy puts(tree, &MicroPythonDeviceFileTree::put);
        QSignalSpy messages(m_pane.get(), &VornelFileSystemPane::set_message);

        ModalAnswerer answerer;
        // Cancel comes first, so a row that asks must send nothing and leave the tree enabled. The
        // same drop is then repeated with Ok. Rows that do not ask never use the answer.
        answerer.answer = QMessageBox::Cancel;
        QVERIFY(tree->drop(m_pane->local_fs, position));
        QCOMPARE(int(answerer.boxes.size()), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(answerer.boxes[0].title, QString("File already exists"));
            QCOMPARE(answerer.boxes[0].text, QString("File already exists; overwrite it?"));
            QCOMPARE(answerer.boxes[0].icon, QMessageBox::Information);
            QCOMPARE(puts.count(), 0);
            QVERIFY(tree->isEnabled());
            answerer.answer = QMessageBox::Ok;
            QVERIFY(tree->drop(m_pane->local_fs, position));
        }
        // One signal in either case: from the first drop when nothing was asked, from the second
        // when the first was cancelled.
        QCOMPARE(puts.count(), 1);
        const QString local_path = QDir(m_home.path()).filePath(name);
        QCOMPARE(puts[0], (QVariantList{local_path, folder}));
        QCOMPARE(messages.last()[0].toString(), "Copying '" + local_path + "' to device.");
        QVERIFY(!tree->isEnabled() && !tree->acceptDrops());
        QVERIFY(!m_pane->local_fs->isEnabled());

        // the written file joins its folder in the board's name order
        tree->on_put(name);
        // on_put() is given the bare name, so the folder has to be the one remembered from the
        // drop. Nothing handles the put signal in this test, which makes this call stand in for
        // the end of the copy.
        QVERIFY(tree->isEnabled() && m_pane->local_fs->isEnabled());
        QVERIFY(item_at(tree, folder.isEmpty() ? name : folder + "/" + name));
        const QTreeWidgetItem *parent = folder.isEmpty() ? nullptr : item_at(tree, folder);
        QStringList names = parent ? child_names(parent) : top_level(tree);
        // An overwritten file must keep its single entry, as with boot.py dropped on the top
        // level, where it already exists.
        QCOMPARE(names.count(name), 1);
        QStringList sorted = names;
        // Files and folders are sorted together by name. A new.py at the top level gives boot.py,
        // lib, main.py, new.py.
        sorted.sort();
        QCOMPARE(names, sorted);
    }

    void a_removed_file_leaves_the_tree_with_the_folders_it_emptied()
    {
        m_pane->on_tree(BOARD_PATHS);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        m_pane->disable();
        // b.py was the only file in sub, so sub goes with it and lib keeps just a.py. Removing
        // lib/a.py further down then empties lib, which disappears too.
        tree->on_delete("lib/sub/b.py");
        QVERIFY(tree->isEnabled());
        QCOMPARE(child_names(item_at(tree, "lib")), QStringList{"a.py"});
        // The leading slash marks a top-level file, and on_delete() has to find the item in both
        // forms.
        tree->on_delete("/main.py");
        tree->on_delete("lib/a.py");
        QCOMPARE(top_level(tree), (QStringList{"boot.py"}));
    }

    void progress_shows_for_a_transfer_longer_than_a_second()
    {
        // Started before the first progress report, so it can only measure more than the pane's
        // own time since that report, and the check for 1000 ms below holds without a margin.
        QElapsedTimer elapsed;
        elapsed.start();
        m_pane->on_progress("big.bin", 0, 40000);
        QVERIFY(!m_pane->progress->isVisible());
        // Progress is reported again on every poll, as in a running transfer, until a report makes
        // the bar visible.
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_pane->on_progress("big.bin", 20480, 40000);
                return m_pane->progress->isVisible();
            },
            5000));
        QVERIFY(elapsed.elapsed() >= 1000);
        QCOMPARE(m_pane->progress->text(), QString("big.bin: 20480 of 40000 bytes"));
        // A new listing ends the transfer display, even an empty one.
        m_pane->on_tree({});
        QVERIFY(!m_pane->progress->isVisible());
    }

    void drops_from_elsewhere_are_ignored()
    {
        write_file(m_home.filePath("new.py"), "x = 1\n");
        m_pane->on_tree(BOARD_PATHS);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        // Both sides get a current item, so a drop that does nothing was ignored because of its
        // source and not for want of a selection.
        m_pane->local_fs->setCurrentRow(0);
        tree->setCurrentItem(item_at(tree, "boot.py"));
        QSignalSpy puts(tree, &MicroPythonDeviceFileTree::put);
        QSignalSpy gets(m_pane->local_fs, &tarn::LocalFileList::get);
        QListWidget stranger;
        // Carries the name of a real workspace file, so a check by name alone would accept it; the
        // source widget itself has to be compared.
        stranger.addItem("new.py");
        stranger.setCurrentRow(0);

        // False means the drop was not taken at all. A refused folder is different: there drop()
        // returns true and a message explains.
        QVERIFY(!tree->drop(tree, empty_space(tree)));
        QVERIFY(!tree->drop(&stranger, empty_space(tree)));
        QVERIFY(!tree->drop(nullptr, empty_space(tree)));
        QVERIFY(!m_pane->local_fs->drop(m_pane->local_fs));
        QVERIFY(!m_pane->local_fs->drop(&stranger));
        QCOMPARE(puts.count() + gets.count(), 0);
        QVERIFY(tree->isEnabled());
    }

    void drop_on_the_local_list_fetches_the_tree_file()
    {
        write_file(m_home.filePath("boot.py"), "x = 1\n");
        m_pane->on_tree(BOARD_PATHS);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        tarn::VornelLocalFileList *local = m_pane->local_fs;
        QSignalSpy gets(local, &tarn::LocalFileList::get);
        QSignalSpy messages(m_pane.get(), &VornelFileSystemPane::set_message);
        ModalAnswerer answerer;

        tree->setCurrentItem(item_at(tree, "lib"));
        QVERIFY(local->drop(tree));
        QCOMPARE(messages.last()[0].toString(), QString("File only"));
        QCOMPARE(gets.count(), 0);
        QVERIFY(local->isEnabled());

        tree->setCurrentItem(item_at(tree, "lib/sub/b.py"));
        QVERIFY(local->drop(tree));
        // Only the last part of the board path is kept: lib/sub/b.py lands directly in the
        // workspace as b.py, without recreating its folders.
        const QString fetched = QDir(m_home.path()).filePath("b.py");
        QCOMPARE(gets.last(), (QVariantList{"lib/sub/b.py", fetched}));
        QCOMPARE(messages.last()[0].toString(),
                 "Getting 'lib/sub/b.py' from vornel. Copying to '" + fetched + "'.");
        QVERIFY(answerer.boxes.empty());
        QVERIFY(!local->isEnabled() && !local->acceptDrops());

        // The get signal has no receiver here, so nothing would end the fetch and both sides would
        // stay disabled.
        m_pane->enable();
        answerer.answer = QMessageBox::Cancel;
        tree->setCurrentItem(item_at(tree, "boot.py"));
        QVERIFY(local->drop(tree));
        QCOMPARE(answerer.texts(), QStringList{"File already exists; overwrite it?"});
        // Still 1 after Cancel. The second drop, answered with Ok, sends the next signal, with the
        // leading slash of a top-level board file.
        QCOMPARE(gets.count(), 1);
        answerer.answer = QMessageBox::Ok;
        QVERIFY(local->drop(tree));
        QCOMPARE(gets.last(), (QVariantList{"/boot.py", QDir(m_home.path()).filePath("boot.py")}));
    }

    void board_names_that_cannot_be_local_file_names_are_refused_data()
    {
        // item is the path that item_at() needs to reach the bad name. In the first three rows
        // lib/a.py gives lib an ordinary file beside it.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("item");
        QTest::newRow("parent folder") << QStringList{"./lib/..", "./lib/a.py"} << "lib/..";
        QTest::newRow("this folder") << QStringList{"./lib/.", "./lib/a.py"} << "lib/.";
        QTest::newRow("empty") << QStringList{"./lib/", "./lib/a.py"} << "lib/";
#ifdef Q_OS_WIN
        QTest::newRow("backslash") << QStringList{"./..\\..\\x.py"} << "..\\..\\x.py";
#endif
        // Put together from a QChar because a string literal with a NUL inside would be cut off
        // there when converted to QString.
        QTest::newRow("NUL") << QStringList{QString("./a") + QChar(0) + "b"}
                             << QString("a") + QChar(0) + "b";
    }

    void board_names_that_cannot_be_local_file_names_are_refused()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, item);
        m_pane->on_tree(paths);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        QTreeWidgetItem *file = item_at(tree, item);
        // The name is shown in the tree like any other. It is refused only when the file is to be
        // copied, and then before any get signal is sent.
        QVERIFY(file);
        tree->setCurrentItem(file);
        QSignalSpy gets(m_pane->local_fs, &tarn::LocalFileList::get);
        QSignalSpy messages(m_pane.get(), &VornelFileSystemPane::set_message);

        QVERIFY(m_pane->local_fs->drop(tree));
        QCOMPARE(gets.count(), 0);
        QVERIFY(messages.last()[0].toString().contains("cannot be copied to your computer"));
        // No fetch has started, so the list must stay usable without a call to enable().
        QVERIFY(m_pane->local_fs->isEnabled());
    }

    // A backslash is part of a file name on Linux and macOS: what can be copied
    // to the board can be fetched back, into the workspace itself.
    void a_backslash_name_is_fetched_as_it_is()
    {
#ifdef Q_OS_WIN
        QSKIP("a backslash separates folders on Windows");
#endif
        m_pane->on_tree({"./..\\..\\x.py"});
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        tree->setCurrentItem(item_at(tree, "..\\..\\x.py"));
        QSignalSpy gets(m_pane->local_fs, &tarn::LocalFileList::get);
        QVERIFY(m_pane->local_fs->drop(tree));
        // value(0) yields an empty list when no signal came, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(gets.value(0),
                 (QVariantList{"/..\\..\\x.py", QDir(m_home.path()).filePath("..\\..\\x.py")}));
        // The folder of the target has to be the workspace itself, which shows that the ".." parts
        // inside the name did not lead out of it.
        QCOMPARE(QFileInfo(gets.value(0).value(1).toString()).dir(), QDir(m_home.path()));
    }

    // QDir::filePath would take these for Qt resource paths and leave the folder out.
    void names_starting_with_a_colon_stay_in_the_workspace()
    {
        // Joined by hand for the reason above; the expected paths below are built the same way.
        write_file(m_home.path() + "/:local.py", "x = 1\n");
        m_pane->on_tree({"./:board.py"});
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        QSignalSpy gets(m_pane->local_fs, &tarn::LocalFileList::get);
        QSignalSpy puts(tree, &MicroPythonDeviceFileTree::put);

        tree->setCurrentItem(item_at(tree, ":board.py"));
        QVERIFY(m_pane->local_fs->drop(tree));
        QCOMPARE(gets.value(0), (QVariantList{"/:board.py", m_home.path() + "/:board.py"}));
        // The fetch above left both sides disabled, and the drop in the other direction needs them
        // enabled.
        m_pane->enable();
        m_pane->local_fs->setCurrentRow(0);
        QVERIFY(tree->drop(m_pane->local_fs, empty_space(tree)));
        QCOMPARE(puts.value(0), (QVariantList{m_home.path() + "/:local.py", ""}));
    }

    // A right-click deletes the file under the pointer, never the one clicked
    // before; on empty space or on a folder nothing is deleted.
    void delete_acts_on_the_item_under_the_pointer()
    {
        m_pane->on_tree(BOARD_PATHS);
        MicroPythonDeviceFileTree *tree = m_pane->vornel_fs;
        tree->expandAll();
        QSignalSpy deletes(tree, &MicroPythonDeviceFileTree::delete_file);
        QSignalSpy messages(m_pane.get(), &VornelFileSystemPane::set_message);
        ModalAnswerer answerer;
        answerer.menu_choice = "Delete (cannot be undone)";

        // boot.py is current while the click lands on empty space. The menu still opens and Delete
        // is chosen, so a handler that went by the current item would delete boot.py here.
        tree->setCurrentItem(item_at(tree, "boot.py"));
        right_click(tree, empty_space(tree));
        QCOMPARE(answerer.menus, QList<QStringList>{{"Delete (cannot be undone)"}});
        QCOMPARE(deletes.count(), 0);
        QVERIFY(tree->isEnabled());

        right_click(tree, centre_of(tree, "lib"));
        QCOMPARE(messages.last()[0].toString(), QString("Can't delete folder."));
        QCOMPARE(deletes.count(), 0);

        right_click(tree, centre_of(tree, "lib/a.py"));
        QCOMPARE(deletes.count(), 1);
        // The signal carries the board path in the tree's two forms: "lib/a.py" for a nested file
        // and "/main.py" for a top-level one further down.
        QCOMPARE(deletes[0][0].toString(), QString("lib/a.py"));
        QCOMPARE(messages.last()[0].toString(), QString("Deleting 'lib/a.py' from device."));
        QVERIFY(!tree->isEnabled());

        // The delete disabled the tree and has no receiver to finish it, so it is enabled by hand
        // for the next click.
        m_pane->enable();
        right_click(tree, centre_of(tree, "main.py"));
        QCOMPARE(deletes.last()[0].toString(), QString("/main.py"));

        // With no choice set the menu is closed without picking an entry, and the count stays at
        // the two deletions made before.
        answerer.menu_choice.clear();
        right_click(tree, centre_of(tree, "boot.py"));
        QCOMPARE(deletes.count(), 2);
    }

    void local_menu_offers_open_in_tarn_for_python_and_hex_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        // The extension is compared without regard to case, so "Main.PY" counts as Python. ".py"
        // is a hidden file without an extension and "py" has no dot, so both get "Open" only.
        const QStringList both{"Open in Tarn", "Open"};
        QTest::newRow(".py") << "main.py" << both;
        QTest::newRow(".PY in capitals") << "Main.PY" << both;
        QTest::newRow(".hex") << "firmware.hex" << both;
        QTest::newRow(".txt") << "notes.txt" << QStringList{"Open"};
        QTest::newRow("hidden file named .py") << ".py" << QStringList{"Open"};
        QTest::newRow("no extension") << "py" << QStringList{"Open"};
    }

    void local_menu_offers_open_in_tarn_for_python_and_hex()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        write_file(m_home.filePath(name), "x = 1\n");
        // An empty board listing is enough, since on_tree() also fills the local list from the
        // workspace. The file just written is its only row.
        m_pane->on_tree({});
        tarn::VornelLocalFileList *local = m_pane->local_fs;
        QSignalSpy opened(m_pane.get(), &VornelFileSystemPane::open_file);
        ModalAnswerer answerer;
        answerer.menu_choice = "Open in Tarn";

        // The local menu acts on the current item and does not open without one, as the next test
        // checks.
        local->setCurrentRow(0);
        right_click(local, QPoint(5, 5));
        QCOMPARE(answerer.menus, QList<QStringList>{entries});
        // When the menu has just "Open", the entry the answerer looks for is missing, so no file
        // may be opened in Tarn.
        if (entries.size() == 2)
            QCOMPARE(opened.value(0), QVariantList{m_home.filePath(name)});
        else
            QCOMPARE(opened.count(), 0);
    }

    void local_menu_needs_a_current_item()
    {
        write_file(m_home.filePath("main.py"), "x = 1\n");
        m_pane->on_tree({});
        ModalAnswerer answerer;
        right_click(m_pane->local_fs, QPoint(5, 5));
        // Gives the event loop time to show a menu, and the answerer time to record it, before the
        // test concludes that none came.
        QTest::qWait(50);
        QVERIFY(answerer.menus.isEmpty());
    }

    void results_become_messages_and_warnings()
    {
        m_pane->on_tree(BOARD_PATHS);
        QSignalSpy messages(m_pane.get(), &VornelFileSystemPane::set_message);
        QSignalSpy warnings(m_pane.get(), &VornelFileSystemPane::set_warning);
        // These signals ask for a new listing. Both counts must stay at zero, because the tree
        // adds and removes its own items after a copy or a deletion.
        QSignalSpy tree_lists(m_pane->vornel_fs, &tarn::TarnFileTree::list_files);
        QSignalSpy local_lists(m_pane->local_fs, &tarn::TarnFileList::list_files);

        // the tree follows copies and removals without listing the board again
        m_pane->disable();
        // With no drop before it, the file goes to the top level, which is why the delete that
        // follows names it "/x.py".
        m_pane->vornel_fs->on_put("x.py");
        QVERIFY(m_pane->vornel_fs->isEnabled());
        m_pane->vornel_fs->on_delete("/x.py");
        m_pane->local_fs->on_get("lib/a.py");
        QCOMPARE(tree_lists.count() + local_lists.count(), 0);
        QCOMPARE(messages.last()[0].toString(),
                 QString("Successfully copied 'lib/a.py' from the micro:bit to your computer."));

        m_pane->on_put_fail("/home/x.py");
        m_pane->on_delete_fail("lib/a.py");
        m_pane->on_get_fail("/boot.py");
        // A failed copy, fetch or deletion leaves the pane usable. A failed listing does not: both
        // sides are disabled, since there is no tree to work on.
        QVERIFY(m_pane->vornel_fs->isEnabled());
        m_pane->on_tree_fail();
        QVERIFY(!m_pane->vornel_fs->isEnabled() && !m_pane->local_fs->isEnabled());
        // Warnings are collected in the order of the calls above. The full comparison also shows
        // that the successful operations before them raised none.
        QStringList shown;
        for (const QVariantList &warning : warnings)
            shown << warning[0].toString();
        QCOMPARE(shown,
                 (QStringList{"There was a problem copying the file '/home/x.py' onto the device. "
                              "Please check Tarn's logs for more information.",
                              "There was a problem deleting 'lib/a.py' from the device. Please "
                              "check Tarn's logs for more information.",
                              "There was a problem getting '/boot.py' from the device. Please "
                              "check Tarn's logs for more information.",
                              "There was a problem getting the list of files on the device. "
                              "Please check Tarn's logs for technical information. "
                              "Alternatively, try unplugging/plugging-in your device and/or "
                              "restarting Tarn."}));
    }

    void zoom_sets_the_font_of_labels_and_lists()
    {
        // The size before any zoom is set; "xxl" then has to reach both labels and both lists, not
        // only the tree checked here.
        QCOMPARE(m_pane->vornel_fs->font().pointSize(), 14);
        m_pane->set_zoom("xxl");
        for (QWidget *widget : std::initializer_list<QWidget *>{
                 m_pane->device_label, m_pane->local_label, m_pane->vornel_fs, m_pane->local_fs})
            QCOMPARE(widget->font().pointSize(), 24);
        QCOMPARE(m_pane->device_label->text(), QString("Files on your device:"));
        QCOMPARE(m_pane->local_label->text(), QString("Files on your computer:"));
    }
};

QTEST_MAIN(TestFilesPane)
#include "test_files_pane.moc"
