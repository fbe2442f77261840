#include "SnapshotNaming.h"

#include "core/MonitorFiles.h"

namespace sentrovel {

std::string_view copyChars(std::string_view text, long from, long count) {
    if (count <= 0 || from < 1 || std::size_t(from) > text.size())
        return {};
    return text.substr(std::size_t(from - 1), std::size_t(count));
}

std::string sitePrefix(int site) {
    return monitor::snapshotPrefix + std::to_string(site);
}

std::string_view stampOf(std::string_view name) {
    return copyChars(name, monitor::snapshotStampOffset + 1, monitor::snapshotStampLength);
}

std::string_view dayOfMonthOf(std::string_view name) {
    return copyChars(name, 18, 2);
}

std::string snapshotImageName(std::string_view indexText, std::string_view position) {
    std::string name = monitor::snapshotPrefix;
    name.append(indexText).append("_").append(position).append(monitor::snapshotExtension);
    return name;
}

} // namespace sentrovel
