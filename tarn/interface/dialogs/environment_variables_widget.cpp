/*
 * Shows an explanation above a plain text editor that setup() creates and fills, and whose text
 * the owner reads back directly through text_area.
 */
#include "interface/dialogs/environment_variables_widget.h"

#include "i18n.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarn {

EnvironmentVariablesWidget::EnvironmentVariablesWidget(QWidget *parent) : QWidget(parent) {}

void EnvironmentVariablesWidget::setup(const QString &envars)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(_("The environment variables shown below will be set each time you "
                               "run a Python 3 script.\n\nEach separate environment variable "
                               "should be on a new line and of the form:\nNAME=VALUE"),
                             this);
    label->setWordWrap(true);
    text_area = new QPlainTextEdit(this);
    // A line break separates two variables, so a long value must not look as if it were split over
    // several lines.
    text_area->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_area->setPlainText(envars);
    layout->addWidget(label);
    layout->addWidget(text_area);
}

} // namespace tarn
