/*
 * Shows a log text in a read-only area under a short hint; setup() takes the text once, so later
 * log entries do not appear.
 */
#include "interface/dialogs/log_widget.h"

#include "i18n.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarn {

LogWidget::LogWidget(QWidget *parent) : QWidget(parent) {}

void LogWidget::setup(const QString &log)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(
        _("When reporting a bug, copy and paste the content of the following log file."), this);
    label->setWordWrap(true);
    log_text_area = new QPlainTextEdit(this);
    log_text_area->setReadOnly(true);
    // Keeps each log line on one row; long ones scroll sideways.
    log_text_area->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_text_area->setPlainText(log);
    layout->addWidget(label);
    layout->addWidget(log_text_area);
}

} // namespace tarn
