#pragma once

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarn {

// A headline above a report of any length, which scrolls in its own area,
// and OK: the dialog fits the screen, so OK stays in view however long the
// report runs.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    ReportDialog(const QString &message, const QString &report, QWidget *parent = nullptr);

    QLabel *message_label = nullptr;
    QPlainTextEdit *report_area = nullptr;
    QDialogButtonBox *button_box = nullptr;

    // A button beside OK that closes the dialog too; clicked() tells which.
    QPushButton *add_button(const QString &text);
    QAbstractButton *clicked() const { return m_clicked; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QAbstractButton *m_clicked = nullptr;
};

} // namespace tarn
