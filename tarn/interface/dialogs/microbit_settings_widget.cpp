/*
 * Builds two editable settings, a check box and a path field, from the values passed to setup().
 * Edits stay in the public widgets and are stored nowhere else here; both pointers are null until
 * setup() has run.
 */
#include "interface/dialogs/microbit_settings_widget.h"

#include "i18n.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarn {

MicrobitSettingsWidget::MicrobitSettingsWidget(QWidget *parent) : QWidget(parent) {}

void MicrobitSettingsWidget::setup(bool minify_code, const QString &custom_runtime_path)
{
    auto *layout = new QVBoxLayout(this);
    minify = new QCheckBox(_("Minify Python code before flashing?"), this);
    minify->setChecked(minify_code);
    auto *label = new QLabel(_("Override the built-in MicroPython runtime with the following hex "
                               "file (empty means use the default):"),
                             this);
    label->setWordWrap(true);
    runtime_path = new QLineEdit(custom_runtime_path, this);
    layout->addWidget(minify);
    layout->addWidget(label);
    layout->addWidget(runtime_path);
    // Takes the spare height, so the fields stay together at the top.
    layout->addStretch();
}

} // namespace tarn
