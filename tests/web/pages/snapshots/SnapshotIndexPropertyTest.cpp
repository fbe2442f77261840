// Random folders and random steps: the index must answer exactly as the plain
// walk of the folder does, also while the folder changes between steps.
#include "SnapshotFixture.h"
#include "SnapshotReferenceWalk.h"
#include "web/pages/NavigateSnapshot.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace sentrovel {
namespace {

namespace fs = std::filesystem;

// Days around month and year ends, leap and not, so day steps cross them.
const char* const days[] = {"20231231", "20240101", "20240131", "20240201", "20240228",
                            "20240229", "20240301", "20250228", "20250301", "20250430",
                            "20250501", "20250531", "20250601"};
// Site 1 fills three of the ten slots, so most names and most steps fall on the same site. The
// prefix is built without a trailing underscore, so "snapshot_1" is also a prefix of the site 12
// names.
const int sites[] = {1, 1, 1, 2, 3, 4, 0, 9, 12, -1};
// These are the five steps the reference walk tells apart. step() draws each of them with equal
// odds.
const SnapshotStep navigatedSteps[] = {SnapshotStep::StepNext, SnapshotStep::StepPrevious,
                                       SnapshotStep::StepSearch, SnapshotStep::StepNextDay,
                                       SnapshotStep::StepPreviousDay};

// A single seeded mt19937 makes every choice, so a seed replays the same folder, clock, steps and
// positions. Any extra or reordered call shifts every later draw.
class RandomSnapshots {
public:
    explicit RandomSnapshots(unsigned seed) : random_(seed) {}

    template <class T, std::size_t n> const T& pick(const T (&items)[n]) { return items[below(n)]; }
    // n must be at least 1, because n - 1 with n of zero wraps to the largest size_t. Callers that
    // pass a size check for empty first.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    std::string day() { return pick(days); }
    // The result is 15 characters, "YYYYMMDD_HHMMSS", for example "20240229_235959". Each of its
    // six picks is a separate draw.
    std::string stamp() {
        // Few distinct times, so that equal and neighbouring stamps are common.
        static const char* const hours[] = {"00", "06", "12", "18", "23"};
        static const char* const minutes[] = {"00", "30", "59"};
        static const char* const seconds[] = {"00", "01", "59"};
        return day() + "_" + pick(hours) + pick(minutes) + pick(seconds);
    }

    std::string name() {
        const std::string site = std::to_string(pick(sites));
        const std::string prefix = "snapshot_" + site;
        // Three names in four follow the rule "snapshot_<site>_<stamp>.jpg". The rest come from
        // the off-rule list below.
        if (!chance(0.25))
            return prefix + "_" + stamp() + ".jpg";
        // Every element is built before one is picked, so each call here spends the day() and
        // stamp() draws of all elements. substr(0, 13) drops the two second digits of the stamp,
        // and substr(9) keeps only its "HHMMSS" part.
        const std::string offRule[] = {
            prefix + "_" + day() + ".jpg",
            prefix + "2_" + stamp() + ".jpg",
            prefix + "_" + stamp() + ".jpg.tmp",
            prefix + "_abc.jpg",
            prefix + "_" + stamp().substr(0, 13) + ".jpg",
            prefix,
            prefix + "_\xc3\xa9t\xc3\xa9.jpg",
            prefix + "_" + stamp() + ".JPG",
            prefix + "_20250229_" + stamp().substr(9) + ".jpg", // no such day
            prefix + "_" + day() + "_246000.jpg",               // no such time
            prefix + "_now.jpg",
            prefix + "_thu.jpg",
            "Snapshot_" + site + "_" + stamp() + ".jpg",
            "snapshot_" + site + "x" + stamp(),
            "notes.txt",
        };
        return pick(offRule);
    }

    std::string position(const std::vector<std::string>& present) {
        // There are five equally likely kinds: a word, a fresh stamp, an odd text, and, in two
        // cases of five, a stamp cut from a name that is present.
        switch (below(5)) {
        case 0:
            return chance(0.5) ? "now" : "thu";
        case 1:
            return stamp();
        case 2: {
            static const char* const odd[] = {"abc",
                                              "",
                                              "2025013",
                                              "20251301_000000",
                                              "_20260101_00000",
                                              "abc.jpg",
                                              "20250229_120000",
                                              "20240229",
                                              "20240301_1200"};
            return pick(odd);
        }
        // Index 11 is where the stamp starts after "snapshot_1_". For
        // "snapshot_1_20240229_120000.jpg" this gives "20240229_120000". For site 12 the cut
        // starts one character early and gives "_20240229_12000", a near miss.
        default:
            // An empty folder has no name to cut from, so the live word is used instead.
            if (present.empty())
                return "now";
            const std::string& name = present[below(present.size())];
            return name.size() > 11 ? name.substr(11, 15) : name;
        }
    }

    SnapshotStep step() { return pick(navigatedSteps); }
    DisplayMode mode() { return chance(0.5) ? DisplayMode::Thumbs : DisplayMode::Snaps; }
    int site() { return pick(sites); }

private:
    std::mt19937 random_;
};

// A folder of random entries whose names the test keeps track of.
class RandomFolder {
public:
    // The constructor fills the new temporary folder with count random entries, one add() each.
    RandomFolder(RandomSnapshots& random, std::size_t count) : random_(random) {
        for (std::size_t i = 0; i < count; ++i)
            add();
    }
    const fs::path& path() const { return folder_.path(); }
    const std::vector<std::string>& names() const { return names_; }

    void add() {
        const std::string name = random_.name();
        // With an error_code, create_directory does not throw when the name already exists.
        std::error_code taken;
        // One entry in twenty is a directory, so listings meet entries that are not files.
        if (random_.chance(0.05))
            fs::create_directory(folder_ / name, taken);
        else
            test::addEntry(folder_.path(), name);
        // The name is recorded whether or not creation succeeded, so names_ may hold the same name
        // twice.
        names_.push_back(name);
    }
    void remove() {
        if (names_.empty())
            return;
        const std::size_t at = random_.below(names_.size());
        // For a name recorded twice, the first removal deletes the entry and the second finds
        // nothing. fs::remove reports that by returning false rather than throwing.
        fs::remove(folder_ / names_[at]);
        // The index is converted so it can be added to the iterator.
        names_.erase(names_.begin() + long(at));
    }
    void rename() {
        if (names_.empty())
            return;
        const std::size_t at = random_.below(names_.size());
        const std::string to = random_.name();
        std::error_code error;
        // With an error_code, a failed rename leaves names_ as it was.
        fs::rename(folder_ / names_[at], folder_ / to, error);
        if (!error)
            names_[at] = to;
    }
    void change() {
        // Add, remove and rename are equally likely. remove and rename do nothing on an empty
        // folder.
        switch (random_.below(3)) {
        case 0:
            return add();
        case 1:
            return remove();
        default:
            return rename();
        }
    }

private:
    // This is a reference, so the RandomSnapshots passed in must outlive the folder.
    RandomSnapshots& random_;
    test::TempFolder folder_;
    std::vector<std::string> names_;
};

// A thrown std::invalid_argument becomes "<no date>", so the index and the walk compare equal when
// both reject a position. Any other exception still propagates.
template <class F> std::string outcome(F&& navigate) {
    try {
        return navigate();
    } catch (const std::invalid_argument&) {
        return "<no date>";
    }
}

struct Step {
    int site;
    SnapshotStep step;
    DisplayMode mode;
    std::string position;

    // This text is attached to each failed comparison, so a seed's failing step can be read off
    // directly.
    std::string describe() const {
        return "site " + std::to_string(site) + ", step " + std::to_string(int(step)) + ", " +
               (mode == DisplayMode::Thumbs ? "thumbs" : "snaps") + ", position '" + position + "'";
    }
};

// Checks one step both ways and gives the position the index chose.
std::string expectSameStep(SnapshotFolderIndex& index, const fs::path& folder, const Step& s,
                           const Clock& clock) {
    // The same Step and clock go to both sides. Only the folder's current contents link them.
    const std::string indexed =
        outcome([&] { return navigateSnapshot(index, s.site, s.step, s.mode, s.position, clock); });
    const std::string walked =
        outcome([&] { return test::referenceNavigate(folder, s.site, s.step, s.mode, s.position, clock); });
    EXPECT_EQ(indexed, walked) << s.describe();
    // The index's answer is returned so that a caller can chain it as the next position.
    return indexed;
}

// Fixing "now" on one of the listed edge days makes day steps from the live position cross month
// and year ends.
ManualClock clockOn(RandomSnapshots& random) {
    const std::string today = random.day();
    return ManualClock(test::localTime(std::stoi(today.substr(0, 4)), std::stoi(today.substr(4, 2)),
                                       std::stoi(today.substr(6, 2)), 12));
}

// Each parameter is a seed, and INSTANTIATE_TEST_SUITE_P runs every test once per seed.
class SnapshotIndexProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(SnapshotIndexProperty, RandomStepsInRandomFolders) {
    RandomSnapshots random(GetParam());
    RandomFolder folder(random, 40 + random.below(200));
    const ManualClock clock = clockOn(random);
    // The index is built once and reused for all steps, so any state kept between steps is
    // exercised.
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    for (int i = 0; i < 300; ++i)
        expectSameStep(index, folder.path(),
                       {random.site(), random.step(), random.mode(), random.position(folder.names())}, clock);
}

TEST_P(SnapshotIndexProperty, ChangesBetweenStepsAreSeenAtTheNextStep) {
    RandomSnapshots random(GetParam());
    RandomFolder folder(random, random.below(100));
    const ManualClock clock = clockOn(random);
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    std::string position = "now";
    for (int i = 0; i < 200; ++i) {
        // Half the steps follow zero to three changes, and the other half follow none.
        for (std::size_t changes = random.chance(0.5) ? random.below(4) : 0; changes > 0; --changes)
            folder.change();
        // Four steps in five stay on site 1 and take the previous answer as the position, walking
        // the folder step by step.
        const Step step{random.chance(0.8) ? 1 : random.site(), random.step(), random.mode(), position};
        position = expectSameStep(index, folder.path(), step, clock);
        // "<no date>" would reject every later day step, so the chain restarts from a random
        // position. It also jumps at random one time in ten.
        if (position == "<no date>" || random.chance(0.1))
            position = random.position(folder.names());
    }
    // listingCount() staying at 1 means the folder was listed only once, when the index was built.
    EXPECT_EQ(index.listingCount(), 1u) << "changes come from notifications, not from listing again";
}

TEST_P(SnapshotIndexProperty, BurstsOfChangesBetweenSteps) {
    RandomSnapshots random(GetParam());
    RandomFolder folder(random, 300);
    const ManualClock clock = clockOn(random);
    const auto indexOwner = test::wholeIndex(folder.path());
    SnapshotFolderIndex& index = *indexOwner;
    // Even rounds add entries and odd rounds remove them, so the folder grows and shrinks in turn.
    for (int round = 0; round < 6; ++round) {
        // Made while the index is held, so they arrive as one batch.
        index.read([&](const SnapshotNameSet&) {
            // Between 50 and 349 changes make up a burst.
            for (std::size_t i = 0, n = 50 + random.below(300); i < n; ++i)
                round % 2 ? folder.remove() : folder.add();
            return 0;
        });
        for (int i = 0; i < 60; ++i)
            expectSameStep(index, folder.path(),
                           {random.site(), random.step(), random.mode(), random.position(folder.names())},
                           clock);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SnapshotIndexProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
} // namespace sentrovel
