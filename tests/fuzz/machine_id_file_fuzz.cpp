// The machine id file as the program reads it, from a real file.
//
// Properties: an id read is 32 lower-case hex digits and is the file's text without its
// line break; a file holding anything else is reported naming the file and is never
// overwritten.

#include "fuzz_check.h"
#include "history/machine_id.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    static const fuzz::ScratchFolder folder;
    const std::string bytes(fuzz::as_text(data, size));
    const std::string path = (folder.path() / "machine_id.txt").string();
    fuzz::write_file(path, bytes);
    const MachineIdOutcome outcome = load_or_create_machine_id(path);
    FUZZ_CHECK(fuzz::read_file(path) == bytes, "an existing machine id file was changed");
    if (!outcome.error.empty()) {
        FUZZ_CHECK(outcome.id.empty(), "an id beside an error");
        FUZZ_CHECK(outcome.error.find(path) != std::string::npos,
                   "an error that does not name the file");
        return 0;
    }
    FUZZ_CHECK(is_machine_id(outcome.id), "an id that is not 32 hex digits");
    std::string_view text = bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    FUZZ_CHECK(text == outcome.id, "an id other than the file's");
    return 0;
}
