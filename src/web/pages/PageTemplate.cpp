#include "PageTemplate.h"

#include <algorithm>
#include <utility>

namespace sentrovel {

void replacePlaceholder(std::string& page, std::string_view placeholder, std::string_view value) {
    if (placeholder.empty())
        return;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, from)) {
        result.append(page, from, at - from).append(value);
        from = at + placeholder.size();
    }
    if (from == 0)
        return;
    result.append(page, from);
    page = std::move(result);
}

std::string buildPage(std::string templateText, const std::vector<Replacement>& replacements) {
    std::string page = std::move(templateText);
    for (const auto& [placeholder, value] : replacements)
        replacePlaceholder(page, placeholder, value);
    return page;
}

PreparedPage::PreparedPage(std::string text, std::vector<std::string> placeholders)
    : text_(std::move(text)), placeholders_(std::move(placeholders)) {
    pieces_.push_back({text_, none});
    for (std::size_t slot = 0; slot < placeholders_.size(); ++slot) {
        const std::string& placeholder = placeholders_[slot];
        if (placeholder.empty())
            continue;
        std::vector<Piece> split;
        for (auto& piece : pieces_) {
            if (piece.slot != none) {
                split.push_back(std::move(piece));
                continue;
            }
            std::size_t from = 0;
            for (std::size_t at = piece.text.find(placeholder); at != std::string::npos;
                 at = piece.text.find(placeholder, from)) {
                split.push_back({piece.text.substr(from, at - from), none});
                split.push_back({{}, slot});
                from = at + placeholder.size();
            }
            split.push_back({piece.text.substr(from), none});
        }
        pieces_ = std::move(split);
    }
    std::erase_if(pieces_, [](const Piece& piece) { return piece.slot == none && piece.text.empty(); });
    for (const auto& piece : pieces_)
        size_ += piece.text.size();
    joinable_ = std::none_of(pieces_.begin(), pieces_.end(), [&](const Piece& piece) {
        return piece.slot != none && mayBeginAPlaceholder(&piece - pieces_.data());
    });
}

// Whether text, from a "%" to the end of its piece, may be the beginning of a placeholder that
// what follows the piece would complete. A "%" that other text follows ("100%;", "%1 s ago") begins
// none; nor does one that begins a whole placeholder, which is that placeholder's own.
bool PreparedPage::beginsAPlaceholder(std::string_view text) const {
    return std::any_of(placeholders_.begin(), placeholders_.end(), [text](const std::string& placeholder) {
        return text.size() < placeholder.size() && placeholder.starts_with(text);
    });
}

// Whether the text before the slot at piece, as it stands when that slot takes its value (earlier
// slots hold their values, later ones their placeholders), may hold the beginning of a placeholder
// that the value would complete ("%%Si" before "teId"). Values count as empty (they hold no "%"),
// so the look reaches further back than any placeholder could.
bool PreparedPage::mayBeginAPlaceholder(std::ptrdiff_t piece) const {
    std::size_t longest = 0;
    for (const auto& placeholder : placeholders_)
        longest = std::max(longest, placeholder.size());
    const std::size_t slot = pieces_[std::size_t(piece)].slot;
    std::size_t looked = 0;
    for (auto at = piece - 1; at >= 0 && looked < longest; --at) {
        const Piece& before = pieces_[std::size_t(at)];
        if (before.slot != none && before.slot < slot)
            continue;
        const std::string_view text = before.slot == none ? before.text : placeholders_[before.slot];
        const std::size_t tail = std::min(text.size(), longest - looked);
        for (auto percent = text.find('%', text.size() - tail); percent != std::string_view::npos;
             percent = text.find('%', percent + 1))
            if (beginsAPlaceholder(text.substr(percent)))
                return true;
        looked += text.size();
    }
    return false;
}

std::string PreparedPage::build(const std::vector<std::string>& values) const {
    const bool valuesPlain = std::none_of(values.begin(), values.end(), [](const std::string& value) {
        return value.find('%') != std::string::npos;
    });
    if (!joinable_ || !valuesPlain) {
        std::string page = text_;
        for (std::size_t slot = 0; slot < placeholders_.size(); ++slot)
            replacePlaceholder(page, placeholders_[slot], values[slot]);
        return page;
    }
    std::size_t size = size_;
    for (const auto& piece : pieces_)
        if (piece.slot != none)
            size += values[piece.slot].size();
    std::string page;
    page.reserve(size);
    for (const auto& piece : pieces_)
        page += piece.slot == none ? piece.text : values[piece.slot];
    return page;
}

std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace sentrovel
