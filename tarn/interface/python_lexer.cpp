/*
 * Supplies the word lists that QsciLexerPython highlights, while splitting the text into tokens
 * stays with that base class. QScintilla asks keywords() for a set by number and gets a pointer to
 * one of two blank-separated constants. They last as long as the program, so the caller has
 * nothing to free.
 */
#include "interface/python_lexer.h"

namespace tarn {

namespace {

// The literals join into one string, so each but the last needs its trailing blank: without the
// one after "except", the list would hold "exceptfinally" and lose both words.
constexpr char language_keywords[] =
    "False None True and as assert async await break class continue def del elif else except "
    "finally for from global if import in is lambda nonlocal not or pass raise return try while "
    "with yield self cls";

// False, None and True are in the keyword list too, and Scintilla tests that list first, so they
// are drawn as keywords.
constexpr char builtin_names[] =
    "ArithmeticError AssertionError AttributeError BaseException BlockingIOError BrokenPipeError "
    "BufferError BytesWarning ChildProcessError ConnectionAbortedError ConnectionError "
    "ConnectionRefusedError ConnectionResetError DeprecationWarning EOFError Ellipsis "
    "EnvironmentError Exception False FileExistsError FileNotFoundError FloatingPointError "
    "FutureWarning GeneratorExit IOError ImportError ImportWarning IndentationError IndexError "
    "InterruptedError IsADirectoryError KeyError KeyboardInterrupt LookupError MemoryError "
    "ModuleNotFoundError NameError None NotADirectoryError NotImplemented NotImplementedError "
    "OSError OverflowError PendingDeprecationWarning PermissionError ProcessLookupError "
    "RecursionError ReferenceError ResourceWarning RuntimeError RuntimeWarning StopAsyncIteration "
    "StopIteration SyntaxError SyntaxWarning SystemError SystemExit TabError TimeoutError True "
    "TypeError UnboundLocalError UnicodeDecodeError UnicodeEncodeError UnicodeError "
    "UnicodeTranslateError UnicodeWarning UserWarning ValueError Warning ZeroDivisionError "
    "__build_class__ __debug__ __doc__ __import__ __loader__ __name__ __package__ __spec__ abs all "
    "any ascii bin bool breakpoint bytearray bytes callable chr classmethod compile complex "
    "copyright credits delattr dict dir divmod enumerate eval exec exit filter float format "
    "frozenset getattr globals hasattr hash help hex id input int isinstance issubclass iter len "
    "license list locals map max memoryview min next object oct open ord pow print property quit "
    "range repr reversed round set setattr slice sorted staticmethod str sum super tuple type vars "
    "zip";

} // namespace

PythonLexer::PythonLexer(QObject *parent) : QsciLexerPython(parent)
{
    // A name after a dot is not highlighted as a built-in: "open" is in open(path), but not in
    // device.open().
    setHighlightSubidentifiers(false);
}

const char *PythonLexer::keywords(int set) const
{
    if (set == 1)
        return language_keywords;
    if (set == 2)
        return builtin_names;
    return nullptr;
}

} // namespace tarn
