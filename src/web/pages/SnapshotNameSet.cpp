#include "SnapshotNameSet.h"

#include "SnapshotNaming.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace sentrovel {

namespace {

constexpr std::string_view namePrefix = "snapshot_";
constexpr std::string_view ruledPattern = "snapshot_0_00000000_000000.jpg";
// Where the digits of the time stamp sit in a ruled name.
constexpr std::size_t stampDigits[] = {11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25};
// Below this many changes to one site, changes are made in place; above, by one merge.
constexpr std::size_t mergeThreshold = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct RuledName {
    int site;
    std::uint64_t key;
};

// A name of the form "snapshot_" + digit + "_" + 8 digits + "_" + 6 digits + ".jpg".
std::optional<RuledName> ruledNameOf(std::string_view name) {
    if (name.size() != ruledPattern.size() || !name.starts_with(namePrefix) || !isDigit(name[9]) ||
        name[10] != '_' || name[19] != '_' || !name.ends_with(".jpg"))
        return std::nullopt;
    std::uint64_t key = 0;
    for (const std::size_t at : stampDigits) {
        if (!isDigit(name[at]))
            return std::nullopt;
        key = key * 10 + std::uint64_t(name[at] - '0');
    }
    return RuledName{name[9] - '0', key};
}

// The name a ruled entry stands for, on the stack.
class RuledText {
public:
    RuledText(int site, std::uint64_t key) {
        std::memcpy(text_, ruledPattern.data(), ruledPattern.size());
        text_[9] = char('0' + site);
        for (auto at = std::rbegin(stampDigits); at != std::rend(stampDigits); ++at, key /= 10)
            text_[*at] = char('0' + key % 10);
    }
    std::string_view view() const { return {text_, ruledPattern.size()}; }

private:
    char text_[ruledPattern.size()];
};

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

void sortUnique(std::vector<std::uint64_t>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void changeInPlace(std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& added,
                   const std::vector<std::uint64_t>& removed) {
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
void changeByMerge(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t> added,
                   std::vector<std::uint64_t> removed) {
    sortUnique(added);
    sortUnique(removed);
    std::vector<std::uint64_t> merged;
    merged.reserve(keys.size() + added.size());
    std::set_union(keys.begin(), keys.end(), added.begin(), added.end(), std::back_inserter(merged));
    keys.clear();
    std::set_difference(merged.begin(), merged.end(), removed.begin(), removed.end(),
                        std::back_inserter(keys));
}

} // namespace

void SnapshotNameSet::Loader::add(std::string_view name) {
    if (!name.starts_with(namePrefix))
        return;
    if (const auto ruled = ruledNameOf(name))
        ruled_[std::size_t(ruled->site)].push_back(ruled->key);
    else
        others_.emplace_back(name);
}

SnapshotNameSet SnapshotNameSet::Loader::finish() {
    SnapshotNameSet set;
    for (std::size_t site = 0; site < ruled_.size(); ++site) {
        sortUnique(ruled_[site]);
        ruled_[site].shrink_to_fit();
        set.ruled_[site] = std::move(ruled_[site]);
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

    std::array<std::vector<std::uint64_t>, 10> added, removed;
    for (const auto& [name, present] : finalState) {
        if (const auto ruled = ruledNameOf(name))
            (present ? added : removed)[std::size_t(ruled->site)].push_back(ruled->key);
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
        const auto at = bound == Bound::AtOrAfter
                            ? std::lower_bound(keys.begin(), keys.end(), target,
                                               [site](std::uint64_t key, std::string_view t) {
                                                   return RuledText(site, key).view() < t;
                                               })
                            : std::upper_bound(keys.begin(), keys.end(), target,
                                               [site](std::string_view t, std::uint64_t key) {
                                                   return t < RuledText(site, key).view();
                                               });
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
        const auto at =
            std::lower_bound(keys.begin(), keys.end(), name, [site](std::uint64_t key, std::string_view n) {
                return RuledText(site, key).view() < n;
            });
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

constexpr std::uint64_t stampsPerDay = 1000000; // hhnnss
constexpr std::uint64_t stampsPerHour = 10000;  // nnss

} // namespace

// One binary search per day found, so a long history costs its days, not its pictures.
std::vector<std::uint32_t> SnapshotNameSet::days(int site) const {
    std::vector<std::uint32_t> found;
    if (!hasRuledNames(site))
        return found;
    const auto& keys = ruled_[std::size_t(site)];
    for (auto at = keys.begin(); at != keys.end();) {
        const std::uint64_t day = *at / stampsPerDay;
        found.push_back(std::uint32_t(day));
        at = std::lower_bound(at, keys.end(), (day + 1) * stampsPerDay);
    }
    return found;
}

std::array<std::size_t, 24> SnapshotNameSet::hourCounts(int site, std::uint32_t day) const {
    std::array<std::size_t, 24> counts{};
    if (!hasRuledNames(site))
        return counts;
    const auto& keys = ruled_[std::size_t(site)];
    const std::uint64_t start = std::uint64_t(day) * stampsPerDay;
    auto from = std::lower_bound(keys.begin(), keys.end(), start);
    for (std::size_t hour = 0; hour < counts.size(); ++hour) {
        const auto to = std::lower_bound(from, keys.end(), start + (hour + 1) * stampsPerHour);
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
    const auto at = std::lower_bound(keys.begin(), keys.end(), stamp);
    const auto from = at - std::ptrdiff_t(std::min<std::size_t>(before, std::size_t(at - keys.begin())));
    const auto past = at != keys.end() && *at == stamp ? at + 1 : at;
    const auto to = past + std::ptrdiff_t(std::min<std::size_t>(after, std::size_t(keys.end() - past)));
    return {from, to};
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
    for (const auto& keys : ruled_)
        bytes += keys.capacity() * sizeof(std::uint64_t);
    for (const auto& name : others_)
        bytes += nodeOverhead + sizeof(std::string) + (name.capacity() > 15 ? name.capacity() + 1 : 0);
    return bytes;
}

} // namespace sentrovel
