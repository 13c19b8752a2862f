#include "contract/cpu_name.h"

namespace quilvane {

namespace {

// ASCII white space only: the names are UTF-8 and no other byte may be taken apart.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string normalized_cpu_name(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    bool pending_blank = false;
    for (const char c : name) {
        if (is_blank(c)) {
            pending_blank = !result.empty();
            continue;
        }
        if (pending_blank) {
            result += ' ';
            pending_blank = false;
        }
        result += c;
    }
    return result;
}

bool same_cpu_name(std::string_view a, std::string_view b) {
    return normalized_cpu_name(a) == normalized_cpu_name(b);
}

}  // namespace quilvane
