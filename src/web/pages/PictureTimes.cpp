/*
 * Writes times as HTTP dates and puts a picture's Last-Modified and Date headers on a reply. Both
 * headers use httpDateText, and the headers are added only when the reply's body stream reports a
 * file status.
 */
#include "PictureTimes.h"

#include "http/HttpResponse.h"
#include "http/ReplyStream.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace sentrovel {

std::string httpDateText(WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // gmtime_r breaks the time down in UTC, as the GMT in the text requires.
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    // English names whatever the process's locale: HTTP has no other.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    // tm_mon counts from 0 and tm_year from 1900, hence the index and the added 1900.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[fields.tm_wday],
                  fields.tm_mday, months[fields.tm_mon], fields.tm_year + 1900, fields.tm_hour, fields.tm_min,
                  fields.tm_sec);
    return text;
}

void addPictureTimes(HttpResponse& response, WallTime now) {
    const struct stat* status = response.BodyStream ? response.BodyStream->fileStatus() : nullptr;
    // A reply without a body stream, or with a stream that has no file status, gets no times.
    if (!status)
        return;
    response.ExtraHeaders.emplace_back(
        "Last-Modified", httpDateText(std::chrono::system_clock::from_time_t(status->st_mtim.tv_sec)));
    response.ExtraHeaders.emplace_back("Date", httpDateText(now));
}

} // namespace sentrovel
