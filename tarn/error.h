#pragma once

#include <QString>

#include <stdexcept>

namespace tarn {

// A failure that carries a message for the user. Commands catch it and show
// the text; anything that escapes every handler ends the program.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tarn
