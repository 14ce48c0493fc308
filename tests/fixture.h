/*
 * Puts together a working editor and window whose files live in a temporary folder, and plays the
 * user's part in dialogs so that a test does not wait for a person. Application points the data
 * locations at its folder, then builds the Editor, its one mode and the window's setup.
 * ScriptedWindow, which Application contains, answers file dialogs from a queue. MessageRecorder
 * is created by the test itself, before the action that opens a modal box, and read afterwards.
 */
#pragma once

// A controller and window on temporary data folders, for widget tests.

#include "interface/dialogs/report_dialog.h"
#include "interface/main_window.h"
#include "logic/editor.h"
#include "modes/vornel_mode.h"
#include "paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <deque>
#include <memory>

namespace tarn::testing {

// Only composes the paths and creates no folder. The module folder lies inside the data folder,
// and the log file inside the log folder.
inline DataLocations temporary_locations(const QString &folder)
{
    const QDir dir(folder);
    DataLocations locations;
    locations.home_directory = dir.filePath("home");
    locations.data_dir = dir.filePath("data");
    locations.module_dir = dir.filePath("data/site-packages");
    locations.log_dir = dir.filePath("log");
    locations.log_file = dir.filePath("log/tarn.log");
    return locations;
}

// The paths stay usable only as long as `dir` exists, since its destructor removes the folder.
inline DataLocations temporary_locations(const QTemporaryDir &dir)
{
    return temporary_locations(dir.path());
}

// A window whose file dialogs answer from a queue instead of asking.
class ScriptedWindow : public Window
{
public:
    // Load and save dialogs take from this one queue, so answers must be in the order in which the
    // dialogs open.
    std::deque<QString> answers;
    QStringList asked_folders;

    QString get_load_path(const QString &folder, const QString &, bool) override
    {
        return next(folder);
    }
    QString get_save_path(const QString &folder) override { return next(folder); }

private:
    QString next(const QString &folder)
    {
        // Recorded even when no answer is left. The empty string returned then is also what Qt's
        // file dialogs return on cancel.
        asked_folders << folder;
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Closes every message box and report that opens, keeping its texts (a
// report's text as the informative text). A report is closed with the button
// named `report_button`, else with OK.
class MessageRecorder : public QObject
{
public:
    QStringList texts;
    QStringList informative_texts;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QString report_button;

    MessageRecorder()
    {
        // A modal box blocks the code that opened it but runs its own event loop, in which this
        // timer still fires.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *report = qobject_cast<ReportDialog *>(QApplication::activeModalWidget())) {
                texts << report->message_label->text();
                informative_texts << report->report_area->toPlainText();
                QAbstractButton *chosen = report->button_box->button(QDialogButtonBox::Ok);
                // OK stays chosen when no button has the wanted text.
                for (QAbstractButton *button : report->button_box->buttons())
                    if (button->text() == report_button)
                        chosen = button;
                chosen->click();
                // One dialog is handled per tick; a further one waits for the next.
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                informative_texts << box->informativeText();
                QAbstractButton *button = box->button(answer);
                // A box without the wanted button is still closed, so the test does not hang.
                if (button)
                    button->click();
                else
                    box->accept();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

struct Application
{
    // Members are destroyed in reverse order: the editor first, then the window it was given, and
    // the folder last.
    QTemporaryDir dir;
    ScriptedWindow window;
    std::unique_ptr<Editor> editor;

    explicit Application(bool restore = false)
    {
        // Must come before the Editor is built, so that paths read from then on lie in the
        // temporary folder and not in the user's own.
        set_data_locations(temporary_locations(dir));
        editor = std::make_unique<Editor>(window);
        ModeTable modes;
        modes.emplace("vornel", std::make_unique<VornelMode>(*editor, window));
        editor->setup(std::move(modes));
        // Follows the editor's setup because it passes on the editor's theme. The callback does
        // nothing.
        window.setup([](int, int, Qt::KeyboardModifiers) {}, editor->theme);
        if (restore)
            editor->restore_session();
        else
            editor->change_mode("vornel");
    }

    QString workspace() const { return dir.filePath("home/tarn_code"); }
};

} // namespace tarn::testing
