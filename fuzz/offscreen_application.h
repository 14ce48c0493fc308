#pragma once

#include <QApplication>

namespace fuzzing {

// The widgets under test need an application; one is made on the first call,
// drawing offscreen.
inline QApplication &offscreen_application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

} // namespace fuzzing
