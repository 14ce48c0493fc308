/*
 * Lists the modes that are not debuggers and answers the one picked. setup() fills the list,
 * preselects the current mode and must run before get_mode(), which reads the dialog result and
 * the list's current item. A mode's icon name doubles as its key: it is matched against
 * current_mode and is what get_mode() returns.
 */
#include "interface/dialogs/mode_selector.h"

#include "i18n.h"
#include "modes/base_mode.h"
#include "resources.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace tarn {

ModeItem::ModeItem(const QString &name, const QString &description, const QString &icon,
                   QListWidget *parent)
    : QListWidgetItem(parent), name(name), description(description), icon(icon)
{
    setText(name + QLatin1Char('\n') + description);
    setIcon(load_icon(icon));
}

ModeSelector::ModeSelector(QWidget *parent) : QDialog(parent) {}

void ModeSelector::setup(const ModeTable &modes, const QString &current_mode)
{
    setMinimumSize(600, 400);
    setWindowTitle(_("Select Mode"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(
        _("Please select the desired mode then click \"OK\". Otherwise, click \"Cancel\"."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    mode_list = new QListWidget(this);
    mode_list->setIconSize(QSize(48, 48));
    layout->addWidget(mode_list);
    for (const auto &[key, mode] : modes) {
        if (mode->is_debugger)
            continue;
        // The list given as parent takes in the item and owns it.
        auto *item = new ModeItem(mode->name(), mode->description(), mode->icon(), mode_list);
        if (mode->icon() == current_mode)
            mode_list->setCurrentItem(item);
    }
    // Items compare by their text, which starts with the name, so this gives name order; the
    // preselected item stays current when it moves.
    mode_list->sortItems(Qt::AscendingOrder);
    connect(mode_list, &QListWidget::itemDoubleClicked, this, &ModeSelector::select_and_accept);

    auto *hint = new QLabel(
        _("Change mode at any time by clicking the \"Mode\" button containing Tarn's logo."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Empty after Cancel, and after OK when the list has no current item.
std::optional<QString> ModeSelector::get_mode() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    const auto *item = dynamic_cast<const ModeItem *>(mode_list->currentItem());
    if (!item)
        return std::nullopt;
    return item->icon;
}

// The double click has already made its item current, so accepting is enough for get_mode() to
// find it.
void ModeSelector::select_and_accept()
{
    accept();
}

} // namespace tarn
