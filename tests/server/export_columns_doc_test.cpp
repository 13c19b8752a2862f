// docs/export-columns.md is what the service says of its exports' columns.
#include <gtest/gtest.h>

#include <fstream>

#include "server/api/export_schema.h"
#include "test_support.h"

namespace quilvane {
namespace {

TEST(ExportColumnsDoc, TheDocumentIsTheServicesOwnList) {
    const std::filesystem::path document = QUILVANE_DOCS_DIR "/export-columns.md";
    const std::string expected = export_schema_markdown();
    const std::string written =
        std::filesystem::exists(document) ? test::read_file(document) : std::string();
    if (written != expected) {
        // What the file should hold, to copy over it.
        std::ofstream(std::filesystem::current_path() / "export-columns.md") << expected;
        ADD_FAILURE() << document << " differs from the columns the service exports; the list "
                      << "it should hold is in " << std::filesystem::current_path()
                      << "/export-columns.md";
    }
}

}  // namespace
}  // namespace quilvane
