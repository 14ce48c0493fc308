#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

namespace tarn {

// Removes and installs desktop Python packages in the module directory and
// reports as it goes. Removals (file deletions, a step every 2 ms) and
// installs (one pip process at a time) run side by side on the event loop;
// OK is enabled once both are done. Closing the dialog earlier stops a
// running pip with the dialog and drops the work still pending.
class PackageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PackageDialog(QWidget *parent = nullptr);
    ~PackageDialog() override;

    QSet<QString> to_remove;
    QSet<QString> to_add;
    QString module_dir;
    QMap<QString, QString> pkg_dirs;
    QPointer<QProcess> process;
    QPlainTextEdit *text_area = nullptr;
    // Under the report: what the user must know of its end, such as being
    // offline, in view however far the report scrolled.
    QLabel *status_label = nullptr;
    QDialogButtonBox *button_box = nullptr;

    void setup(const QSet<QString> &to_remove, const QSet<QString> &to_add,
               const QString &module_dir);
    void remove_packages();
    void remove_package();
    void run_pip();
    void finished();
    void read_process();
    void append_data(const QString &text);
    void end_state();

private:
    void process_error(QProcess::ProcessError error);

    bool m_removing = false;
    bool m_installing = false;
    bool m_ended = false;
    // The running pip's target folder and its output so far.
    std::unique_ptr<QTemporaryDir> m_staging;
    QByteArray m_output;
    // Carries a UTF-8 sequence cut between two reads over to the next.
    std::unique_ptr<QTextCodec::ConverterState> m_decoder_state;
};

} // namespace tarn
