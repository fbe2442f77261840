/*
 * Reads page templates into shared texts, keyed by path and file version, and builds prepared
 * pages from them, keyed by text, fixed key and placeholder list. Files are read and pages built
 * outside the mutex, which guards only the maps and the read count, so one slow read does not hold
 * up the other threads.
 */
#include "TemplateCache.h"

#include <stdexcept>

namespace sentrovel {

std::shared_ptr<const std::string> TemplateCache::load(const std::filesystem::path& file) {
    // When no version can be taken, the cache is passed by and the file is read; its status below
    // decides the outcome.
    if (const auto current = FileVersion::ofRegularFile(file)) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(file);
        if (found != entries_.end() && found->second.version == *current)
            return found->second.text;
    }
    RegularFile read = RegularFile::read(file, maxTemplateSize);
    switch (read.status) {
    case RegularFile::Status::Read:
        break;
    case RegularFile::Status::Missing:
        throw std::runtime_error("Cannot open file \"" + file.string() + "\". No such file or directory");
    case RegularFile::Status::NotRegular:
    case RegularFile::Status::Failed:
        throw std::runtime_error("Cannot open file \"" + file.string() + "\". " + read.problem);
    }
    auto text = std::make_shared<const std::string>(joinedWithCrLf(read.text));
    std::lock_guard lock(mutex_);
    ++reads_;
    // The version stored is the one the read returned, so it describes the text kept with it.
    entries_[file] = {read.version, text};
    return text;
}

std::shared_ptr<const PreparedPage> TemplateCache::prepare(const std::filesystem::path& file,
                                                           const FixedKey& key,
                                                           const FixedReplacements& fixed,
                                                           const std::vector<std::string>& placeholders) {
    const std::shared_ptr<const std::string> text = load(file);
    {
        std::lock_guard lock(mutex_);
        for (const auto& kept : prepared_)
            if (kept.text == text && kept.key == key && kept.placeholders == placeholders)
                return kept.page;
    }
    auto page = std::make_shared<const PreparedPage>(buildPage(*text, fixed()), placeholders);
    std::lock_guard lock(mutex_);
    if (prepared_.size() >= maxPreparedPages)
        prepared_.erase(prepared_.begin());
    prepared_.push_back({text, key, placeholders, page});
    return page;
}

std::size_t TemplateCache::readCount() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

std::string joinedWithCrLf(std::string_view raw) {
    std::string page;
    page.reserve(raw.size() + raw.size() / 32);
    std::size_t lineStart = 0;
    while (lineStart < raw.size()) {
        const std::size_t end = raw.find_first_of("\r\n", lineStart);
        if (end == std::string_view::npos) {
            page.append(raw.substr(lineStart)).append("\r\n");
            break;
        }
        page.append(raw.substr(lineStart, end - lineStart)).append("\r\n");
        // A CR LF pair counts as one line end, and a lone CR or LF as one each. Example:
        // "a\r\nb\nc" becomes "a\r\nb\r\nc\r\n", and "a\n\n" becomes "a\r\n\r\n".
        lineStart = end + (raw.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return page;
}

} // namespace sentrovel
