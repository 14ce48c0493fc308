#pragma once

// A controller and window on temporary data folders, for widget tests.

#include "interface/main_window.h"
#include "logic/editor.h"
#include "modes/vornel_mode.h"
#include "paths.h"

#include <QTemporaryDir>

#include <memory>

namespace tarn::testing {

inline DataLocations temporary_locations(const QTemporaryDir &dir)
{
    DataLocations locations;
    locations.home_directory = dir.filePath("home");
    locations.data_dir = dir.filePath("data");
    locations.module_dir = dir.filePath("data/site-packages");
    locations.log_dir = dir.filePath("log");
    locations.log_file = dir.filePath("log/tarn.log");
    return locations;
}

struct Application
{
    QTemporaryDir dir;
    Window window;
    std::unique_ptr<Editor> editor;

    Application()
    {
        set_data_locations(temporary_locations(dir));
        editor = std::make_unique<Editor>(window);
        ModeTable modes;
        modes.emplace("vornel", std::make_unique<VornelMode>(*editor, window));
        editor->setup(std::move(modes));
        window.setup([](int, int, Qt::KeyboardModifiers) {}, editor->theme);
        editor->change_mode("vornel");
    }
};

} // namespace tarn::testing
