#include "app.h"

#include <QApplication>

namespace tarn {

int run(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return 0;
}

} // namespace tarn
