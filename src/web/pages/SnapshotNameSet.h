#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sentrovel {

// A name that came or went in a snapshot folder.
struct NameChange {
    std::string name;
    bool present = true;
};

// The names of a snapshot folder that begin with "snapshot_", in character-code
// order, answering "first at or after", "last before" and "last" for one site's
// names by binary search. Names that follow the naming rule of a one-digit site,
// with a real date and time from 1970 to 2105, are kept as the 4-byte count of
// seconds their stamp names (the name is written again from it); any other name
// is kept as it is, so the answers are those of a sorted listing for every name
// the folder may hold.
class SnapshotNameSet {
public:
    enum class Bound { AtOrAfter, After };

    // Collects a whole listing, then sorts it once.
    class Loader {
    public:
        void add(std::string_view name);
        // Adds the names another loader collected (from another part of the same folder).
        void addAll(Loader&& other);
        SnapshotNameSet finish();

    private:
        std::array<std::vector<std::uint32_t>, 10> ruled_;
        std::vector<std::string> others_;
    };

    // Applies changes in their order: a name ends present or absent as its last change says.
    void apply(const std::vector<NameChange>& changes);

    // Among the names beginning with "snapshot_" + site (the site's listing):
    std::optional<std::string> first(int site, std::string_view target, Bound bound) const;
    std::optional<std::string> lastBefore(int site, std::string_view name) const;
    std::optional<std::string> last(int site) const;

    // What a calendar of the site shows, from its names that follow the naming rule (a stray
    // name has no reliable time): the days (yyyymmdd) holding at least one, ascending; how many
    // fall in each hour of one day; and the time stamps (yyyymmddhhnnss) around one, up to
    // `before` earlier, the stamp itself when present, and up to `after` later.
    std::vector<std::uint32_t> days(int site) const;
    std::array<std::size_t, 24> hourCounts(int site, std::uint32_t day) const;
    std::vector<std::uint64_t> around(int site, std::uint64_t stamp, std::size_t before,
                                      std::size_t after) const;

    std::size_t size() const;
    // Bytes held for the names, containers included.
    std::size_t memoryBytes() const;

private:
    // ruled_[d]: the stamps of "snapshot_" + d + "_yyyymmdd_hhnnss.jpg" as seconds since
    // 1970-01-01 00:00:00 of the stamp's own calendar (no time zone), ascending: for real dates
    // and times they sort as the names do. A deque, so the newest picture arriving and the
    // oldest going move nothing else.
    std::array<std::deque<std::uint32_t>, 10> ruled_;
    std::set<std::string, std::less<>> others_;
};

} // namespace sentrovel
