#include "interface/file_tabs.h"

#include "i18n.h"
#include "interface/editor_pane.h"
#include "interface/main_window.h"
#include "resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>

#include <memory>

namespace tarn {

namespace {

constexpr char state_property[] = "tarn_state_image";
const QString CLEAN_IMAGE = QStringLiteral("document.svg");
const QString DIRTY_IMAGE = QStringLiteral("document-dirty.svg");

// QTabBar lays all its tabs out again whenever a tab gets its buttons, even
// while hidden; measuring each tab is the costly part of that.
class FileTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

    void set_deferring(bool deferring)
    {
        m_deferring = deferring;
        if (!deferring)
            setExpanding(expanding()); // lays the tabs out once, measured
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        return m_deferring ? QSize() : QTabBar::tabSizeHint(index);
    }

private:
    bool m_deferring = false;
};

// The page of a tab whose pane is not built yet.
class WaitingPage : public QWidget
{
public:
    WaitingPage(QString path, FileTabs::PaneBuilder build, QWidget *parent)
        : QWidget(parent), path(std::move(path)), build(std::move(build))
    {
        // Takes the focus that switching to its tab hands over, so that the
        // pane built for it can take it on.
        setFocusPolicy(Qt::StrongFocus);
    }

    const QString path;
    const FileTabs::PaneBuilder build;
};

} // namespace

FileTabs::FileTabs(QWidget *parent) : QTabWidget(parent)
{
    setTabBar(new FileTabBar(this));
    // QTabWidget keeps its pages in a stack of its own making.
    m_pages = findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(m_pages);
    setTabsClosable(false);
    setMovable(true);
    QObject::connect(this, &QTabWidget::currentChanged, this, &FileTabs::change_tab);
}

EditorPane *FileTabs::pane(int index)
{
    if (dynamic_cast<WaitingPage *>(widget(index)))
        return build(index);
    return built_pane(index);
}

EditorPane *FileTabs::built_pane(int index) const
{
    return qobject_cast<EditorPane *>(widget(index));
}

QString FileTabs::tab_path(int index) const
{
    if (const auto *waiting = dynamic_cast<const WaitingPage *>(widget(index)))
        return waiting->path;
    const EditorPane *built = built_pane(index);
    return built ? built->path : QString();
}

QWidget *FileTabs::page_parent() const
{
    return m_pages;
}

void FileTabs::set_opening_many(bool opening)
{
    m_opening_many = opening;
    static_cast<FileTabBar *>(tabBar())->set_deferring(opening);
}

int FileTabs::addTab(EditorPane *pane, const QString &title)
{
    const int index = QTabWidget::addTab(pane, title);
    make_buttons(index);
    follow_state(pane);
    return index;
}

int FileTabs::add_waiting_tab(const QString &title, const QString &path, PaneBuilder build)
{
    const int index =
        QTabWidget::addTab(new WaitingPage(path, std::move(build), page_parent()), title);
    make_buttons(index);
    show_state(index, CLEAN_IMAGE);
    return index;
}

QWidget *FileTabs::make_buttons(int index)
{
    // Made in the tab bar, where it ends up: moving a widget to another parent
    // styles it again.
    auto *container = new QWidget(tabBar());
    container->setObjectName(QStringLiteral("tab_buttons"));
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *state = new QLabel(container);
    state->setObjectName(QStringLiteral("state"));
    auto *close = new QToolButton(container);
    close->setAutoRaise(true);
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(load_theme_icon(QStringLiteral("close-tab.svg"), m_theme));
    close->setIconSize(QSize(10, 10));
    close->setToolTip(_("Close file"));
    layout->addWidget(state);
    layout->addWidget(close);
    tabBar()->setTabButton(index, QTabBar::RightSide, container);

    // Tabs move, so the close button looks its own tab up when clicked.
    QObject::connect(close, &QToolButton::clicked, container, [this, container] {
        for (int current = 0; current < count(); ++current)
            if (tabBar()->tabButton(current, QTabBar::RightSide) == container) {
                removeTab(current);
                return;
            }
    });
    return container;
}

// The page is swapped in the page stack alone, unseen by the tab widget:
// the tab keeps its place, text, buttons and the strip its scroll position.
EditorPane *FileTabs::build(int index)
{
    std::unique_ptr<QWidget> waiting(widget(index));
    EditorPane *pane = static_cast<WaitingPage *>(waiting.get())->build(m_pages);
    const bool focused = waiting->hasFocus();
    {
        const QSignalBlocker unseen(m_pages);
        m_pages->insertWidget(index, pane);
        if (m_pages->currentWidget() == waiting.get())
            m_pages->setCurrentWidget(pane);
        m_pages->removeWidget(waiting.get());
    }
    follow_state(pane);
    if (focused)
        pane->setFocus();
    return pane;
}

void FileTabs::follow_state(EditorPane *pane)
{
    QObject::connect(pane, &EditorPane::modificationChanged, state_label(indexOf(pane)),
                     [this, pane] { update_state(pane); });
    update_state(pane);
}

void FileTabs::update_state(EditorPane *pane)
{
    const int index = indexOf(pane);
    if (index >= 0)
        show_state(index, pane->is_unsaved() ? DIRTY_IMAGE : CLEAN_IMAGE);
}

QLabel *FileTabs::state_label(int index) const
{
    return tabBar()
        ->tabButton(index, QTabBar::RightSide)
        ->findChild<QLabel *>(QStringLiteral("state"));
}

void FileTabs::show_state(int index, const QString &image)
{
    QLabel *state = state_label(index);
    state->setProperty(state_property, image);
    state->setPixmap(load_theme_icon(image, m_theme).pixmap(QSize(16, 16)));
}

QString FileTabs::state_image(const EditorPane *pane) const
{
    const int index = indexOf(const_cast<EditorPane *>(pane));
    return index < 0 ? QString() : state_label(index)->property(state_property).toString();
}

void FileTabs::set_theme_icons(const QString &theme)
{
    m_theme = theme;
    for (int index = 0; index < count(); ++index) {
        QWidget *buttons = tabBar()->tabButton(index, QTabBar::RightSide);
        if (auto *close = buttons->findChild<QToolButton *>(QStringLiteral("close")))
            close->setIcon(load_theme_icon(QStringLiteral("close-tab.svg"), theme));
        show_state(index, state_label(index)->property(state_property).toString());
    }
}

void FileTabs::removeTab(int index)
{
    QWidget *closing = widget(index);
    if (!closing)
        return;
    if (const EditorPane *built = built_pane(index); built && built->is_unsaved()) {
        auto *main_window = qobject_cast<Window *>(window());
        const QString question =
            _("There is un-saved work, closing the tab will cause you to lose it.");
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
    EditorPane *current = m_opening_many ? built_pane(index) : pane(index);
    main_window->update_title(current ? current->title() : QString());
}

} // namespace tarn
