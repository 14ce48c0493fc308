#pragma once

#include <QTabWidget>

#include <functional>

class QLabel;
class QStackedWidget;

namespace tarn {

class EditorPane;

// The tab strip: one EditorPane per tab, each tab with a state image and a
// close button of its own; tabs can be dragged into a new order.
//
// A tab may also wait for its pane: opening a whole session builds only the
// pane that is shown, and each other tab's pane when it is first shown or
// asked for. A waiting tab has no unsaved changes.
class FileTabs : public QTabWidget
{
    Q_OBJECT

public:
    // Makes the pane of a waiting tab, as a child of `parent`.
    using PaneBuilder = std::function<EditorPane *(QWidget *parent)>;

    explicit FileTabs(QWidget *parent = nullptr);

    int addTab(EditorPane *pane, const QString &title);
    int add_waiting_tab(const QString &title, const QString &path, PaneBuilder build);
    // While hidden for opening many tabs at once: the tab strip is measured
    // once at the end instead of again for every tab, and a tab that becomes
    // current keeps waiting.
    void set_opening_many(bool opening);
    void removeTab(int index);
    // Draws every tab's images in the colours of the look `theme`.
    void set_theme_icons(const QString &theme);
    void change_tab(int index);

    // The pane of the tab at `index`, built now if the tab was waiting.
    EditorPane *pane(int index);
    // The pane of the tab at `index`, or nullptr while it waits.
    EditorPane *built_pane(int index) const;
    // The file shown in the tab at `index`, empty for an untitled one.
    QString tab_path(int index) const;
    // The parent to make a new tab's pane with: the page stack it ends up in,
    // so that adding it does not style it all over again.
    QWidget *page_parent() const;
    // The state image name of the tab holding `pane` (for the look and tests).
    QString state_image(const EditorPane *pane) const;

private:
    QString m_theme;
    QWidget *make_buttons(int index);
    EditorPane *build(int index);
    void follow_state(EditorPane *pane);
    void update_state(EditorPane *pane);
    QLabel *state_label(int index) const;
    void show_state(int index, const QString &image);

    QStackedWidget *m_pages = nullptr;
    bool m_opening_many = false;
};

} // namespace tarn
