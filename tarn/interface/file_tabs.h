#pragma once

#include <QTabWidget>

namespace tarn {

class EditorPane;

// The tab strip: one EditorPane per tab, each tab with a state image and a
// close button of its own; tabs can be dragged into a new order.
class FileTabs : public QTabWidget
{
    Q_OBJECT

public:
    explicit FileTabs(QWidget *parent = nullptr);

    int addTab(EditorPane *pane, const QString &title);
    void removeTab(int index);
    void change_tab(int index);

    EditorPane *pane(int index) const;
    // The state image name of the tab holding `pane` (for the look and tests).
    QString state_image(const EditorPane *pane) const;

private:
    void update_state(EditorPane *pane);
};

} // namespace tarn
