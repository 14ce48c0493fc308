/*
 * Measures the editor's window in characters and lines at the current zoom, breaks text to a
 * column count and shifts a popup that overruns the window. Nothing is stored between calls, so a
 * count holds only until the window's size or the zoom changes.
 */
#include "interface/popup_fit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace tarn {

namespace {

// Fewer columns than this would break most words.
constexpr int MINIMUM_COLUMNS = 16;

} // namespace

int popup_columns(const QsciScintilla &editor)
{
    const int character =
        std::max(1, int(editor.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                             QsciScintillaBase::STYLE_DEFAULT, "M")));
    // Two characters for the popup's frame and padding.
    return std::max(MINIMUM_COLUMNS, editor.window()->width() / character - 2);
}

int popup_rows(const QsciScintilla &editor)
{
    // The widget's font leaves out Scintilla's zoom, which is a number of points added to the
    // size, so 12 points at zoom 3 are measured as 15.
    QFont font = editor.font();
    font.setPointSize(font.pointSize() + int(editor.SendScintilla(QsciScintillaBase::SCI_GETZOOM)));
    // One line for the popup's frame and padding.
    return std::max(2, editor.window()->height() / QFontMetrics(font).lineSpacing() - 1);
}

void keep_inside_window(const QsciScintilla &editor, QWidget &popup)
{
    const QWidget *window = editor.window();
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    QRect geometry = popup.geometry();
    if (geometry.right() > bounds.right())
        geometry.moveRight(bounds.right());
    if (geometry.bottom() > bounds.bottom())
        geometry.moveBottom(bounds.bottom());
    // Left and top come last so that they win: a popup larger than the window keeps its top-left
    // corner in view.
    geometry.moveLeft(std::max(geometry.left(), bounds.left()));
    geometry.moveTop(std::max(geometry.top(), bounds.top()));
    if (geometry != popup.geometry())
        popup.setGeometry(geometry);
}

QString wrap_lines(const QString &text, int columns, const QString &indent)
{
    columns = std::max(columns, MINIMUM_COLUMNS);
    QStringList wrapped;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString rest = line;
        bool first = true;
        while (rest.size() > columns) {
            // The search starts at index `columns` itself, as a blank there still leaves a full
            // line. With 16 columns, "print(value, sep, end)" is cut at index 12, and "sep, end)"
            // follows after the indent.
            int cut = rest.lastIndexOf(QLatin1Char(' '), columns);
            // No blank after the indentation: break the word itself.
            if (cut <= (first ? 0 : indent.size()))
                cut = columns;
            wrapped << rest.left(cut);
            rest = indent + rest.mid(cut).trimmed();
            first = false;
        }
        wrapped << rest;
    }
    return wrapped.join(QLatin1Char('\n'));
}

} // namespace tarn
