// settings.json as the program reads it, from a real file.
//
// Properties: a file that reads saves to one that reads equal; a file that cannot be read
// is reported in one line naming it, turns submitting off and is left as it was.

#include "fuzz_check.h"
#include "history/user_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    static const fuzz::ScratchFolder folder;
    const std::string bytes(fuzz::as_text(data, size));
    const std::string path = (folder.path() / "settings.json").string();
    fuzz::write_file(path, bytes);
    const LoadedSettings loaded = load_user_settings(path);
    if (!loaded.error.empty()) {
        FUZZ_CHECK(loaded.error.find(path) != std::string::npos,
                   "an error that does not name the file");
        FUZZ_CHECK(loaded.error.find('\n') == std::string::npos, "an error of several lines");
        FUZZ_CHECK(!submit_allowed(loaded), "submitting on after a file that cannot be read");
        FUZZ_CHECK(fuzz::read_file(path) == bytes, "a settings file changed by reading it");
        return 0;
    }
    std::string error;
    FUZZ_CHECK(save_user_settings(path, loaded.settings, error), "settings that cannot be saved");
    const LoadedSettings reread = load_user_settings(path);
    FUZZ_CHECK(reread.error.empty() && reread.settings.submit == loaded.settings.submit,
               "saved settings read differently");
    return 0;
}
