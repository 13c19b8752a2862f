#include "history/file_replace.h"

#include <random>

namespace quilvane {

std::string temporary_name_beside(const std::string& target, unsigned attempt) {
    // Unique enough that two processes saving at once never share a file; the
    // exclusive create of the callers settles the rare collision by a retry.
    std::random_device random;
    return target + ".tmp-" + std::to_string(random()) + "-" + std::to_string(attempt);
}

bool replace_file_contents(const std::string& target, std::string_view content) {
    const auto temporary = write_temporary_beside(target, content);
    return temporary && replace_with_temporary(*temporary, target);
}

}  // namespace quilvane
