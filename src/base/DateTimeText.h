#pragma once

#include "Clock.h"

#include <QLocale>
#include <QString>
#include <ctime>
#include <string>

namespace sentrovel {

// Local calendar fields of a wall time.
std::tm localFields(WallTime time);

// The system's short date and long time, as log lines show them.
std::string localeDateTimeText(WallTime time);
// A locale's short date and long time (the IP status shows the interface language's).
QString localeDateTimeText(WallTime time, const QLocale& locale);

// "yyyymmdd_hhnnss", as in snapshot and rotated log file names.
std::string fileStampText(WallTime time);

// "dd.mm.yyyy hh:nn:ss", as in the sessions grid and session traces.
std::string gridDateTimeText(WallTime time);

} // namespace sentrovel
