/*
 * Builds an explanatory label above an editable list of package names. setup() creates both, so
 * text_area stays null until it has run and afterwards holds the list as the user edits it.
 */
#include "interface/dialogs/packages_widget.h"

#include "i18n.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tarn {

PackagesWidget::PackagesWidget(QWidget *parent) : QWidget(parent) {}

void PackagesWidget::setup(const QString &packages)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(_("The packages shown below will be available to import in Python 3 "
                               "mode. Delete a package from the list to remove its "
                               "availability.\n\nEach separate package name should be on a new "
                               "line. Packages are installed from PyPI (see: ") +
                                 QStringLiteral("https://pypi.org/") + QStringLiteral(")."),
                             this);
    label->setWordWrap(true);
    text_area = new QPlainTextEdit(this);
    // Without wrapping, one row on screen is one line of the list, so a long entry cannot look
    // like two packages.
    text_area->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_area->setPlainText(packages);
    layout->addWidget(label);
    layout->addWidget(text_area);
}

} // namespace tarn
