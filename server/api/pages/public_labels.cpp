#include "server/api/pages/public_labels.h"

#include "server/results/name_characters.h"

namespace quilvane {

std::string processor_search_key(std::string_view name) {
    // The rankings' own key, without the blanks it keeps between words.
    std::string key = processor_name_key(name);
    std::erase_if(key, [](char c) { return c == ' '; });
    return key;
}

}  // namespace quilvane
