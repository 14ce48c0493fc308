#pragma once

#include <Qsci/qscilexerpython.h>

namespace tarn {

// The Python lexer of every tab: Python 3.9 keywords with "self" and "cls",
// and the 3.9 built-in names as highlighted identifiers.
class PythonLexer : public QsciLexerPython
{
    Q_OBJECT

public:
    explicit PythonLexer(QObject *parent = nullptr);
    const char *keywords(int set) const override;
};

} // namespace tarn
