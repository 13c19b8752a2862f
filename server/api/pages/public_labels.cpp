#include "server/api/pages/public_labels.h"

namespace quilvane {

std::string processor_search_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        if (c == ' ' || c == '\t') {
            continue;
        }
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

std::string public_machine_label(const StoredResult& /*result*/) {
    // A machine id can be sent by anyone and names one installation: it stays inside.
    return {};
}

bool awaiting_review(const StoredResult& /*result*/) {
    // Names are not held for review yet: every stored name is public.
    return false;
}

}  // namespace quilvane
