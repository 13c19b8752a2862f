/*
 * Keeps pages in a list ordered by use, with a map from key to list position and a running byte
 * count. The three must change together. Reading moves a page to the front, and room is made from
 * the back.
 */
#include "server/api/pages/page_cache.h"

#include <iterator>

namespace quilvane {

namespace {

std::size_t entry_bytes(const std::string& key, const std::string& page) {
    return key.size() + page.size();
}

}  // namespace

std::optional<std::string> PageCache::find(const std::string& key) {
    const auto found = by_key_.find(key);
    if (found == by_key_.end()) {
        return std::nullopt;
    }
    // splice relinks the node without copying it, so the iterator in by_key_ stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void PageCache::keep(const std::string& key, std::string page) {
    // The old page goes before the size check, so an oversized replacement leaves nothing under
    // the key.
    if (const auto found = by_key_.find(key); found != by_key_.end()) {
        erase(found->second);
    }
    const std::size_t size = entry_bytes(key, page);
    if (size > max_bytes_) {
        return;
    }
    // size fits the limit here, so the loop ends at the latest when the list is empty.
    while (bytes_ + size > max_bytes_) {
        erase(std::prev(entries_.end()));
    }
    entries_.emplace_front(key, std::move(page));
    by_key_.emplace(key, entries_.begin());
    bytes_ += size;
}

void PageCache::clear() {
    by_key_.clear();
    entries_.clear();
    bytes_ = 0;
}

void PageCache::erase(std::list<Entry>::iterator entry) {
    bytes_ -= entry_bytes(entry->first, entry->second);
    // The key is read from the list node, so the node must be erased last.
    by_key_.erase(entry->first);
    entries_.erase(entry);
}

}  // namespace quilvane
