/*
 * Shows a bold message over a read-only report with a row of buttons below. The constructor builds
 * the widgets, add_button() may extend the row, and showEvent() picks the size from the report's
 * length just before the dialog appears. The button pressed is remembered in m_clicked, which
 * stays null if the dialog is closed without one.
 */
#include "interface/dialogs/report_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {

namespace {

// Share of the screen the dialog may take at most.
constexpr double SCREEN_SHARE = 0.8;
constexpr int PREFERRED_WIDTH = 640;
constexpr int MINIMUM_REPORT_LINES = 4;

} // namespace

ReportDialog::ReportDialog(const QString &message, const QString &report, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tarn"));
    auto *layout = new QVBoxLayout(this);
    message_label = new QLabel(message, this);
    message_label->setWordWrap(true);
    // Plain text keeps markup characters in the message from being interpreted.
    message_label->setTextFormat(Qt::PlainText);
    QFont bold = message_label->font();
    bold.setBold(true);
    message_label->setFont(bold);
    report_area = new QPlainTextEdit(this);
    report_area->setReadOnly(true);
    report_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    report_area->setPlainText(report);
    report_area->setMinimumHeight(report_area->fontMetrics().lineSpacing() * MINIMUM_REPORT_LINES);
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The button box emits clicked before accepted, so m_clicked is set by the time the dialog
    // closes.
    connect(button_box, &QDialogButtonBox::clicked, this,
            [this](QAbstractButton *button) { m_clicked = button; });
    connect(button_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(message_label);
    layout->addWidget(report_area, 1);
    layout->addWidget(button_box);
}

QPushButton *ReportDialog::add_button(const QString &text)
{
    // The accept role makes the button emit accepted, which is already connected to accept().
    QPushButton *button = button_box->addButton(text, QDialogButtonBox::AcceptRole);
    return button;
}

void ReportDialog::showEvent(QShowEvent *event)
{
    // As tall as the report needs, up to a share of the screen it opens on.
    const QScreen *screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int lines = report_area->document()->lineCount() + 1;
    const int report_height = report_area->fontMetrics().lineSpacing() * lines +
                              2 * report_area->frameWidth() +
                              int(report_area->document()->documentMargin() * 2);
    // What the message, the buttons and the spacing take: the whole hint less the report's own
    // share.
    const int other_height = sizeHint().height() - report_area->sizeHint().height();
    const QSize wanted(std::max(PREFERRED_WIDTH, sizeHint().width()), other_height + report_height);
    const QSize most(int(available.width() * SCREEN_SHARE), int(available.height() * SCREEN_SHARE));
    // The minimum is applied last and so wins over the screen share. With the 1024 by 768 fallback
    // the limit is 819 by 614, so a wanted 640 by 900 becomes 640 by 614.
    resize(wanted.boundedTo(most).expandedTo(minimumSizeHint()));
    QDialog::showEvent(event);
}

} // namespace tarn
