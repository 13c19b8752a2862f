// history.json as the program reads it: the parser alone, then the store on a real file.
//
// Properties: a history that reads writes back (with either line break) to one that reads
// equal, and writing is stable; the store loads what the parser reads, saves it to a file
// that loads equal, and a file it cannot read is kept byte for byte under another name
// before anything is written over it.

#include <sstream>

#include "fuzz_check.h"
#include "history/history_format.h"
#include "history/history_store.h"

namespace quilvane {
namespace {

std::optional<std::vector<HistoryEntry>> parse_text(const std::string& text) {
    std::istringstream in(text);
    return parse_history(in);
}

const fuzz::ScratchFolder& folder() {
    static const fuzz::ScratchFolder instance;
    return instance;
}

// The file's bytes are somewhere in the folder, under whatever name.
bool kept_in_folder(const std::string& bytes) {
    for (const auto& entry : std::filesystem::directory_iterator(folder().path())) {
        if (entry.is_regular_file() && fuzz::read_file(entry.path()) == bytes) {
            return true;
        }
    }
    return false;
}

void check_store(const std::string& bytes, const std::optional<std::vector<HistoryEntry>>& parsed) {
    folder().clear();
    const std::string path = (folder().path() / "history.json").string();
    fuzz::write_file(path, bytes);
    HistoryStore store(path);
    store.load();
    FUZZ_CHECK(store.has_unreadable_file() == !parsed, "the store and the parser disagree");
    if (!parsed) {
        FUZZ_CHECK(store.entries().empty(), "runs from a file that cannot be read");
        store.append(HistoryEntry{});
        FUZZ_CHECK(kept_in_folder(bytes), "an unreadable history was overwritten");
        return;
    }
    FUZZ_CHECK(store.entries() == *parsed, "the store reads other runs than the parser");
    FUZZ_CHECK(store.save(), "a history that loaded cannot be saved");
    HistoryStore reread(path);
    reread.load();
    FUZZ_CHECK(!reread.has_unreadable_file() && reread.entries() == *parsed,
               "a saved history loads differently");
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const std::string text(fuzz::as_text(data, size));
    const auto parsed = parse_text(text);
    if (parsed) {
        const std::string written = serialize_history(*parsed, "\n");
        const auto reread = parse_text(written);
        FUZZ_CHECK(reread && *reread == *parsed, "a written history reads differently");
        FUZZ_CHECK(serialize_history(*reread, "\n") == written, "writing is not stable");
        const auto crlf = parse_text(serialize_history(*parsed, "\r\n"));
        FUZZ_CHECK(crlf && *crlf == *parsed, "a history with CR LF reads differently");
    }
    // The store's file work costs far more than the parse: every history that reads goes
    // through it, of those that do not one in eight (chosen by length, so a rerun repeats it).
    if (parsed || size % 8 == 0) {
        check_store(text, parsed);
    }
    return 0;
}
