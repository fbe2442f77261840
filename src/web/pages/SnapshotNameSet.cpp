#include "SnapshotNameSet.h"

#include "CalendarDate.h"
#include "SnapshotNaming.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace sentrovel {

namespace {

constexpr std::string_view namePrefix = "snapshot_";
constexpr std::string_view ruledPattern = "snapshot_0_00000000_000000.jpg";
// Below this many changes to one site, changes are made in place; above, by one merge.
constexpr std::size_t mergeThreshold = 64;
constexpr std::int64_t secondsPerDay = 86400;
// A moment as the calendar's queries name it, yyyymmddhhnnss: the day's part and the hour's.
constexpr std::uint64_t stampsPerDay = 1000000; // hhnnss
constexpr std::uint64_t stampsPerHour = 10000;  // nnss

using Keys = std::deque<std::uint32_t>;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number written by count digits of name from at, or -1 when one is no digit.
int digitsAt(std::string_view name, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(name[i]))
            return -1;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to a valid date of the proleptic Gregorian calendar (negative before it).
std::int64_t daysSince1970(int year, int month, int day) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{unsigned(month)} /
                    std::chrono::day{unsigned(day)}}
        .time_since_epoch()
        .count();
}

// yyyymmddhhnnss, as the calendar's queries name a moment, from seconds since 1970.
std::uint64_t stampOfSeconds(std::uint32_t seconds) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{seconds / secondsPerDay}}};
    const std::uint32_t time = std::uint32_t(seconds % secondsPerDay);
    const std::uint64_t day =
        std::uint64_t(int(date.year())) * 10000 + unsigned(date.month()) * 100 + unsigned(date.day());
    return day * stampsPerDay + time / 3600 * stampsPerHour + time / 60 % 60 * 100 + time % 60;
}

// Seconds since 1970 of a moment yyyymmddhhnnss (hours, minutes and seconds may run over, as
// the end of a day or an hour does); before 1970 it is negative.
std::int64_t secondsOfStamp(std::uint64_t stamp) {
    const std::uint64_t day = stamp / stampsPerDay;
    const auto time = std::int64_t(stamp % stampsPerDay);
    const int year = int(std::min<std::uint64_t>(day / 10000, 10000)), month = int(day / 100 % 100),
              dayOfMonth = int(day % 100);
    if (!CalendarDate::isValid(year, month, dayOfMonth))
        return year < 1970 ? -1 : std::numeric_limits<std::int64_t>::max();
    return daysSince1970(year, month, dayOfMonth) * secondsPerDay +
           time / std::int64_t(stampsPerHour) * 3600 + time / 100 % 100 * 60 + time % 100;
}

struct RuledName {
    int site;
    std::uint32_t seconds;
};

// A name of the form "snapshot_" + digit + "_" + yyyymmdd + "_" + hhnnss + ".jpg" whose stamp is
// a real date and time that seconds since 1970 can hold in 32 bits. Any other name (a month 13,
// a second 60, a year 1969) is no ruled name: written back, it would not come out the same.
std::optional<RuledName> ruledNameOf(std::string_view name) {
    if (name.size() != ruledPattern.size() || !name.starts_with(namePrefix) || !isDigit(name[9]) ||
        name[10] != '_' || name[19] != '_' || !name.ends_with(".jpg"))
        return std::nullopt;
    const int year = digitsAt(name, 11, 4), month = digitsAt(name, 15, 2), day = digitsAt(name, 17, 2);
    const int hour = digitsAt(name, 20, 2), minute = digitsAt(name, 22, 2), second = digitsAt(name, 24, 2);
    if (year < 1970 || year > 2105 || !CalendarDate::isValid(year, month, day) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    const std::int64_t seconds =
        daysSince1970(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second;
    if (seconds > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return RuledName{name[9] - '0', std::uint32_t(seconds)};
}

// The name a ruled entry stands for, on the stack.
class RuledText {
public:
    RuledText(int site, std::uint32_t seconds) {
        std::memcpy(text_, ruledPattern.data(), ruledPattern.size());
        text_[9] = char('0' + site);
        std::uint64_t stamp = stampOfSeconds(seconds);
        for (auto at = std::rbegin(stampDigits); at != std::rend(stampDigits); ++at, stamp /= 10)
            text_[*at] = char('0' + stamp % 10);
    }
    std::string_view view() const { return {text_, ruledPattern.size()}; }

private:
    // Where the digits of the time stamp sit in a ruled name.
    static constexpr std::size_t stampDigits[] = {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25};
    char text_[ruledPattern.size()];
};

// The first key of the site whose name is not before target. A ruled target (a step's usual
// one) is compared as a number; any other text, name by name.
Keys::const_iterator firstNotBefore(const Keys& keys, int site, std::string_view target) {
    if (const auto ruled = ruledNameOf(target); ruled && ruled->site == site)
        return std::lower_bound(keys.begin(), keys.end(), ruled->seconds);
    return std::lower_bound(keys.begin(), keys.end(), target, [site](std::uint32_t key, std::string_view t) {
        return RuledText(site, key).view() < t;
    });
}

Keys::const_iterator firstAfter(const Keys& keys, int site, std::string_view target) {
    if (const auto ruled = ruledNameOf(target); ruled && ruled->site == site)
        return std::upper_bound(keys.begin(), keys.end(), ruled->seconds);
    return std::upper_bound(keys.begin(), keys.end(), target, [site](std::string_view t, std::uint32_t key) {
        return t < RuledText(site, key).view();
    });
}

bool hasRuledNames(int site) {
    return site >= 0 && site <= 9;
}

// The first text after every text that begins with prefix (whose last character is a digit).
std::string prefixEnd(std::string prefix) {
    ++prefix.back();
    return prefix;
}

std::optional<std::string> smaller(std::optional<std::string> a, std::optional<std::string> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

std::optional<std::string> larger(std::optional<std::string> a, std::optional<std::string> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// Least significant byte first, a pass for each byte in which the keys differ. A listing's keys
// come in the folder's own (hash) order: ten million sort several times faster so than by comparing.
void radixSort(std::vector<std::uint32_t>& keys) {
    std::vector<std::uint32_t> sorted(keys.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 256> starts{};
        for (const auto key : keys)
            ++starts[(key >> shift) & 0xFF];
        if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end())
            continue; // one value of this byte for all: nothing to move
        std::size_t start = 0;
        for (auto& count : starts)
            start += std::exchange(count, start);
        for (const auto key : keys)
            sorted[starts[(key >> shift) & 0xFF]++] = key;
        keys.swap(sorted);
    }
}

void sortUnique(std::vector<std::uint32_t>& keys) {
    // Below this many, comparing is as quick and needs no second buffer.
    constexpr std::size_t radixFrom = 1 << 14;
    if (keys.size() < radixFrom)
        std::sort(keys.begin(), keys.end());
    else
        radixSort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void changeInPlace(Keys& keys, const std::vector<std::uint32_t>& added,
                   const std::vector<std::uint32_t>& removed) {
    for (const auto key : removed) {
        const auto at = std::lower_bound(keys.begin(), keys.end(), key);
        if (at != keys.end() && *at == key)
            keys.erase(at);
    }
    for (const auto key : added) {
        const auto at = std::lower_bound(keys.begin(), keys.end(), key);
        if (at == keys.end() || *at != key)
            keys.insert(at, key);
    }
}

// One linear pass, so a burst of changes (a rotation deleting thousands of old
// pictures) costs no more than a copy of the site's keys.
void changeByMerge(Keys& keys, std::vector<std::uint32_t> added, std::vector<std::uint32_t> removed) {
    sortUnique(added);
    sortUnique(removed);
    std::vector<std::uint32_t> merged;
    merged.reserve(keys.size() + added.size());
    std::set_union(keys.begin(), keys.end(), added.begin(), added.end(), std::back_inserter(merged));
    keys.clear();
    std::set_difference(merged.begin(), merged.end(), removed.begin(), removed.end(),
                        std::back_inserter(keys));
    keys.shrink_to_fit();
}

} // namespace

void SnapshotNameSet::Loader::add(std::string_view name) {
    if (!name.starts_with(namePrefix))
        return;
    if (const auto ruled = ruledNameOf(name))
        ruled_[std::size_t(ruled->site)].push_back(ruled->seconds);
    else
        others_.emplace_back(name);
}

void SnapshotNameSet::Loader::addAll(Loader&& other) {
    for (std::size_t site = 0; site < ruled_.size(); ++site) {
        ruled_[site].insert(ruled_[site].end(), other.ruled_[site].begin(), other.ruled_[site].end());
        other.ruled_[site] = std::vector<std::uint32_t>();
    }
    others_.insert(others_.end(), std::make_move_iterator(other.others_.begin()),
                   std::make_move_iterator(other.others_.end()));
    other.others_.clear();
}

SnapshotNameSet SnapshotNameSet::Loader::finish() {
    SnapshotNameSet set;
    for (std::size_t site = 0; site < ruled_.size(); ++site) {
        sortUnique(ruled_[site]);
        set.ruled_[site].assign(ruled_[site].begin(), ruled_[site].end());
        ruled_[site] = std::vector<std::uint32_t>(); // its memory goes with it
    }
    std::sort(others_.begin(), others_.end());
    set.others_ = {std::make_move_iterator(others_.begin()), std::make_move_iterator(others_.end())};
    others_.clear();
    return set;
}

void SnapshotNameSet::apply(const std::vector<NameChange>& changes) {
    std::unordered_map<std::string_view, bool> finalState;
    for (const auto& change : changes)
        if (change.name.starts_with(namePrefix))
            finalState[change.name] = change.present;

    std::array<std::vector<std::uint32_t>, 10> added, removed;
    for (const auto& [name, present] : finalState) {
        if (const auto ruled = ruledNameOf(name))
            (present ? added : removed)[std::size_t(ruled->site)].push_back(ruled->seconds);
        else if (present)
            others_.emplace(name);
        else if (const auto at = others_.find(name); at != others_.end())
            others_.erase(at);
    }
    for (std::size_t site = 0; site < ruled_.size(); ++site) {
        if (added[site].size() + removed[site].size() <= mergeThreshold)
            changeInPlace(ruled_[site], added[site], removed[site]);
        else
            changeByMerge(ruled_[site], std::move(added[site]), std::move(removed[site]));
    }
}

std::optional<std::string> SnapshotNameSet::first(int site, std::string_view target, Bound bound) const {
    std::optional<std::string> found;
    if (hasRuledNames(site)) {
        const auto& keys = ruled_[std::size_t(site)];
        const auto at =
            bound == Bound::AtOrAfter ? firstNotBefore(keys, site, target) : firstAfter(keys, site, target);
        if (at != keys.end())
            found = std::string(RuledText(site, *at).view());
    }
    // The site's other names form one run of the sorted set, starting at its prefix.
    const std::string prefix = sitePrefix(site);
    const std::string_view from = std::max(target, std::string_view(prefix));
    const auto at =
        bound == Bound::After && from == target ? others_.upper_bound(target) : others_.lower_bound(from);
    if (at != others_.end() && at->starts_with(prefix))
        found = smaller(found, *at);
    return found;
}

std::optional<std::string> SnapshotNameSet::lastBefore(int site, std::string_view name) const {
    std::optional<std::string> found;
    if (hasRuledNames(site)) {
        const auto& keys = ruled_[std::size_t(site)];
        const auto at = firstNotBefore(keys, site, name);
        if (at != keys.begin())
            found = std::string(RuledText(site, *std::prev(at)).view());
    }
    const std::string prefix = sitePrefix(site), end = prefixEnd(prefix);
    auto at = others_.lower_bound(std::min(name, std::string_view(end)));
    if (at != others_.begin() && (--at)->starts_with(prefix))
        found = larger(found, *at);
    return found;
}

std::optional<std::string> SnapshotNameSet::last(int site) const {
    return lastBefore(site, prefixEnd(sitePrefix(site)));
}

namespace {

// The first key at or after the moment yyyymmddhhnnss.
Keys::const_iterator firstAtOrAfter(Keys::const_iterator from, Keys::const_iterator to, std::uint64_t stamp) {
    const std::int64_t seconds = secondsOfStamp(stamp);
    return std::lower_bound(
        from, to, seconds, [](std::uint32_t key, std::int64_t moment) { return std::int64_t(key) < moment; });
}

} // namespace

// One binary search per day found, so a long history costs its days, not its pictures.
std::vector<std::uint32_t> SnapshotNameSet::days(int site) const {
    std::vector<std::uint32_t> found;
    if (!hasRuledNames(site))
        return found;
    const auto& keys = ruled_[std::size_t(site)];
    for (auto at = keys.begin(); at != keys.end();) {
        const std::uint32_t day = *at / secondsPerDay;
        found.push_back(std::uint32_t(stampOfSeconds(*at) / stampsPerDay));
        at = std::lower_bound(at, keys.end(), std::uint64_t(day + 1) * secondsPerDay,
                              [](std::uint32_t key, std::uint64_t next) { return key < next; });
    }
    return found;
}

std::array<std::size_t, 24> SnapshotNameSet::hourCounts(int site, std::uint32_t day) const {
    std::array<std::size_t, 24> counts{};
    if (!hasRuledNames(site))
        return counts;
    const auto& keys = ruled_[std::size_t(site)];
    const std::uint64_t start = std::uint64_t(day) * stampsPerDay;
    auto from = firstAtOrAfter(keys.begin(), keys.end(), start);
    for (std::size_t hour = 0; hour < counts.size(); ++hour) {
        const auto to = firstAtOrAfter(from, keys.end(), start + (hour + 1) * stampsPerHour);
        counts[hour] = std::size_t(to - from);
        from = to;
    }
    return counts;
}

std::vector<std::uint64_t> SnapshotNameSet::around(int site, std::uint64_t stamp, std::size_t before,
                                                   std::size_t after) const {
    if (!hasRuledNames(site))
        return {};
    const auto& keys = ruled_[std::size_t(site)];
    const auto at = firstAtOrAfter(keys.begin(), keys.end(), stamp);
    const auto from = at - std::ptrdiff_t(std::min<std::size_t>(before, std::size_t(at - keys.begin())));
    const bool present = at != keys.end() && std::int64_t(*at) == secondsOfStamp(stamp);
    const auto past = present ? at + 1 : at;
    const auto to = past + std::ptrdiff_t(std::min<std::size_t>(after, std::size_t(keys.end() - past)));
    std::vector<std::uint64_t> stamps;
    for (auto key = from; key != to; ++key)
        stamps.push_back(stampOfSeconds(*key));
    return stamps;
}

std::size_t SnapshotNameSet::size() const {
    std::size_t count = others_.size();
    for (const auto& keys : ruled_)
        count += keys.size();
    return count;
}

std::size_t SnapshotNameSet::memoryBytes() const {
    // A tree node holds its links and colour beside the string.
    constexpr std::size_t nodeOverhead = 32;
    std::size_t bytes = sizeof(*this);
    // A deque keeps its keys in blocks of 512 bytes, each listed in a map of pointers.
    constexpr std::size_t blockBytes = 512, perBlock = blockBytes / sizeof(std::uint32_t);
    for (const auto& keys : ruled_)
        bytes += (keys.size() / perBlock + 1) * (blockBytes + sizeof(void*));
    for (const auto& name : others_)
        bytes += nodeOverhead + sizeof(std::string) + (name.capacity() > 15 ? name.capacity() + 1 : 0);
    return bytes;
}

} // namespace sentrovel
