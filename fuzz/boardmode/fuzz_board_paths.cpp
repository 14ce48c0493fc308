// Builds the file pane's tree from any listing a board could report (one path a line), then
// fetches every file of it: whatever the names, a fetched file lands directly in the
// workspace folder, or the fetch is refused.
#include "../offscreen_application.h"
#include "interface/panes/files_pane.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// An empty workspace, so that no fetch asks the overwrite question.
const QString &workspace()
{
    static QTemporaryDir folder;
    static const QString path = QDir(folder.path()).canonicalPath();
    return path;
}

void fetch_every_file(tarn::VornelFileSystemPane &pane, QTreeWidgetItem *item)
{
    for (int index = 0; index < item->childCount(); ++index)
        fetch_every_file(pane, item->child(index));
    if (item->childCount() == 0) {
        pane.vornel_fs->setCurrentItem(item);
        pane.local_fs->drop(pane.vornel_fs);
        pane.enable();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::offscreen_application();
    const QString listing =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    tarn::VornelFileSystemPane pane(workspace());
    bool escaped = false;
    QObject::connect(pane.local_fs, &tarn::LocalFileList::get,
                     [&escaped](const QString &, const QString &local_path) {
                         escaped = escaped || QFileInfo(local_path).dir().path() != workspace();
                     });
    pane.on_tree(listing.split(QLatin1Char('\n')));
    for (int index = 0; index < pane.vornel_fs->topLevelItemCount(); ++index)
        fetch_every_file(pane, pane.vornel_fs->topLevelItem(index));
    if (escaped)
        std::abort();
    return 0;
}
