/*
 * Lets the user pick a firmware file and writes it to the board by running esptool as a child
 * process, with its output shown in a log. A press of the write button goes through
 * update_firmware(), which checks the image and the port and queues a command, then run_esptool(),
 * which starts it. Output arrives through read_process(), and esptool_finished() or
 * esptool_error() ends the run and enables the button again. setup() must come first, since it
 * creates the widgets that the other steps use.
 */
#include "interface/dialogs/vornel_firmware_flasher_widget.h"

#include "i18n.h"
#include "interface/dialogs/instructions_box.h"
#include "log.h"
#include "logic/firmware_image.h"
#include "logic/python_interpreter.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tarn {

namespace {

// Pause before read_process() looks for more output after a read that returned some.
constexpr int REREAD_MS = 2;

QString quoted(const QString &path)
{
    return "\"" + path + "\"";
}

} // namespace

VornelFirmwareFlasherWidget::VornelFirmwareFlasherWidget(QWidget *parent) : QWidget(parent) {}

VornelFirmwareFlasherWidget::~VornelFirmwareFlasherWidget()
{
    // Closing the dialog stops a running tool, without calling back into the
    // widget.
    if (process) {
        // Disconnecting comes before the kill, because the end of the process would otherwise call
        // esptool_finished(). The wait then lets the process end before it is destroyed as a child
        // of this widget.
        process->disconnect(this);
        process->kill();
        process->waitForFinished();
    }
}

// Looks for a top-level script first, then for a package, and returns nothing if neither exists.
// The firmware path is not checked, so setup() can pass an empty one just to learn whether the
// tool is installed.
std::optional<VornelFirmwareFlasherWidget::Command>
VornelFirmwareFlasherWidget::write_command(const QString &firmware)
{
    const QDir module_dir(data_locations().module_dir);
    const QString script = module_dir.filePath(QStringLiteral("esptool.py"));
    const QStringList write_arguments{QStringLiteral("--baud"), QStringLiteral("1500000"),
                                      QStringLiteral("write_flash"),
                                      QString::fromLatin1(FLASH_ADDRESS), firmware};
    // The quotes are for display only: the process gets its arguments as a list, so spaces in a
    // path need none. The first four arguments and the path read as --baud 1500000 write_flash
    // 0x20000 "fw.bin".
    const QString write_text = write_arguments.mid(0, 4).join(' ') + " " + quoted(firmware);
    Command command;
    command.program = python_interpreter();
    if (QFileInfo(script).isFile()) {
        command.arguments = QStringList{script} + write_arguments;
        command.text = command.program + " " + quoted(script) + " " + write_text;
        return command;
    }
    // Current esptool releases installed with pip --target bring a package
    // and scripts under bin/ instead of a top-level esptool.py.
    if (QFileInfo(module_dir.filePath(QStringLiteral("esptool/__main__.py"))).isFile()) {
        command.arguments =
            QStringList{QStringLiteral("-m"), QStringLiteral("esptool")} + write_arguments;
        // Python finds the module given to -m on its search path, so run_esptool() adds this
        // directory to PYTHONPATH.
        command.module_path = module_dir.path();
        command.text = command.program + " -m esptool " + write_text;
        return command;
    }
    return std::nullopt;
}

QString VornelFirmwareFlasherWidget::steps_text() const
{
    const QString page = m_firmware_page.toHtmlEscaped();
    const QString link = "<a href=\"" + page + "\">" + page + "</a>";
    return _("&nbsp;1. Download firmware from the <br/>&nbsp;&nbsp;&nbsp;&nbsp;") + link +
           _("<br/>&nbsp;2. Connect your device<br/>&nbsp;3. Load the .bin file below using the "
             "'Browse' button<br/>&nbsp;4. Press 'Write firmware'");
}

void VornelFirmwareFlasherWidget::set_firmware_page(const QString &firmware_page)
{
    m_firmware_page = firmware_page;
    // There is no label before setup(), nor when setup() found no esptool; the page is stored all
    // the same.
    if (m_steps)
        m_steps->setText(steps_text());
}

void VornelFirmwareFlasherWidget::setup(const QString &firmware_page)
{
    m_firmware_page = firmware_page;
    auto *layout = new QVBoxLayout(this);
    // Without the tool only the hint is shown: the input widgets stay null and no signals are
    // connected.
    if (!write_command(QString())) {
        layout->addWidget(
            new QLabel(_("The ESP Firmware flasher requires the esptool package to be "
                         "installed.\nSelect \"Third Party Packages\", add 'esptool' and click "
                         "'OK'"),
                       this));
        return;
    }
    QGroupBox *steps =
        instructions_box(_("How to flash MicroPython to your device"), steps_text(), this);
    // Kept so that set_firmware_page() can replace the steps later.
    m_steps = steps->findChild<QLabel *>();
    layout->addWidget(steps);

    auto *row = new QGridLayout;
    txtFolder = new QLineEdit(this);
    btnFolder = new QPushButton(_("Browse"), this);
    btnExec = new QPushButton(_("Write firmware"), this);
    // Stays off until firmware_path_changed() sees a path.
    btnExec->setEnabled(false);
    row->addWidget(new QLabel(_("Firmware (.bin):"), this), 0, 0);
    row->addWidget(txtFolder, 0, 1);
    row->addWidget(btnFolder, 0, 2);
    row->addWidget(btnExec, 0, 3);
    layout->addLayout(row);
    log_text_area = new QPlainTextEdit(this);
    log_text_area->setReadOnly(true);
    layout->addWidget(log_text_area);
    layout->addStretch();

    connect(txtFolder, &QLineEdit::textChanged, this,
            &VornelFirmwareFlasherWidget::firmware_path_changed);
    connect(btnFolder, &QPushButton::clicked, this,
            &VornelFirmwareFlasherWidget::show_folder_dialog);
    connect(btnExec, &QPushButton::clicked, this, &VornelFirmwareFlasherWidget::update_firmware);
}

void VornelFirmwareFlasherWidget::show_folder_dialog()
{
    const QString path = QFileDialog::getOpenFileName(this, _("Select MicroPython firmware (.bin)"),
                                                      QDir::currentPath(), _("Firmware (*.bin)"));
    // Cancelling returns an empty path and keeps the previous choice. Setting the text also
    // triggers firmware_path_changed().
    if (!path.isEmpty())
        txtFolder->setText(QDir::toNativeSeparators(path));
}

void VornelFirmwareFlasherWidget::firmware_path_changed()
{
    // One write at a time: two would fight over the port.
    const bool writing = process && process->state() != QProcess::NotRunning;
    btnExec->setEnabled(!writing && !txtFolder->text().isEmpty());
}

bool VornelFirmwareFlasherWidget::image_fits(const QString &path)
{
    QFile file(path);
    // A file that cannot be read is left to the tool, which names the fault.
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // The start of the file is enough to tell the kinds of image apart.
    const FirmwareImage kind = firmware_image_kind(file.read(FIRMWARE_HEAD_SIZE));
    if (kind == FirmwareImage::Application)
        return true;
    const QString needed =
        // Translators: {} is the address of the page with the board's firmware.
        format(_("This tab needs the Vornel's application image, which is written at 0x20000 "
                 "and holds no bootloader or partition table. Download it from {}"),
               {m_firmware_page});
    if (kind == FirmwareImage::FullFlash)
        append_verdict(_("This file is a full-flash image (bootloader, partition table and "
                         "application, for the start of the flash): writing it at 0x20000 "
                         "would leave the board unusable. Nothing was written.") +
                       "\n" + needed);
    else
        append_verdict(_("This file is not an ESP32 firmware image. Nothing was written.") + "\n" +
                       needed);
    LOG_WARNING("Refused firmware image: " + path);
    return false;
}

void VornelFirmwareFlasherWidget::append_verdict(const QString &text)
{
    log_text_area->appendPlainText(text);
    // The verdict shows even when the user had scrolled up in the output.
    log_text_area->moveCursor(QTextCursor::End);
    log_text_area->verticalScrollBar()->setValue(log_text_area->verticalScrollBar()->maximum());
}

void VornelFirmwareFlasherWidget::update_firmware()
{
    // The command is built anew from the text at the time of the press. The image is checked
    // before the port is asked for, and a refusal by either leaves the queue untouched.
    const std::optional<Command> command = write_command(txtFolder->text());
    if (!command || !image_fits(txtFolder->text()))
        return;
    // With no callback set, the write goes ahead.
    if (board_port_usable && !board_port_usable())
        return;
    commands = {*command};
    run_esptool();
}

// Takes the first command off the queue and starts it; the queue must not be empty.
void VornelFirmwareFlasherWidget::run_esptool()
{
    process = new QProcess(this);
    // Error output joins standard output, so one readAll() returns both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::readyReadStandardOutput, this,
            &VornelFirmwareFlasherWidget::read_process);
    connect(process, &QProcess::readyReadStandardError, this,
            &VornelFirmwareFlasherWidget::read_process);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &VornelFirmwareFlasherWidget::esptool_finished);
    connect(process, &QProcess::errorOccurred, this, &VornelFirmwareFlasherWidget::esptool_error);
    const Command command = commands.front();
    commands.pop_front();
    if (!command.module_path.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString inherited = environment.value(QStringLiteral("PYTHONPATH"));
        // The module directory goes first, so it wins over inherited entries: /mods with an
        // inherited /lib gives /mods:/lib on Unix. With nothing inherited, no separator is added.
        environment.insert(QStringLiteral("PYTHONPATH"),
                           inherited.isEmpty()
                               ? command.module_path
                               : command.module_path + QDir::listSeparator() + inherited);
        process->setProcessEnvironment(environment);
    }
    // A fresh state drops any half character left by an earlier run. It must exist before the
    // start, since read_process() uses it without a check.
    m_decoder_state = std::make_unique<QTextCodec::ConverterState>();
    // Switched off directly: the process is not running yet, so firmware_path_changed() would
    // leave the button enabled.
    btnExec->setEnabled(false);
    log_text_area->appendPlainText(command.text + "\n");
    LOG_INFO("Flashing firmware: " + command.text);
    process->start(command.program, command.arguments);
}

// Called by the process's signals, by its own timer and by esptool_finished(). It rereads until a
// read comes back empty; the next signal starts it again.
void VornelFirmwareFlasherWidget::read_process()
{
    if (!process)
        return;
    const QByteArray data = process->readAll();
    if (data.isEmpty())
        return;
    // The count adds up over the run, so only a rise means that this read held invalid bytes; the
    // whole read is then dropped. A three-byte character cut after two bytes is not counted but
    // completed by the next read.
    const int invalid_before = m_decoder_state->invalidChars;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(),
                                                                      m_decoder_state.get());
    // Output that is not UTF-8 is left out.
    if (m_decoder_state->invalidChars == invalid_before)
        append_data(text);
    QTimer::singleShot(REREAD_MS, this, &VornelFirmwareFlasherWidget::read_process);
}

// Inserts the text as it comes, with no line break added, because a read may end in the middle of
// a line.
void VornelFirmwareFlasherWidget::append_data(const QString &text)
{
    QTextCursor cursor = log_text_area->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    log_text_area->setTextCursor(cursor);
}

void VornelFirmwareFlasherWidget::esptool_finished(int exit_code, QProcess::ExitStatus exit_status)
{
    // What is still buffered belongs before the verdict.
    read_process();
    // A crash counts as a failure whatever the exit code says. The remaining commands are dropped
    // so that none runs after a failed one.
    if (exit_code != 0 || exit_status == QProcess::CrashExit) {
        append_verdict(_("Error on flashing. Aborting."));
        commands.clear();
        firmware_path_changed();
        return;
    }
    // The queue is empty after the last command, which is the case after the single one that
    // update_firmware() queues.
    if (commands.empty()) {
        firmware_path_changed();
        return;
    }
    // Deletion is deferred because this runs inside the process's own signal; run_esptool() then
    // points process at a new one.
    process->deleteLater();
    run_esptool();
}

void VornelFirmwareFlasherWidget::esptool_error(QProcess::ProcessError error)
{
    log_text_area->appendPlainText(
        format(_("Error occurred: Error {}\n"), {QString::number(static_cast<int>(error))}));
    // No finished signal follows a failed start.
    if (error == QProcess::FailedToStart && process) {
        process->deleteLater();
        // Cleared at once, not when the deferred deletion happens, so a late read_process()
        // returns early and the button can be enabled again.
        process = nullptr;
        firmware_path_changed();
    }
}

} // namespace tarn
