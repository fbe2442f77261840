#pragma once

#include "PageTemplate.h"
#include "base/RegularFile.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    // What the fixed replacements are made of (their texts' version, the site names, a switch):
    // while it stays the same, so do they.
    using FixedKey = std::vector<std::string>;
    using FixedReplacements = std::function<std::vector<Replacement>()>;

    // The template's page with the fixed replacements applied (in order) and the placeholders
    // the requests fill found, made once while the template and the key stay the same: fixed is
    // called only then, so a request for a page already made looks nothing up. Throws as load does.
    std::shared_ptr<const PreparedPage> prepare(const std::filesystem::path& file, const FixedKey& key,
                                                const FixedReplacements& fixed,
                                                const std::vector<std::string>& placeholders);

    // How often a template was read from its file.
    std::size_t readCount() const;

private:
    // Pages prepared and kept: enough for every page in each of its few fixed variants (the
    // site page with scripts on and off); an older one is dropped for a newer.
    static constexpr std::size_t maxPreparedPages = 16;

    struct Prepared {
        std::shared_ptr<const std::string> text;
        FixedKey key;
        std::vector<std::string> placeholders;
        std::shared_ptr<const PreparedPage> page;
    };

    struct Entry {
        FileVersion version;
        std::shared_ptr<const std::string> text;
    };

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
    std::vector<Prepared> prepared_;
    std::size_t reads_ = 0;
};

// The template's lines (ended by CR, LF or CR LF), each followed by CR LF.
std::string joinedWithCrLf(std::string_view raw);

} // namespace sentrovel
