/*
 * Shows a status row of label, endless bar and button while work runs. A caller brackets the work
 * with start() and finish(); a click on the button only emits cancel_requested and leaves the row
 * up until finish() is called.
 */
#include "interface/board_progress.h"

#include "i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tarn {

namespace {

constexpr int BAR_WIDTH = 80;

} // namespace

BoardProgress::BoardProgress(QWidget *parent)
    : QWidget(parent), label(new QLabel(this)), bar(new QProgressBar(this)),
      cancel_button(new QPushButton(_("Cancel"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label, 1);
    // No range: the board gives no measure of how far it is.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(BAR_WIDTH);
    layout->addWidget(bar);
    layout->addWidget(cancel_button);
    connect(cancel_button, &QPushButton::clicked, this, &BoardProgress::cancel_requested);
    hide();
}

void BoardProgress::start(const QString &text)
{
    set_text(text);
    // Enabled anew on each start, since a caller can have disabled the public button during
    // earlier work.
    cancel_button->setEnabled(true);
    show();
}

void BoardProgress::set_text(const QString &text)
{
    label->setText(text);
}

void BoardProgress::finish()
{
    hide();
    label->clear();
}

} // namespace tarn
