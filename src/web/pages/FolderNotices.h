#pragma once

#include "SnapshotNameSet.h"

#include <filesystem>
#include <vector>

namespace sentrovel {

// Change notices for the entries of one folder, as the snapshot index takes them.
class FolderNotices {
public:
    virtual ~FolderNotices() = default;

    // Watches folder instead of whatever was watched; false when notices are
    // unavailable for it.
    virtual bool watch(const std::filesystem::path& folder) = 0;

    struct Drained {
        std::vector<NameChange> changes;
        // Changes were lost (a queue overflowed, the folder itself went away).
        bool lost = false;
    };
    // Takes every notice queued so far, without waiting.
    virtual Drained drain() = 0;

    // Readable when notices are queued; -1 when none will ever be.
    virtual int descriptor() const = 0;
};

} // namespace sentrovel
