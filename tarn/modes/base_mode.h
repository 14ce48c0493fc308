#pragma once

#include "modes/action.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tarn {

class Editor;
class Window;

// What a mode offers the controller: its buttons, completion entries,
// workspace and, for boards, the REPL and plotter panes.
class BaseMode : public QObject
{
    Q_OBJECT

public:
    BaseMode(Editor &editor, Window &view);

    virtual QString name() const;
    virtual QString description() const;
    virtual QString icon() const;

    std::optional<bool> repl;
    std::optional<bool> plotter;
    bool is_debugger = false;
    bool has_debugger = false;
    int save_timeout = 5;
    QStringList file_extensions;
    // The text of a new tab, in the user's language.
    QString code_template;
    // Names that count as defined when the mode runs code; the code checker
    // does not report them as undefined.
    QStringList builtins;
    const QSet<QString> &module_names() const;
    // A mode that opens files other than Python source answers their text
    // and newline convention; no mode of this edition does.
    virtual std::optional<std::pair<QString, QString>> open_file(const QString &path);

    virtual std::vector<Action> actions() = 0;
    virtual QStringList api() const = 0;
    virtual QString workspace_dir() const;
    // The board port and serial number, when a board is attached.
    virtual std::optional<std::pair<QString, QString>> find_device(bool with_logging = true);
    virtual void remove_repl() {}
    virtual void remove_fs() {}
    // Saves what the plotter recorded as a CSV file in the workspace's
    // "data_capture" folder and closes the plotter.
    virtual void remove_plotter();
    // The plotter received more than it can draw: saves what it recorded
    // before the flood and closes it.
    virtual void on_data_flood();
    // The program quits: what the plotter recorded is saved.
    virtual void stop();

    // Writes what the plotter recorded to a new CSV file in the workspace's
    // "data_capture" folder; a failure is logged and shown. Whether it was
    // written.
    bool save_capture();
    void set_buttons(const std::vector<std::pair<QString, bool>> &buttons);
    void return_focus_to_current_tab();

protected:
    Editor &editor;
    Window &view;
};

// The folder where the user's files live: the settings file's "workspace"
// when it names an existing folder, else "tarn_code" in the home folder.
QString get_default_workspace();

} // namespace tarn
