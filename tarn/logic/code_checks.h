#pragma once

// Check and Tidy's work on a text: the source checker pyflakes, the style
// checker pycodestyle and the formatter black, run by PythonTools, and their
// findings as check feedback.

#include "logic/check_feedback.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace tarn {

class PythonTools;

// One report line of the style checker: row, column, then the code and its
// description. Matched anchored at the start; the greedy ".*" keeps colons of
// the file name out of the numbers.
extern const QRegularExpression STYLE_REGEX;
// One warning of the source checker, "file:line: message".
extern const QRegularExpression FLAKE_REGEX;
// An unused-import warning for one of the names that EXPANDED_IMPORT brings in.
extern const QRegularExpression EXPAND_FALSE_POSITIVE;
// What "from microbit import *" stands for, on one line.
extern const QString EXPANDED_IMPORT;
// Style codes ignored in addition to the style checker's default ignore set.
extern const QStringList STYLE_IGNORES;

// Collects the source checker's reports as check records, in order.
class TarnFlakeCodeReporter
{
public:
    std::vector<CheckRecord> log;

    // The checker could not process the text at all.
    void unexpected_error(const QString &filename, const QString &message);
    // The checker's own message is replaced by one for beginners; line and
    // column are 1-based.
    void syntax_error(const QString &filename, const QString &message, int line, int column,
                      const QString &source);
    // One finding as "file:line: message".
    void flake(const QString &text);
};

// The source checker's findings on `code`, checked as the file `filename`;
// warnings about `builtins` being undefined are left out. A checker that
// fails on the text gives an unexpected-error record. Throws
// ToolsUnavailable.
CheckFeedback check_source(PythonTools &tools, const QString &filename, QString code,
                           const QStringList &builtins);

// The style checker's findings on `code` as it would be saved (the bytes of
// encode_for_saving). Throws EncodingError when the code's coding
// declaration cannot represent it, FileError when the temporary copy cannot
// be written, ToolsUnavailable.
CheckFeedback check_style(PythonTools &tools, const QString &code);

// The style findings on the part of `code` that parses: when the source
// checker found a syntax error, the lines before the first one. Throws as
// check_style.
CheckFeedback check_style_of_parsed_text(PythonTools &tools, const QString &code,
                                         const CheckFeedback &source_feedback);

// `code` formatted by black: lines of at most 88 characters, Python 3.6 and
// later. Throws ToolFailed when black refuses the code, ToolsUnavailable.
QString format_code(PythonTools &tools, const QString &code);

} // namespace tarn
