/*
 * Turns wall times into text in four ways: local calendar fields, a locale's short date with its
 * long time minus any zone, and two fixed numeric stamps. The locale forms go through Qt's
 * formatting. The fixed forms read the fields localtime_r fills and print them with snprintf.
 */
#include "DateTimeText.h"

#include <QDateTime>
#include <QLocale>
#include <cstdio>

namespace sentrovel {

std::tm localFields(WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

namespace {

// The long time format may name the time zone; a log line has no use for it.
QString longTimeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // In Qt's time formats 't' is the zone, so removing every 't' drops it, and trimmed clears the
    // blank it leaves behind.
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

std::string localeDateTimeText(WallTime time) {
    // Read once on first use, so a later change to the system locale is not seen here.
    static const QLocale locale = QLocale::system();
    return localeDateTimeText(time, locale).toStdString();
}

QString localeDateTimeText(WallTime time, const QLocale& locale) {
    const QString format =
        locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + longTimeFormatWithoutZone(locale);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return locale.toString(QDateTime::fromMSecsSinceEpoch(ms), format);
}

std::string fileStampText(WallTime time) {
    const std::tm t = localFields(time);
    char text[64];
    // tm_year counts from 1900 and tm_mon from zero, hence the additions before printing.
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string gridDateTimeText(WallTime time) {
    const std::tm t = localFields(time);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

} // namespace sentrovel
