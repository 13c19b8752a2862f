/*
 * Supplies CR LF as the native line break for Windows.
 */
#include "history/history_format.h"

namespace quilvane {

extern const std::string_view kNativeLineBreak = "\r\n";

}  // namespace quilvane
