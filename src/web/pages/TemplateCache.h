#pragma once

#include "base/RegularFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sentrovel {

// The page templates as the pages use them (lines joined with CR LF), each read once and
// kept until the file changes (its change time, size or identity moves), so a page does not
// read its template again on every request. A template is read only when it is a regular file
// no larger than maxTemplateSize: a FIFO or a device under its name fails the page at once
// instead of holding the request, and a huge file cannot take the memory of every worker that
// asks for it. Any thread.
class TemplateCache {
public:
    // The shipped templates are a few KB.
    static constexpr std::size_t maxTemplateSize = 1 << 20;

    // Throws std::runtime_error naming the file and what is wrong with it; the reply is then a
    // 500 with that text.
    std::shared_ptr<const std::string> load(const std::filesystem::path& file);

    // How often a template was read from its file.
    std::size_t readCount() const;

private:
    struct Entry {
        FileVersion version;
        std::shared_ptr<const std::string> text;
    };

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
    std::size_t reads_ = 0;
};

// The template's lines (ended by CR, LF or CR LF), each followed by CR LF.
std::string joinedWithCrLf(std::string_view raw);

} // namespace sentrovel
