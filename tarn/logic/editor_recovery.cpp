// The controller's recovery of unsaved work: copies of the tabs kept in the
// background, put back at the next start, and written before a signal ends
// the editor.

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/file_tabs.h"
#include "interface/main_window.h"
#include "log.h"
#include "logic/editor.h"
#include "logic/recovery.h"
#include "modes/base_mode.h"

#include <QFileInfo>

namespace tarn {

// Returns copies of the unsaved tabs that changed since their last copy, and the names of all
// unsaved tabs. With one saved tab, one unsaved and already copied at its present revision, and
// one edited since its copy, that is one copy and two names.
std::pair<std::vector<RecoveryCopy>, QStringList> Editor::recovery_batch()
{
    std::vector<RecoveryCopy> copies;
    QStringList keep;
    const QList<EditorPane *> tabs = view.built_widgets();
    for (EditorPane *tab : tabs) {
        if (!tab->is_unsaved()) {
            tab->recovered_revision.reset();
            continue;
        }
        if (tab->recovery_name.isEmpty())
            tab->recovery_name = Recovery::new_name();
        keep << tab->recovery_name;
        if (tab->recovered_revision == tab->revision())
            continue;
        // Noted before anything is written, so the caller must pass the batch on to m_recovery; a
        // dropped batch would leave this text without a copy.
        tab->recovered_revision = tab->revision();
        RecoveryCopy copy;
        copy.name = tab->recovery_name;
        // Made absolute because the next start may have another working directory.
        copy.path = tab->path.isEmpty() ? QString() : absolute_path(tab->path);
        copy.newline = tab->newline;
        tab->getCursorPosition(&copy.line, &copy.index);
        copy.position = view.tabs->indexOf(tab);
        const QByteArray document = tab->utf8_bytes();
        copy.document = QByteArray(document.constData(), document.size());
        copies.push_back(std::move(copy));
    }
    return {std::move(copies), keep};
}

void Editor::keep_recovery_copies()
{
    // Checked before recovery_batch(), which marks revisions as copied.
    if (m_recovery->busy())
        return;
    auto [copies, keep] = recovery_batch();
    // Nothing new to write and nothing to remove: no worker needed.
    if (copies.empty() && keep == m_recovery_kept)
        return;
    m_recovery_kept = keep;
    m_recovery->start(std::move(copies), std::move(keep));
}

// Uses the tab already open on the file, else loads the file, which also gives a Python file its
// stamp. Failing both, it adds a tab with the copy's path.
int Editor::restore_recovered_tabs()
{
    const std::vector<RecoveryCopy> copies = m_recovery->read_all();
    for (const RecoveryCopy &copy : copies) {
        LOG_INFO(format(QStringLiteral("Recovering unsaved work of {}"),
                        {copy.path.isEmpty() ? QStringLiteral("an untitled tab") : copy.path}));
        int index = copy.path.isEmpty() ? -1 : tab_index_of(copy.path);
        if (index < 0 && !copy.path.isEmpty() && QFileInfo(copy.path).isFile()) {
            direct_load(copy.path);
            index = tab_index_of(copy.path);
        }
        BaseMode &current = current_mode();
        EditorPane *tab = index >= 0
                              ? view.tabs->pane(index)
                              : view.add_tab(copy.path, QString(), current.api(), copy.newline);
        tab->replace_document(copy.document);
        tab->newline = copy.newline;
        tab->setCursorPosition(copy.line, copy.index);
        tab->recovery_name = copy.name;
        // Read after the text is replaced: the stored copy matches this revision, so it is not
        // written again until an edit.
        tab->recovered_revision = tab->revision();
        view.focus_tab(tab);
    }
    return int(copies.size());
}

// The timer stops first so that it starts no further round. A session that cannot be written is
// logged and does not hold up the exit.
void Editor::save_before_exit()
{
    LOG_INFO(QStringLiteral("Saving the session and unsaved work before exiting."));
    m_recovery_timer->stop();
    finish_autosave();
    auto [copies, keep] = recovery_batch();
    m_recovery->store(std::move(copies), std::move(keep));
    if (const std::optional<QString> error = write_session())
        LOG_ERROR(*error);
    current_mode().stop();
    LOG_INFO(QStringLiteral("Quitting.\n\n"));
}

} // namespace tarn
