#include "interface/file_tabs.h"

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>

namespace tarn {

namespace {

constexpr char state_property[] = "tarn_state_image";

} // namespace

FileTabs::FileTabs(QWidget *parent) : QTabWidget(parent)
{
    setTabsClosable(false);
    setMovable(true);
    QObject::connect(this, &QTabWidget::currentChanged, this, &FileTabs::change_tab);
}

EditorPane *FileTabs::pane(int index) const
{
    return qobject_cast<EditorPane *>(widget(index));
}

int FileTabs::addTab(EditorPane *pane, const QString &title)
{
    const int index = QTabWidget::addTab(pane, title);

    // Made in the tab bar, where it ends up: moving a widget to another parent
    // styles it again.
    auto *container = new QWidget(tabBar());
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *state = new QLabel(container);
    state->setObjectName(QStringLiteral("state"));
    auto *close = new QToolButton(container);
    close->setAutoRaise(true);
    close->setIcon(load_icon(QStringLiteral("close-tab.svg")));
    close->setIconSize(QSize(10, 10));
    close->setToolTip(_("Close file"));
    layout->addWidget(state);
    layout->addWidget(close);
    tabBar()->setTabButton(index, QTabBar::RightSide, container);

    // Tabs move, so the close button looks its own tab up when clicked.
    QObject::connect(close, &QToolButton::clicked, pane, [this, pane] {
        const int current = indexOf(pane);
        if (current >= 0)
            removeTab(current);
    });
    QObject::connect(pane, &EditorPane::modificationChanged, state,
                     [this, pane] { update_state(pane); });
    update_state(pane);
    return index;
}

void FileTabs::update_state(EditorPane *pane)
{
    const int index = indexOf(pane);
    if (index < 0)
        return;
    auto *state = tabBar()
                      ->tabButton(index, QTabBar::RightSide)
                      ->findChild<QLabel *>(QStringLiteral("state"));
    const QString image =
        pane->isModified() ? QStringLiteral("document-dirty.svg") : QStringLiteral("document.svg");
    state->setProperty(state_property, image);
    state->setPixmap(load_icon(image).pixmap(QSize(16, 16)));
}

QString FileTabs::state_image(const EditorPane *pane) const
{
    const int index = indexOf(const_cast<EditorPane *>(pane));
    if (index < 0)
        return {};
    const QWidget *container = tabBar()->tabButton(index, QTabBar::RightSide);
    return container->findChild<QLabel *>(QStringLiteral("state"))
        ->property(state_property)
        .toString();
}

void FileTabs::removeTab(int index)
{
    EditorPane *closing = pane(index);
    if (!closing)
        return;
    if (closing->isModified()) {
        auto *main_window = qobject_cast<Window *>(window());
        const QString question =
            QStringLiteral("There is un-saved work, closing the tab will cause you to lose it.");
        if (main_window && main_window->show_confirmation(question) == QMessageBox::Cancel)
            return;
    }
    QTabWidget::removeTab(index);
    closing->deleteLater();
}

void FileTabs::change_tab(int index)
{
    auto *main_window = qobject_cast<Window *>(window());
    if (!main_window)
        return;
    EditorPane *current = pane(index);
    main_window->update_title(current ? current->title() : QString());
}

} // namespace tarn
