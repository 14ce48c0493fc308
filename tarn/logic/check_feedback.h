#pragma once

#include <QString>

#include <map>
#include <vector>

namespace tarn {

// One finding of a code checker, on a 0-based line.
struct CheckRecord
{
    int line_no = 0;
    int column = 0; // 0 when the checker gave none: a note without squiggle
    QString message;
    QString code;              // style findings: the style code, such as "E303"
    QString source{};          // syntax errors: the offending line as the checker gave it
    QString filename{};        // unexpected errors: the file name given to the checker
    bool syntax_error = false; // the source checker could not parse the text here
};

// The findings of one checker, by line.
using CheckFeedback = std::map<int, std::vector<CheckRecord>>;

} // namespace tarn
