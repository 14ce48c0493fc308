/*
 * Removes packages from a module folder and installs others with pip, logging the progress in a
 * text area. setup() builds the widgets and starts both jobs, which then share the event loop:
 * remove_package() handles one package per timer step, while run_pip() starts one process per
 * package and finished() moves on to the next. m_removing and m_installing tell which job is still
 * busy, and the one that ends last calls end_state(), which enables OK.
 */
#include "interface/dialogs/package_dialog.h"

#include "error.h"
#include "i18n.h"
#include "log.h"
#include "logic/package_files.h"
#include "logic/python_interpreter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tarn {

namespace {

// Milliseconds between two steps; going back to the event loop in between lets the dialog redraw.
constexpr int STEP_MS = 2;

} // namespace

PackageDialog::PackageDialog(QWidget *parent) : QDialog(parent) {}

PackageDialog::~PackageDialog()
{
    // A pip still running stops with the dialog, without calling back into it.
    if (process) {
        // Disconnecting comes first, since the kill would otherwise lead to finished(), which
        // could start pip for the next package.
        process->disconnect(this);
        process->kill();
        // Waits until pip is gone, so that it no longer writes to the staging folder when
        // m_staging deletes it.
        process->waitForFinished();
    }
}

void PackageDialog::setup(const QSet<QString> &remove, const QSet<QString> &add,
                          const QString &modules)
{
    to_remove = remove;
    to_add = add;
    module_dir = modules;
    pkg_dirs.clear();
    setMinimumSize(600, 400);
    setWindowTitle(_("Third Party Package Status"));
    auto *layout = new QVBoxLayout(this);
    text_area = new QPlainTextEdit(this);
    text_area->setReadOnly(true);
    // pip's long lines (URLs, warnings) wrap rather than run off the side.
    text_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    status_label = new QLabel(this);
    status_label->setWordWrap(true);
    status_label->hide();
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    button_box->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(button_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(text_area);
    layout->addWidget(status_label);
    layout->addWidget(button_box);
    if (!to_remove.isEmpty())
        remove_packages();
    if (!to_add.isEmpty())
        run_pip();
    // Covers the case where no job started, such as names to remove that match no metadata and
    // nothing to add.
    if (!m_removing && !m_installing)
        end_state();
}

// Pairs each name with its metadata entry; a name without a match is left out and gets no line in
// the log.
void PackageDialog::remove_packages()
{
    const QStringList entries = metadata_entries(module_dir);
    for (const QString &name : std::as_const(to_remove)) {
        const QString entry = match_metadata(name, entries);
        if (!entry.isEmpty())
            pkg_dirs.insert(name, entry);
    }
    if (!pkg_dirs.isEmpty()) {
        m_removing = true;
        QTimer::singleShot(STEP_MS, this, &PackageDialog::remove_package);
    }
}

// Removes one package and schedules itself again. The call that finds the map empty cleans up, so
// two packages take three calls.
void PackageDialog::remove_package()
{
    if (pkg_dirs.isEmpty()) {
        clean_module_dir(module_dir);
        m_removing = false;
        if (!m_installing)
            end_state();
        return;
    }
    const QString name = pkg_dirs.firstKey();
    // Taken out before the attempt, so a package that fails is not tried again forever.
    const QString entry = pkg_dirs.take(name);
    try {
        remove_package_files(module_dir, name, entry);
        append_data(format(_("Removed {}\n"), {name}));
    } catch (const Error &error) {
        append_data(format(_("UNABLE TO REMOVE PACKAGE: {} (check the logs for more information.)"),
                           {name}) +
                    "\n");
        LOG_ERROR("Unable to remove package: " + name + "\n" + error.message());
    }
    QTimer::singleShot(STEP_MS, this, &PackageDialog::remove_package);
}

void PackageDialog::run_pip()
{
    const QString package = *to_add.begin();
    to_add.erase(to_add.begin());
    m_installing = true;
    process = new QProcess(this);
    // Error output joins the standard output, the channel that read_process() reads.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyRead, this, &PackageDialog::read_process);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &PackageDialog::finished);
    connect(process, &QProcess::errorOccurred, this, &PackageDialog::process_error);
    // pip installs into a folder of its own first: with --target it skips
    // every folder the target already has, "bin" included, so a second
    // package's command scripts would be lost.
    m_staging = std::make_unique<QTemporaryDir>(
        QDir(module_dir).absoluteFilePath(QStringLiteral("../.tarn-pip-XXXXXX")));
    // Without a staging folder pip writes straight into the module folder, and finished() then
    // skips the merge.
    const QString target = m_staging->isValid() ? m_staging->path() : module_dir;
    m_output.clear();
    const QStringList arguments{QStringLiteral("-m"),       QStringLiteral("pip"),
                                QStringLiteral("install"),  package,
                                QStringLiteral("--target"), target};
    const QString interpreter = python_interpreter();
    LOG_INFO(interpreter + " " + arguments.join(' '));
    // A new state for each process, so a sequence cut off at the end of one pip's output cannot
    // garble the next one's.
    m_decoder_state = std::make_unique<QTextCodec::ConverterState>();
    // Comes last because some platforms report a failed start from inside this call, and the slots
    // need the members set above.
    process->start(interpreter, arguments);
}

// Closes one pip run, also one that never started, then starts the next package or ends the job.
void PackageDialog::finished()
{
    // Fetches the output still waiting, so the offline check below sees all of it.
    read_process();
    if (process && process->exitStatus() == QProcess::NormalExit && process->exitCode() != 0 &&
        pip_was_offline(m_output)) {
        // After pip's own lines, which tell the details and end the report
        // the user sees, and under the report, which may scroll.
        const QString offline =
            _("This computer seems to be offline: pip could not reach the package index.");
        // Output that stops in the middle of a line gets a line break first, so the notice starts
        // on its own line.
        append_data((m_output.endsWith('\n') ? QString() : QStringLiteral("\n")) + offline + "\n");
        status_label->setText(offline);
        status_label->show();
    }
    if (m_staging && m_staging->isValid() && process &&
        process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0) {
        for (const QString &entry : merge_installed(m_staging->path(), module_dir))
            append_data(format(_("Target directory {} already exists; left as it was.\n"),
                               {QDir(module_dir).filePath(entry)}));
    }
    // Deletes the staging folder with whatever was not merged, including the files of a failed
    // run.
    m_staging.reset();
    // Deleted later because this slot may be running inside one of the process's own signals.
    if (process)
        process->deleteLater();
    // A read_process() timer still pending finds null and returns, unless the next pip has
    // started, whose output it then reads.
    process = nullptr;
    if (!to_add.isEmpty()) {
        run_pip();
        return;
    }
    m_installing = false;
    if (!m_removing)
        end_state();
}

void PackageDialog::process_error(QProcess::ProcessError error)
{
    // No finished signal follows a failed start; without this the chain
    // would stop and OK would never be enabled.
    if (error != QProcess::FailedToStart || !process)
        return;
    append_data(
        format(_("Unable to start {}: {}\n"), {process->program(), process->errorString()}));
    // Goes on with the next package, or ends the job if this was the last.
    finished();
}

void PackageDialog::read_process()
{
    if (!process)
        return;
    const QByteArray data = process->readAll();
    if (data.isEmpty())
        return;
    m_output += data;
    // Malformed sequences become replacement characters; a sequence cut
    // between two reads is completed by the next one.
    append_data(QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(),
                                                             m_decoder_state.get()));
    // Looks again after each read that brought data; an empty read ends the chain until readyRead
    // comes.
    QTimer::singleShot(STEP_MS, this, &PackageDialog::read_process);
}

// Works on a copy of the cursor. Moving it to the end first also clears a selection the user made,
// which insertText() would otherwise replace.
void PackageDialog::append_data(const QString &text)
{
    QTextCursor cursor = text_area->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    text_area->setTextCursor(cursor);
}

void PackageDialog::end_state()
{
    // Keeps FINISHED from being written twice.
    if (m_ended)
        return;
    m_ended = true;
    append_data(QStringLiteral("\nFINISHED"));
    button_box->button(QDialogButtonBox::Ok)->setEnabled(true);
}

} // namespace tarn
