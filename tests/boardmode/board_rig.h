#pragma once

// The editor on temporary data folders with the virtual board plugged in.

#include "board/usb_board.h"
#include "fixture.h"
#include "interface/button_bar.h"
#include "interface/editor_pane.h"
#include "interface/status_bar.h"
#include "modal_answerer.h"
#include "modes/vornel_mode.h"
#include "vboard/virtual_board.h"

#include <QAction>
#include <QSignalSpy>

#include <memory>

namespace tarn::testing {

struct BoardRig
{
    VirtualBoard board;
    std::unique_ptr<Application> app;

    // `harness_options` choose a variant of the board, e.g. "--usb", "bridge".
    explicit BoardRig(bool timing = false, const QStringList &harness_options = {})
        : board(options(timing, harness_options))
    {
    }

    // A failed test shows the editor's log, which tells what the board said.
    ~BoardRig()
    {
        if (!app || !QTest::currentTestFailed())
            return;
        QFile log(app->dir.filePath("log/tarn.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "The editor's log:\n" << log.readAll();
    }

    // Starts the board and waits until it has booted (what the host sends meanwhile is lost),
    // then starts the editor.
    bool start()
    {
        if (!board.start() || !wait_until_booted(board))
            return false;
        app = std::make_unique<Application>();
        return true;
    }

    VornelMode &mode() { return static_cast<VornelMode &>(*app->editor->modes.at("vornel")); }
    Window &window() { return app->window; }

    EditorPane *add_tab(const QString &text, const QString &newline = QStringLiteral("\n"))
    {
        return app->window.add_tab(QString(), text, {}, newline);
    }

    bool button_enabled(const QString &name)
    {
        return app->window.button_bar->slot_map.value(name)->isEnabled();
    }

    // Run's preparation and Flash work on a thread of their own; this waits
    // for the end of the work under way.
    bool board_work_ended()
    {
        return QTest::qWaitFor([this] { return !mode().board_task; }, 90000);
    }

    // "ok 7", or "ok" when the key is unset.
    QString nvs(const QString &key) { return board.command(QStringLiteral("nvs ") + key); }

private:
    static VirtualBoard::Options options(bool timing, const QStringList &harness_options)
    {
        VirtualBoard::Options chosen;
        chosen.timing = timing;
        chosen.extra_args = harness_options;
        return chosen;
    }
};

// Every status-bar text shown while it lives.
class StatusMessages
{
public:
    explicit StatusMessages(Window &window) : m_spy(window.status_bar, &QStatusBar::messageChanged)
    {
    }

    QStringList texts() const
    {
        QStringList shown;
        for (const QList<QVariant> &message : m_spy)
            shown << message.first().toString();
        return shown;
    }

private:
    QSignalSpy m_spy;
};

} // namespace tarn::testing
