// The service's submission parser on any body.
//
// Properties: a body is refused with a reason or read as a submission within the limits;
// a submission written back as JSON reads as the same submission (names already in their
// stored form stay as they are); a refusal names its reason.

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "server/results/submission.h"

namespace quilvane {
namespace {

// Writes a submission as a JSON body that the parser should read back to the same values. The five
// keys listed first are written whatever they hold. An unversioned score gets no `score_version`
// key, so the round trip also needs a body without that key to read as kUnversioned.
std::string body_of(const Submission& s) {
    nlohmann::json body = {{"cpu_name", s.cpu_name},
                           {"type", std::string(ranking_type_text(s.type))},
                           {"score", s.score},
                           {"threads", s.threads},
                           {"busy", s.busy}};
    if (s.score_version != kUnversioned) {
        body["score_version"] = s.score_version;
    }
    // Writes an optional field when it holds a value. The test is for presence, not for the value
    // itself, so a `valid` that is known to be false is still written.
    const auto put = [&body](const char* key, const auto& value) {
        if (value) {
            body[key] = *value;
        }
    };
    put("program_version", s.program_version);
    put("time_seconds", s.time_seconds);
    put("valid", s.valid);
    put("machine_id", s.machine_id);
    put("logical_processors", s.logical_processors);
    put("physical_cores", s.physical_cores);
    put("os_name", s.os_name);
    put("other_load_percent", s.other_load_percent);
    // With its default error handling, dump() throws on text that is not valid UTF-8. Nothing here
    // catches that, so a parser that let such a name through would end the run.
    return body.dump();
}

// Optionals are compared as a whole: an absent value equals another absent one and differs from a
// zero or an empty text. A field added to Submission belongs both here and in body_of: missing
// here, its loss goes unnoticed; missing there, this comparison fails once the field is set.
bool same(const Submission& a, const Submission& b) {
    return a.cpu_name == b.cpu_name && a.type == b.type && a.score == b.score &&
           a.threads == b.threads && a.score_version == b.score_version &&
           a.program_version == b.program_version && a.time_seconds == b.time_seconds &&
           a.valid == b.valid && a.machine_id == b.machine_id &&
           a.logical_processors == b.logical_processors && a.physical_cores == b.physical_cores &&
           a.os_name == b.os_name && a.busy == b.busy &&
           a.other_load_percent == b.other_load_percent;
}

void check_limits(const Submission& s) {
    FUZZ_CHECK(!s.cpu_name.empty() && s.cpu_name.size() <= kMaxCpuNameBytes, "name length");
    FUZZ_CHECK(s.score >= kMinScore && s.score <= kMaxScore, "score range");
    FUZZ_CHECK(s.threads >= 1 && s.threads <= kMaxThreads, "threads range");
    // The ceiling grows with the thread count, so a score inside the overall range can still be
    // too high for a run on few threads.
    FUZZ_CHECK(s.score <= kMaxScorePerThread * s.threads, "score per thread");
    FUZZ_CHECK(s.score_version >= kUnversioned && s.score_version <= kNewestScoreVersion,
               "score version");
    // An absent optional passes; the limit applies once there is a value.
    FUZZ_CHECK(!s.os_name || s.os_name->size() <= kMaxOsNameBytes, "system name length");
    FUZZ_CHECK(!s.program_version || s.program_version->size() <= kMaxShortTextBytes,
               "program version length");
    FUZZ_CHECK(!s.machine_id || s.machine_id->size() <= kMaxShortTextBytes, "machine id length");
}

}  // namespace
}  // namespace quilvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quilvane;
    const ParsedSubmission parsed = parse_submission(fuzz::as_text(data, size));
    if (parsed.status != ParsedSubmission::Status::valid) {
        FUZZ_CHECK(!parsed.error.empty(), "a refusal without a reason");
        return 0;
    }
    check_limits(parsed.submission);
    // The first parse may have changed the names, so the text written back is compared with that
    // first result and not with the raw input.
    const std::string again = body_of(parsed.submission);
    const ParsedSubmission reread = parse_submission(again);
    FUZZ_CHECK(reread.status == ParsedSubmission::Status::valid, "written back, it is refused");
    FUZZ_CHECK(same(reread.submission, parsed.submission), "written back, it reads differently");
    return 0;
}
