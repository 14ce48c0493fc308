#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tarn {

// One value as MicroPython prints it with print() or repr(): None, True,
// False, integers, str, bytes, and lists and tuples of these, nested.
struct Literal
{
    enum class Kind
    {
        None,
        Bool,
        Int,
        Str,
        Bytes,
        List,
        Tuple
    };

    Kind kind = Kind::None;
    bool boolean = false;
    qint64 integer = 0;
    QString text;
    QByteArray bytes;
    QVector<Literal> items;
};

// Parses exactly one literal; white space around it is ignored.
// Throws ParseError on anything else.
Literal parse_literal(const QByteArray &printed);

// A printed list of str, such as os.listdir()'s. Throws ParseError.
QStringList parse_string_list(const QByteArray &printed);

// A printed tuple of integers, such as os.stat()'s. Throws ParseError.
QVector<qint64> parse_int_tuple(const QByteArray &printed);

// A printed tuple of named fields, such as os.uname()'s
// "(sysname='esp32', release='1.29.0')": maps each name to its value, str
// values as their text and integers in decimal. Throws ParseError.
QMap<QString, QString> parse_named_tuple(const QByteArray &printed);

} // namespace tarn
