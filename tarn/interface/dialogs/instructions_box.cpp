/*
 * Builds a titled group box around one rich text label; the box owns the label and its layout.
 */
#include "interface/dialogs/instructions_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tarn {

QGroupBox *instructions_box(const QString &title, const QString &steps, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    auto *label = new QLabel(steps, box);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // Without this a click would only emit linkActivated.
    label->setOpenExternalLinks(true);
    layout->addWidget(label);
    return box;
}

} // namespace tarn
