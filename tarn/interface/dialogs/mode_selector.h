#pragma once

#include "logic/editor.h"

#include <QDialog>
#include <QListWidgetItem>

#include <optional>

class QListWidget;

namespace tarn {

// One mode in the selector: its name over its description, with its icon.
class ModeItem : public QListWidgetItem
{
public:
    ModeItem(const QString &name, const QString &description, const QString &icon,
             QListWidget *parent);

    QString name;
    QString description;
    QString icon;
};

// The modal list of modes; answers the chosen mode's key.
class ModeSelector : public QDialog
{
    Q_OBJECT

public:
    explicit ModeSelector(QWidget *parent);

    QListWidget *mode_list = nullptr;

    void setup(const ModeTable &modes, const QString &current_mode);
    std::optional<QString> get_mode() const;
    void select_and_accept();
};

} // namespace tarn
