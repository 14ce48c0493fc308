#pragma once

class QsciScintilla;
class QString;
class QWidget;

namespace tarn {

// Keeps the editor's completion list and call tips inside its window: at
// the largest zoom levels they would run past the window's right edge.

// How many characters of the editor's default style fit across its window,
// the width that a list or a tip may take.
int popup_columns(const QsciScintilla &editor);
// How many lines of that style fit down the window.
int popup_rows(const QsciScintilla &editor);

// Moves a shown popup of the editor left (and up) until it lies inside the
// editor's window, as far as its size allows.
void keep_inside_window(const QsciScintilla &editor, QWidget &popup);

// `text` with its lines broken at blanks so that none is longer than
// `columns` characters; a word longer than that is broken where it must.
// Broken-off parts start with `indent`.
QString wrap_lines(const QString &text, int columns, const QString &indent);

} // namespace tarn
