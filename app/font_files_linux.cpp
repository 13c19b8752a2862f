#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <memory>
#include <optional>
#include <string>

#include "app/font_files.h"

namespace quilvane {

namespace {

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct MatchedFont {
    std::string family;
    std::string file;
};

// fontconfig's best match for a family name such as "sans-serif", at regular
// weight. A match always exists when any font is installed, but its family may
// differ from the one asked for.
std::optional<MatchedFont> match_font(FcConfig* config, const char* family_name) {
    const PatternPtr pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY,
                                        reinterpret_cast<const FcChar8*>(family_name))) {
        return std::nullopt;
    }
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    if (!match || result != FcResultMatch) {
        return std::nullopt;
    }
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    return MatchedFont{reinterpret_cast<const char*>(family), reinterpret_cast<const char*>(file)};
}

// The file of `preferred_family` when that family is installed, else the file
// of the generic family's match.
std::string find_font_file(FcConfig* config, const char* preferred_family,
                           const char* generic_family) {
    const std::optional<MatchedFont> preferred = match_font(config, preferred_family);
    if (preferred && strcasecmp(preferred->family.c_str(), preferred_family) == 0) {
        return preferred->file;
    }
    const std::optional<MatchedFont> generic = match_font(config, generic_family);
    return generic ? generic->file : std::string();
}

}  // namespace

FontFiles find_font_files() {
    const ConfigPtr config(FcInitLoadConfigAndFonts());
    if (!config) {
        return {};
    }
    return FontFiles{find_font_file(config.get(), "Segoe UI", "sans-serif"),
                     find_font_file(config.get(), "Consolas", "monospace")};
}

}  // namespace quilvane
