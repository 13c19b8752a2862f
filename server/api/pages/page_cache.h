#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quilvane {

// Built pages by key, at most max_bytes of them (keys and pages): once full, the page asked
// for least recently goes first. Not safe to share between threads without a lock.
class PageCache {
  public:
    explicit PageCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // The page under key, which becomes the most recently asked for.
    std::optional<std::string> find(const std::string& key);
    // Keeps page under key (replacing one kept there); a page larger than the whole cache is
    // not kept.
    void keep(const std::string& key, std::string page);
    void clear();

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }

  private:
    using Entry = std::pair<std::string, std::string>;  // key, page

    void erase(std::list<Entry>::iterator entry);

    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently asked for first
    std::unordered_map<std::string, std::list<Entry>::iterator> by_key_;
};

}  // namespace quilvane
