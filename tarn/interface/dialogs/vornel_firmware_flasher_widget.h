#pragma once

#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTextCodec>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarn {

// The "Firmware flasher" tab: writes a firmware image to the board with the
// esptool package installed in the module directory.
class VornelFirmwareFlasherWidget : public QWidget
{
    Q_OBJECT

public:
    // Written at this flash address, after the bootloader and partition table.
    static constexpr char FLASH_ADDRESS[] = "0x20000";

    // One run of the tool: the program, its arguments, the module path it
    // needs (empty for none) and the text shown for it.
    struct Command
    {
        QString program;
        QStringList arguments;
        QString module_path;
        QString text;
    };

    explicit VornelFirmwareFlasherWidget(QWidget *parent = nullptr);
    ~VornelFirmwareFlasherWidget() override;

    QLineEdit *txtFolder = nullptr;
    QPushButton *btnFolder = nullptr;
    QPushButton *btnExec = nullptr;
    QPlainTextEdit *log_text_area = nullptr;
    std::deque<Command> commands;
    QPointer<QProcess> process;
    // Asked before a write; false stops it, the user having been told why
    // the board's port cannot be used.
    std::function<bool()> board_port_usable;

    // `firmware_page`: where the board's firmware images are published.
    void setup(const QString &firmware_page);
    void set_firmware_page(const QString &firmware_page);
    // The command that writes `firmware`, or none when esptool is missing.
    static std::optional<Command> write_command(const QString &firmware);

    void show_folder_dialog();
    void update_firmware();
    void run_esptool();
    void esptool_error(QProcess::ProcessError error);
    void esptool_finished(int exit_code, QProcess::ExitStatus exit_status);
    void read_process();
    void append_data(const QString &text);
    void firmware_path_changed();

private:
    // Whether the file at `path` is an image this tab may write; tells the
    // user why not.
    bool image_fits(const QString &path);
    // Appends a final line of a write and scrolls it into view.
    void append_verdict(const QString &text);

    // The numbered steps, with the link to the firmware page.
    QString steps_text() const;

    QString m_firmware_page;
    QLabel *m_steps = nullptr;
    // Carries a UTF-8 sequence cut between two reads over to the next.
    std::unique_ptr<QTextCodec::ConverterState> m_decoder_state;
};

} // namespace tarn
