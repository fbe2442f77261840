/*
 * Tests DataFolderLock::acquire, which returns a lock on a folder or throws. It throws Busy while
 * another live lock holds the same folder, or a std::runtime_error naming the path when a missing
 * folder cannot be created. The hold moves with the object and ends only when its last holder is
 * destroyed. Locks on different folders do not interfere.
 */
#include "base/DataFolderLock.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <optional>

namespace sentrovel {
namespace {

using test::TempFolder;

TEST(DataFolderLock, OneHolderAtATimeUntilItEnds) {
    TempFolder data;
    std::optional<DataFolderLock> first = DataFolderLock::acquire(data.path());
    EXPECT_THROW(DataFolderLock::acquire(data.path()), DataFolderLock::Busy);

    // A moved lock is still held; the folder is free once its last holder ends.
    std::optional<DataFolderLock> moved(std::move(*first));
    // The emptied, moved-from lock is destroyed here, and the folder must stay held.
    first.reset();
    EXPECT_THROW(DataFolderLock::acquire(data.path()), DataFolderLock::Busy);
    moved.reset();
    EXPECT_NO_THROW(DataFolderLock::acquire(data.path()));
}

TEST(DataFolderLock, OtherFoldersAreIndependent) {
    TempFolder data;
    std::filesystem::create_directories(data.path() / "a");
    std::filesystem::create_directories(data.path() / "b");
    const DataFolderLock a = DataFolderLock::acquire(data.path() / "a");
    EXPECT_NO_THROW(DataFolderLock::acquire(data.path() / "b"));
}

TEST(DataFolderLock, AMissingFolderIsMadeOneThatCannotBeIsAnErrorNotABusyFolder) {
    TempFolder data;
    {
        // Missing parent folders are created, and a trailing separator is accepted.
        const DataFolderLock fresh = DataFolderLock::acquire(data.path() / "xdg/Morvena/");
        EXPECT_TRUE(std::filesystem::is_directory(data.path() / "xdg/Morvena"));
    }
    test::writeFile(data.path() / "file", "not a folder");
    try {
        DataFolderLock::acquire(data.path() / "file/Morvena/");
        FAIL() << "a folder under a file cannot be made";
    } catch (const DataFolderLock::Busy&) {
        // This catch comes before the runtime_error one, so a Busy fails here even if it is also a
        // runtime_error.
        FAIL() << "a folder that cannot be made is not held by anyone";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("file/Morvena"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace sentrovel
