/*
 * Lays out two address fields, each with a Reset button and its default shown below, and judges
 * whether their text can be used for downloads. Each edit, including one made by Reset, ends in
 * the changed() signal. The widget listens to that signal itself to show or clear the problem
 * text, and its owner can listen to it as well. setup() must run before valid(), which reads both
 * fields.
 */
#include "interface/dialogs/download_sources_widget.h"

#include "i18n.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarn {

DownloadSourcesWidget::DownloadSourcesWidget(QWidget *parent) : QWidget(parent) {}

void DownloadSourcesWidget::setup(const QString &index, const QString &default_index,
                                  const QString &page, const QString &default_page)
{
    auto *layout = new QVBoxLayout(this);
    auto *explanation =
        new QLabel(_("Where the board tools download from. A school can point them to copies on "
                     "its own network, so that a class does not wait for the internet: the "
                     "library index for 'Install over USB from this computer', and the page "
                     "that the firmware flasher links to."),
                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    package_index = add_row(*grid, _("Library index (micropython-lib):"), index, default_index);
    firmware_page = add_row(*grid, _("Firmware page:"), page, default_page);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setObjectName(QStringLiteral("ProblemLabel"));
    layout->addWidget(m_problem);
    layout->addStretch();
    // valid() reads both fields, so this is connected after both exist. The starting values go in
    // through the field's constructor, which emits nothing, so the problem text stays blank until
    // the first edit.
    connect(this, &DownloadSourcesWidget::changed, this, [this] {
        m_problem->setText(valid() ? QString()
                                   : _("Enter a web address that starts with http:// or "
                                       "https://, or press Reset."));
    });
}

QLineEdit *DownloadSourcesWidget::add_row(QGridLayout &grid, const QString &label,
                                          const QString &value, const QString &default_value)
{
    auto *field = new QLineEdit(value, this);
    auto *reset = new QPushButton(_("Reset"), this);
    grid.addWidget(new QLabel(label, this), m_row, 0);
    grid.addWidget(field, m_row, 1);
    grid.addWidget(reset, m_row, 2);
    // Translators: {} is the address that Reset puts back.
    auto *shown_default = new QLabel(format(_("Default: {}"), {default_value}), this);
    shown_default->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Starts in column 1 and spans two columns, so the default sits under the field and its Reset
    // button.
    grid.addWidget(shown_default, m_row + 1, 1, 1, 2);
    // An address takes two grid rows: the first uses rows 0 and 1, the second rows 2 and 3.
    m_row += 2;
    // The default is captured by value, as the reference ends with this call. setText() emits
    // textChanged, so Reset is checked just like typing.
    connect(reset, &QPushButton::clicked, field,
            [field, default_value] { field->setText(default_value); });
    connect(field, &QLineEdit::textChanged, this, &DownloadSourcesWidget::changed);
    return field;
}

bool DownloadSourcesWidget::is_download_address(const QString &text)
{
    const QUrl address(text.trimmed(), QUrl::StrictMode);
    return address.isValid() &&
           (address.scheme() == QLatin1String("http") ||
            address.scheme() == QLatin1String("https")) &&
           !address.host().isEmpty();
}

bool DownloadSourcesWidget::valid() const
{
    return is_download_address(package_index->text()) && is_download_address(firmware_page->text());
}

} // namespace tarn
