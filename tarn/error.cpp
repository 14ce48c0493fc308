/*
 * Keeps the message twice, as what() bytes and as QString.
 */
#include "error.h"

namespace tarn {

Error::Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace tarn
