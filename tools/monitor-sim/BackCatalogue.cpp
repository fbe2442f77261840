#include "BackCatalogue.h"

#include "AtomicFile.h"
#include "base/DateTimeText.h"
#include "core/MonitorFiles.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace sentrovel::sim {

namespace {

namespace fs = std::filesystem;

// Hard links to one source file, with a fresh copy of it whenever the file
// system's limit of links per file is reached.
class LinkSource {
public:
    LinkSource(fs::path folder, std::string name, std::string bytes)
        : folder_(std::move(folder)), name_(std::move(name)), bytes_(std::move(bytes)) {
        renew();
    }

    // False when the name already exists.
    bool linkAs(const fs::path& file) {
        for (;;) {
            if (link(current_.c_str(), file.c_str()) == 0)
                return true;
            if (errno == EEXIST)
                return false;
            if (errno != EMLINK)
                throw std::system_error(errno, std::generic_category(), "cannot link " + file.string());
            renew();
        }
    }

private:
    void renew() {
        current_ = folder_ / (name_ + "-" + std::to_string(copies_++) + ".jpg");
        writeFileAtomically(current_, bytes_);
    }

    fs::path folder_;
    std::string name_, bytes_;
    fs::path current_;
    int copies_ = 0;
};

template <class Make> std::size_t forEachSnapshot(const BackCatalogue& catalogue, Make&& make) {
    fs::create_directories(catalogue.snapsFolder / monitor::thumbFolderName);
    std::size_t made = 0;
    for (std::size_t i = 0; i < catalogue.count; ++i) {
        const WallTime time = catalogue.newest - catalogue.every * long(i);
        const std::string name = monitor::storedSnapshotName(catalogue.site, fileStampText(time));
        made += make(time, name) ? 1 : 0;
    }
    return made;
}

} // namespace

std::size_t fillLinked(const BackCatalogue& catalogue, const std::string& picture,
                       const std::string& thumbnail) {
    // The sources sit in a hidden folder of the same file system, as links need.
    const fs::path sources = catalogue.snapsFolder / ".catalogue";
    const std::string site = std::to_string(catalogue.site);
    LinkSource full(sources, "full-" + site, picture), thumb(sources, "thumb-" + site, thumbnail);
    return forEachSnapshot(catalogue, [&](WallTime, const std::string& name) {
        if (catalogue.thumbnails)
            thumb.linkAs(catalogue.snapsFolder / monitor::thumbFolderName / name);
        return full.linkAs(catalogue.snapsFolder / name);
    });
}

std::size_t fillDrawn(const BackCatalogue& catalogue, const std::function<DrawnPictures(WallTime)>& draw) {
    return forEachSnapshot(catalogue, [&](WallTime time, const std::string& name) {
        if (fs::exists(catalogue.snapsFolder / name))
            return false;
        const DrawnPictures pictures = draw(time);
        // The thumbnail first: once the snapshot is listed, its thumbnail is there.
        if (catalogue.thumbnails)
            writeFileAtomically(catalogue.snapsFolder / monitor::thumbFolderName / name, pictures.thumbnail);
        writeFileAtomically(catalogue.snapsFolder / name, pictures.full);
        return true;
    });
}

} // namespace sentrovel::sim
