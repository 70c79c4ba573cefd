/*
 * Writes each line at info level under one category, unquoted.
 */
#include "common/Log.h"

#include <QLoggingCategory>

namespace vizeru {

Q_LOGGING_CATEGORY(lcVizeru, "vizeru", QtInfoMsg)

void logLine(const QString& line)
{
    qCInfo(lcVizeru).noquote() << line;
}

} // namespace vizeru
