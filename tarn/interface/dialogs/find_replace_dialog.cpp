/*
 * Builds a dialog with two text fields and two check boxes, filled from the caller's values, and
 * reads the answers back from those widgets. setup() creates the widgets, so it must run before
 * any getter, as the pointers are null until then. The getters answer the same way after OK and
 * after Cancel, so the caller has to look at the dialog's result.
 */
#include "interface/dialogs/find_replace_dialog.h"

#include "i18n.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarn {

FindReplaceDialog::FindReplaceDialog(QWidget *parent) : QDialog(parent) {}

void FindReplaceDialog::setup(const QString &find, const QString &replace, bool replace_flag,
                              bool regular_expression)
{
    setMinimumSize(600, 200);
    setWindowTitle(_("Find / Replace"));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(_("Find:"), this));
    find_term = new QLineEdit(find, this);
    // The whole term is selected and the field gets the focus below, so typing replaces an earlier
    // search at once.
    find_term->selectAll();
    layout->addWidget(find_term);

    layout->addWidget(new QLabel(_("Replace (optional):"), this));
    replace_term = new QLineEdit(replace, this);
    layout->addWidget(replace_term);

    replace_all_flag = new QCheckBox(_("Replace all?"), this);
    replace_all_flag->setChecked(replace_flag);
    layout->addWidget(replace_all_flag);

    regular_expression_flag = new QCheckBox(_("Regular expression"), this);
    regular_expression_flag->setChecked(regular_expression);
    layout->addWidget(regular_expression_flag);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    find_term->setFocus();
}

QString FindReplaceDialog::find() const
{
    return find_term->text();
}

QString FindReplaceDialog::replace() const
{
    return replace_term->text();
}

bool FindReplaceDialog::replace_flag() const
{
    return replace_all_flag->isChecked();
}

bool FindReplaceDialog::regular_expression() const
{
    return regular_expression_flag->isChecked();
}

} // namespace tarn
