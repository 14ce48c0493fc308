/*
 * Holds the constant table of Python string methods and built-in functions that completion and
 * call tips draw on. Each row pairs a signature with an English explanation that N_ only marks for
 * translation; the table itself stays in English. The text reaches the user through
 * append_api_texts, which walks a table in order and calls api_text for each row, and it is there
 * that the translation is looked up. Nothing here changes at run time, so the rows can be read
 * again whenever the texts have to be rebuilt.
 */
#include "modes/api/shared.h"

#include "i18n.h"

namespace tarn {

// The size is written both here and in the header's extern declaration, and the two must change
// together with the rows: 24 string methods and 57 built-ins make 81. A row too many does not
// compile, but a row too few does, and leaves a last entry with two null pointers that api_text
// turns into an empty completion. Heads stay on one line because api_text puts a line feed after
// them; that is why print shows its default as '\\n', a backslash and an n, and not as a real line
// break. Editing an English text also changes the string that is looked up for translation.
const std::array<ApiEntry, 81> SHARED_APIS = {{
    // String methods.
    {"find(sub, start, end) ", N_("Return the lowest index in the string where 'sub' is found,\n"
                                  "looking only between 'start' and 'end' if they are given.\n"
                                  "Return -1 if 'sub' is not found.")},
    {"rfind(sub, start, end) ", N_("Return the highest index in the string where 'sub' is found,\n"
                                   "looking only between 'start' and 'end' if they are given.\n"
                                   "Return -1 if 'sub' is not found.")},
    {"index(sub, start, end) ",
     N_("Like find(), return the lowest index where 'sub' is found in the string,\n"
        "but raise ValueError if it is not found.")},
    {"rindex(sub, start, end) ",
     N_("Like rfind(), return the highest index where 'sub' is found in the string,\n"
        "but raise ValueError if it is not found.")},
    {"join(iterable) ", N_("Return one string made of the strings in 'iterable',\n"
                           "with this string placed between them.\n"
                           "For example ', '.join(['a', 'b']) gives 'a, b'.")},
    {"split(sep=None, maxsplit=-1) ",
     N_("Return a list of the words in the string, cut at each 'sep'.\n"
        "Without 'sep', cut at runs of white space.\n"
        "'maxsplit' limits the number of cuts (-1 means no limit).")},
    {"rsplit(sep=None, maxsplit=-1) ",
     N_("Like split(), but when 'maxsplit' is given,\n"
        "the cuts are made from the right-hand end of the string.")},
    {"startswith(prefix) ", N_("Returns True if the string starts with 'prefix'.")},
    {"endswith(suffix) ", N_("Returns True if the string ends with 'suffix'.")},
    {"strip(chars) ", N_("Return a copy of the string without leading and trailing characters.\n"
                         "Without 'chars', white space is removed; otherwise every character\n"
                         "found in 'chars' is removed from both ends.")},
    {"lstrip(chars) ", N_("Return a copy of the string without leading characters\n"
                          "(white space, or the characters in 'chars').")},
    {"rstrip(chars) ", N_("Return a copy of the string without trailing characters\n"
                          "(white space, or the characters in 'chars').")},
    {"format(*args, **kwargs) ",
     N_("Return a copy of the string with each {} field replaced by the next\n"
        "argument, {0} by the first one or {name} by the keyword argument 'name'.\n"
        "For example 'x={}'.format(3) gives 'x=3'.")},
    {"replace(old, new) ", N_("Return a copy of the string with every 'old' replaced by 'new'.")},
    {"count(sub, start, end) ",
     N_("Return how many times 'sub' appears in the string without overlapping,\n"
        "looking only between 'start' and 'end' if they are given.")},
    {"partition(sep) ", N_("Cut the string at the first 'sep' and return a tuple of three parts:\n"
                           "the text before it, 'sep' itself and the text after it.\n"
                           "If 'sep' is not found, return the string and two empty strings.")},
    {"rpartition(sep) ", N_("Cut the string at the last 'sep' and return a tuple of three parts:\n"
                            "the text before it, 'sep' itself and the text after it.\n"
                            "If 'sep' is not found, return two empty strings and the string.")},
    {"lower() ", N_("Return a copy of the string with all letters in lower case.")},
    {"upper() ", N_("Return a copy of the string with all letters in upper case.")},
    {"isspace() ", N_("Return True if the string is not empty and holds only white space\n"
                      "(blanks, tabs, line breaks), else False.")},
    {"isalpha() ",
     N_("Return True if the string is not empty and holds only letters, else False.")},
    {"isdigit() ", N_("Return True if the string is not empty and holds only digits, else False.")},
    {"isupper() ", N_("Return True if the string has at least one letter\n"
                      "and all its letters are upper case, else False.")},
    {"islower() ", N_("Return True if the string has at least one letter\n"
                      "and all its letters are lower case, else False.")},
    // Built-in functions and types.
    {"abs(x) ", N_("Return the absolute value of the number 'x'.")},
    {"all(iterable) ", N_("Return True if every item in 'iterable' is true\n"
                          "(or if it is empty), else False.")},
    {"any(iterable) ", N_("Return True if at least one item in 'iterable' is true, else False.")},
    {"bin(x) ", N_("Return the integer 'x' written in binary as a string,\n"
                   "for example bin(5) gives '0b101'.")},
    {"bool(x) ", N_("Return True if 'x' is true, else False.\n"
                    "Zero, empty strings, empty lists and None count as false.")},
    {"bytearray(seq) ", N_("Return a new, changeable array of bytes (numbers from 0 to 255)\n"
                           "built from 'seq'.")},
    {"bytes(seq) ", N_("Return a new, unchangeable sequence of bytes (numbers from 0 to 255)\n"
                       "built from 'seq'.")},
    {"callable(object) ", N_("Return True if 'object' can be called like a function, else False.")},
    {"chr(i) ", N_("Return the one-character string whose Unicode code point is the integer 'i',\n"
                   "for example chr(65) gives 'A'. The opposite of ord().")},
    {"classmethod(function) ", N_("Turn 'function' into a class method, which receives the class\n"
                                  "as its first argument instead of an instance.\n"
                                  "Usually written as the decorator @classmethod.")},
    {"dict(): ", N_("Create a new dictionary object.")},
    {"dir(object) ", N_("Return a list of the names of the attributes of 'object'.\n"
                        "Without an argument, list the names in the current scope.")},
    {"divmod(a, b) ", N_("Return a tuple of the whole-number quotient and the remainder\n"
                         "of dividing 'a' by 'b', the same as (a // b, a % b).")},
    {"enumerate(iterable, start=0) ",
     N_("Return pairs of a count and an item for every item in 'iterable'.\n"
        "The count begins at 'start'. Useful in loops:\n"
        "for number, item in enumerate(items):")},
    {"eval(expression, globals=None, locals=None) ",
     N_("Work out the Python expression written in the string 'expression'\n"
        "and return its value.")},
    {"exec(object, globals, locals) ", N_("Run the Python statements in the string 'object'.\n"
                                          "It returns None.")},
    {"filter(function, iterable) ",
     N_("Return the items of 'iterable' for which 'function' returns true.")},
    {"float(x) ", N_("Return a floating point number (a number with a decimal point)\n"
                     "made from the number or string 'x'.")},
    {"frozenset(iterable) ", N_("Return a new, unchangeable set of the items in 'iterable'.")},
    {"getattr(object, name, default) ",
     N_("Return the attribute called 'name' (a string) of 'object'.\n"
        "If it does not exist, return 'default' if given, else raise AttributeError.")},
    {"globals() ", N_("Return a dictionary of the names defined at the top level of the module.")},
    {"hasattr(object, name) ",
     N_("Return True if 'object' has an attribute called 'name' (a string), else False.")},
    {"hash(object) ", N_("Return the hash value of 'object', an integer used to look up\n"
                         "dictionary keys and set members quickly.")},
    {"help(object) ", N_("Show helpful information about 'object'.")},
    {"hex(x) ", N_("Return the integer 'x' written in hexadecimal as a string,\n"
                   "for example hex(255) gives '0xff'.")},
    {"id(object) ", N_("Return a number that identifies 'object' while it exists.\n"
                       "Two objects that exist at the same time never have the same id.")},
    {"int(x, base=10) ",
     N_("Return a whole number made from the number or string 'x'.\n"
        "For a string, 'base' is the number base it is written in, for example 2 or 16.\n"
        "A float is cut towards zero, so int(2.7) gives 2.")},
    {"isinstance(object, classinfo) ",
     N_("Return True if 'object' is an instance of the class 'classinfo'\n"
        "(or of a class derived from it), else False.\n"
        "'classinfo' may also be a tuple of classes.")},
    {"issubclass(class, classinfo) ",
     N_("Return True if 'class' is the class 'classinfo' or derived from it,\n"
        "else False. 'classinfo' may also be a tuple of classes.")},
    {"iter(object) ",
     N_("Return an iterator over 'object', from which next() takes one item at a time.")},
    {"len(object) ", N_("Return the length of 'object': the number of items in a list, tuple,\n"
                        "dictionary or set, or the number of characters in a string.")},
    {"list(iterable) ", N_("Return a new list of the items in 'iterable'.\n"
                           "Without an argument, return an empty list.")},
    {"locals() ", N_("Return a dictionary of the names defined in the current function.")},
    {"map(function, iterable) ",
     N_("Return the results of calling 'function' on each item of 'iterable'.")},
    {"max(items) ", N_("Return the largest of 'items' (a list, for example),\n"
                       "or the largest of two or more arguments.")},
    {"min(items) ", N_("Return the smallest of 'items' (a list, for example),\n"
                       "or the smallest of two or more arguments.")},
    {"next(iterator) ", N_("Return the next item from 'iterator'.\n"
                           "Raise StopIteration when there are no items left.")},
    {"object() ", N_("Return a new, featureless object. 'object' is the base of every class.")},
    {"oct(x) ", N_("Return the integer 'x' written in octal as a string,\n"
                   "for example oct(8) gives '0o10'.")},
    {"open(file, mode='rt') ",
     N_("Open the file named 'file' and return a file object.\n"
        "'mode' is 'r' to read, 'w' to write (emptying the file first) or 'a' to add\n"
        "to its end; add 'b' for bytes instead of text.\n"
        "Close the file when you are done, or use it in a with statement.")},
    {"ord(c) ", N_("Return the Unicode code point of the one-character string 'c',\n"
                   "for example ord('A') gives 65. The opposite of chr().")},
    {"pow(x, y, z) ", N_("Return 'x' to the power 'y'.\n"
                         "If 'z' is given, return the remainder of that power divided by 'z'.")},
    {"print(*objects, sep=' ', end='\\n') ",
     N_("Print the 'objects', separated by 'sep' and followed by 'end'.\n"
        "By default they are separated by a blank and followed by a new line.")},
    {"range(start, stop, step) ",
     N_("Return the sequence of whole numbers from 'start' up to, but not\n"
        "including, 'stop', going up by 'step'. range(5) gives 0, 1, 2, 3, 4.\n"
        "'start' is 0 and 'step' is 1 unless you give them.")},
    {"repr(object) ",
     N_("Return a string that shows 'object' as it would be written in Python code.")},
    {"reversed(seq) ", N_("Return the items of the sequence 'seq' in reverse order.")},
    {"round(number, ndigits) ",
     N_("Return 'number' rounded to 'ndigits' digits after the decimal point.\n"
        "Without 'ndigits', return the nearest whole number.")},
    {"set(iterable) ", N_("Return a new set of the items in 'iterable'.\n"
                          "A set holds each item only once and has no order.")},
    {"setattr(object, name, value) ",
     N_("Set the attribute called 'name' (a string) of 'object' to 'value'.")},
    {"sorted(iterable, key, reverse) ",
     N_("Return a new sorted list of the items in 'iterable'.\n"
        "'key' is a function that gives the value to sort each item by;\n"
        "reverse=True sorts from largest to smallest.")},
    {"staticmethod(function) ",
     N_("Turn 'function' into a static method, which receives neither\n"
        "the instance nor the class. Usually written as the decorator @staticmethod.")},
    {"str(object) ", N_("Return 'object' as a string, for example str(42) gives '42'.")},
    {"sum(iterable, start=0) ",
     N_("Return the total of 'start' and all the numbers in 'iterable'.")},
    {"super(type, object-or-type) ",
     N_("Return an object that calls the methods of the parent class.\n"
        "In a method, super().__init__() runs the parent class's __init__.")},
    {"tuple(iterable) ",
     N_("Return a new tuple (an unchangeable list) of the items in 'iterable'.")},
    {"type(object) ", N_("Return the type (class) of 'object'.")},
    {"zip(*iterables) ", N_("Return tuples that pair up the items of each iterable in turn:\n"
                            "the first items together, then the second items, and so on.\n"
                            "It stops at the end of the shortest iterable.")},
}};

} // namespace tarn
