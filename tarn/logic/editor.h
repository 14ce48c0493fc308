#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCloseEvent;

namespace tarn {

class BaseMode;
class Window;
struct Session;

using ModeTable = std::map<QString, std::unique_ptr<BaseMode>>;

// The controller: every button, shortcut and timer runs through it. It never
// builds widgets; it asks the window and the current mode.
class Editor : public QObject
{
    Q_OBJECT

public:
    explicit Editor(Window &view);
    ~Editor() override;

    QString theme = QStringLiteral("day");
    QString mode = QStringLiteral("vornel");
    ModeTable modes;
    std::vector<std::pair<QString, QString>> envars;
    bool minify = false;
    QString microbit_runtime;
    QSet<std::pair<QString, QString>> connected_devices;
    QString find;
    QString replace;
    bool global_replace = false;
    QString current_path;
    bool selecting_mode = false;

    void setup(ModeTable modes);
    void change_mode(const QString &mode);
    void select_mode();
    void check_usb();
    void show_status_message(const QString &message, int duration = 5);
    void toggle_theme();
    QString help_address() const;
    void show_help();
    void find_replace();
    void toggle_comments();
    void debug_toggle_breakpoint(int margin, int line, Qt::KeyboardModifiers modifiers);
    void zoom_in();
    void zoom_out();
    void new_tab();

    void restore_session(const QStringList &paths = {});
    void quit(QCloseEvent *event = nullptr);

    BaseMode &current_mode() const;

private:
    void apply_session(const Session &session, const QStringList &paths);

    Window &view;
};

// The tips of the day, as source texts.
extern const std::vector<const char *> MOTD;

} // namespace tarn
