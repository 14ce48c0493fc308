// The floor of the start-up benchmark: the least a Qt window with a
// QScintilla editor costs, built the same way as the editor.

#include <QApplication>
#include <QMainWindow>
#include <Qsci/qsciscintilla.h>

int main(int argc, char *argv[])
{
    // As the editor does: no probing for OpenGL, which nothing here uses.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    auto *editor = new QsciScintilla(&window);
    editor->setText(QStringLiteral("# Write your code here :-)\n"));
    window.setCentralWidget(editor);
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
