// Every kind of public page in a real headless Chromium, at a phone's width (390 px) and a
// desktop's (1280 px): no sideways scrolling, no text running out of its box, no figure
// broken over two lines, no console error, text contrast of at least 4.5:1, and a screenshot
// of each kept beside the build.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server_client.h"
#include "test_support.h"

namespace quilvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The test skips itself when nothing exists at this path; no other place is searched.
constexpr const char* kChromium = "/usr/bin/chromium";

// Builds the part of the command that both uses share; the caller appends its action, the target
// and the redirections. The result is run by a shell, and the profile path stands in single
// quotes, so it must not contain one. Callers pass a different profile for each run, which keeps
// cached state and profile locks of one run away from the next.
std::string chromium(const fs::path& profile, const std::string& window_size) {
    // The test CA is not in Chromium's store; the certificate check is exercised elsewhere.
    return std::string(kChromium) +
           " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
           " --disable-background-networking --disable-component-update --disable-sync"
           " --ignore-certificate-errors --hide-scrollbars --user-data-dir='" +
           profile.string() + "' --window-size=" + window_size;
}

// Headless Chromium will not make its window narrower than 500 px, so the page is laid out
// in a frame of the width under test. The frame holds a copy of the served page (srcdoc,
// the same origin as the checker) so that the script can read its layout; the page itself
// runs no script.
constexpr const char* kChecker = R"js(
function luminance(colour) {
  const v = colour.match(/[\d.]+/g).map(Number);
  const f = c => { c /= 255; return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); };
  return { l: 0.2126 * f(v[0]) + 0.7152 * f(v[1]) + 0.0722 * f(v[2]), a: v.length > 3 ? v[3] : 1 };
}
function background(el, win) {
  for (let e = el; e; e = e.parentElement) {
    const c = win.getComputedStyle(e).backgroundColor;
    if (luminance(c).a > 0) return c;
  }
  return 'rgb(255, 255, 255)';
}
function check() {
  const frame = document.getElementById('page');
  const doc = frame.contentDocument, win = frame.contentWindow;
  const problems = [];
  const root = doc.documentElement;
  if (root.scrollWidth > win.innerWidth) problems.push('sideways scroll: ' + root.scrollWidth + ' > ' + win.innerWidth);
  for (const el of doc.body.querySelectorAll('*')) {
    if (el.closest('svg') || el.tagName === 'OPTION') continue;
    const style = win.getComputedStyle(el);
    const label = el.tagName + '.' + el.className + ' "' + el.textContent.trim().slice(0, 40) + '"';
    if (el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && style.overflowX === 'visible')
      problems.push('overflows its box: ' + label + ' ' + el.scrollWidth + ' > ' + el.clientWidth);
    if (el.matches('td.num')) {
      // A figure read across two lines is misread: columns too narrow for their numbers.
      const range = doc.createRange();
      range.selectNodeContents(el);
      const lines = new Set([...range.getClientRects()].map(r => Math.round(r.top)));
      if (lines.size > 1) problems.push('figure wraps: ' + label);
    }
    const text = [...el.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
    if (!text) continue;
    const box = el.getBoundingClientRect();
    if (box.right > win.innerWidth + 0.5) problems.push('past the right edge: ' + label);
    const fg = luminance(style.color).l, bg = luminance(background(el, win)).l;
    const ratio = (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
    if (ratio < 4.5) problems.push('contrast ' + ratio.toFixed(2) + ': ' + label);
  }
  const out = document.createElement('pre');
  out.id = 'report';
  out.textContent = problems.length ? problems.join('\n') : 'OK';
  document.body.appendChild(out);
}
)js";

// Returns void because ASSERT_TRUE needs that. A failure is recorded and leaves only this
// function; the caller goes on.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// Makes a whole page fit inside a double-quoted attribute, where only the quote and the ampersand
// have a meaning; angle brackets can stay. It works in one pass over the input, so the ampersands
// it adds are not escaped again. An entity already in the page, such as &lt;, becomes &amp;lt;,
// and the browser turns it back into the original text when it reads the attribute.
std::string attribute_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '"') {
            escaped += "&quot;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Gives the text between the first start marker and the next end marker after it. Without a start
// marker the result is empty; without an end marker it is all that follows the start.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const auto from = text.find(start);
    if (from == std::string::npos) {
        return {};
    }
    const auto to = text.find(end, from + start.size());
    return text.substr(from + start.size(),
                       to == std::string::npos ? std::string::npos : to - from - start.size());
}

// The checker's findings for html laid out width px wide; "OK" when there are none.
std::string layout_problems(const std::string& html, int width, const fs::path& work,
                            const std::string& name) {
    // The width is part of the name because the test later takes its phone screenshot from the 390
    // file.
    const fs::path page = work / (name + "-" + std::to_string(width) + "-check.html");
    // The frame's load event starts check(), so the layout is measured once the page inside has
    // been laid out. The frame keeps the width under test, whatever the window's own width.
    write_file(page,
               "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"page\" "
               "style=\"border:0;display:block\" width=\"" +
                   std::to_string(width) + "\" height=\"1600\" srcdoc=\"" +
                   attribute_escaped(html) + "\" onload=\"check()\"></iframe><script>" + kChecker +
                   "</script></body></html>");
    // This name has no width, so the second width overwrites the first; that is fine because the
    // file is read back before the function returns.
    const fs::path dom = work / (name + "-dom.html");
    // For a width of 390 the window is 500 px wide and the frame inside it 390; for 1280 both are
    // 1280. The virtual time budget gives the frame time to load and the checker time to add its
    // report before the DOM is dumped.
    const std::string command = chromium(work / ("profile-check-" + name + std::to_string(width)),
                                         std::to_string(std::max(width, 500)) + ",900") +
                                " --virtual-time-budget=5000 --dump-dom 'file://" + page.string() +
                                "' >'" + dom.string() + "' 2>/dev/null";
    // Failures come back as text, so the caller's comparison with "OK" fails and prints the
    // reason.
    if (test::run_command(command) != 0) {
        return "Chromium failed";
    }
    // The checker's source holds no such tag, as it creates the element by script, so the marker
    // appears in the dump only if check() ran to its end. An exception or a load that never
    // finished therefore shows as "no report" and cannot pass for "OK".
    const std::string report = between(test::read_file(dom), "<pre id=\"report\">", "</pre>");
    return report.empty() ? "no report" : report;
}

fs::path screenshot_path(const std::string& name, int width) {
    // These lie outside the test's temporary directory, so that they are still there after the
    // run. Creating the directory again when it exists does no harm.
    const fs::path shots = fs::path(QUILVANE_ARTIFACT_DIR) / "page-screenshots";
    fs::create_directories(shots);
    return shots / (name + "-" + std::to_string(width) + "px.png");
}

// Chromium's messages on its console while it loaded target, a screenshot of it kept at
// file, window wide and tall.
std::string shoot(const std::string& target, int window, int height, const fs::path& file,
                  const fs::path& work, const std::string& name) {
    // A picture left by an earlier run would otherwise satisfy the existence check below.
    fs::remove(file);
    const fs::path log = work / (name + "-" + std::to_string(window) + ".log");
    const std::string command =
        chromium(work / ("profile-shot-" + name + std::to_string(window)),
                 std::to_string(window) + "," + std::to_string(height)) +
        " --enable-logging=stderr --v=0 --virtual-time-budget=3000 --screenshot='" + file.string() +
        "' '" + target + "' >/dev/null 2>'" + log.string() + "'";
    // EXPECT and not ASSERT, since this function returns a value; the log is still read after a
    // failure.
    EXPECT_EQ(test::run_command(command), 0) << name;
    EXPECT_TRUE(fs::exists(file)) << file;
    std::string console;
    std::istringstream lines(test::read_file(log));
    for (std::string line; std::getline(lines, line);) {
        // The log also holds Chromium's own messages, which do not count. Only console lines are
        // kept, so an empty result means the page caused none.
        if (line.find(":CONSOLE") != std::string::npos) {
            console += line + "\n";
        }
    }
    return console;
}

nlohmann::json versioned_run(const std::string& cpu, const std::string& type, double seconds,
                             int threads, int logical, const std::string& os, bool busy = false) {
    nlohmann::json body{{"cpu_name", cpu},
                        {"type", type},
                        {"score", static_cast<int>(std::floor(300000.0 / seconds))},
                        {"threads", threads},
                        {"score_version", 2},
                        {"program_version", "2.0.1"},
                        {"time_seconds", seconds},
                        {"valid", true},
                        {"machine_id", "machine-id-that-stays-private"},
                        {"logical_processors", logical},
                        {"physical_cores", logical / 2},
                        {"os_name", os},
                        {"busy", busy}};
    if (busy) {
        body["other_load_percent"] = 38.5;
    } else {
        body["other_load_percent"] = 1.09648890394641;
    }
    return body;
}

// Fills a real server over HTTPS, then takes each kind of page through the same steps: fetch it,
// check status, size and private or unescaped text, measure its layout at both widths, and keep a
// screenshot of each. The layout check at 390 px has to come before the phone screenshot, which
// reuses the file it writes.
TEST(PagesInBrowser, EveryPageReadsWellOnAPhoneAndADesktop) {
    if (!fs::exists(kChromium)) {
        GTEST_SKIP() << "Chromium is not installed (" << kChromium
                     << "); install the chromium package to run this test";
    }
    test::TempDir dir;
    const test::TestCertificates certs = test::make_test_certificates(dir.path());
    const int port = test::free_loopback_port();
    auto arguments = test::https_arguments(port, certs, (dir.path() / "pages.db").string());
    // Nineteen submissions follow from one client, and every one must be accepted.
    arguments.insert(arguments.end(), {"--submit-limit", "0"});
    test::ServerProcess server(arguments, dir.path() / "server.log");
    ASSERT_TRUE(server.wait_until_listening(port, 10s)) << server.log();
    auto client = test::https_client(port, certs);

    const std::string linux_os = "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)";
    const std::string windows_os = "Windows 11 Pro 23H2 (Build 22631)";
    const std::string epyc = "AMD EPYC 7763 64-Core Processor";
    const std::string long_name =
        "Averyveryverylongprocessornamewithoutanyblanksatalltotestwrappingonphones";
    std::vector<nlohmann::json> runs;
    // Times from 95.6 to 103.3 seconds, so scores from 3138 down to 2904: enough runs to give the
    // processor page a real spread.
    for (int i = 0; i < 12; ++i) {
        runs.push_back(versioned_run(epyc, "single", 95.6 + 0.7 * i, 1, 2, linux_os));
    }
    runs.push_back(versioned_run(epyc, "multi", 48.3, 2, 2, linux_os));
    runs.push_back(versioned_run(epyc, "multi", 49.1, 2, 2, linux_os));
    runs.push_back(versioned_run(epyc, "single", 97.0, 1, 2, linux_os, true));
    runs.push_back(versioned_run("Intel(R) Core(TM) i9-14900K", "single", 62.0, 1, 32, windows_os));
    runs.push_back(versioned_run("Intel(R) Core(TM) i9-14900K", "multi", 3.9, 32, 32, windows_os));
    runs.push_back(
        versioned_run("<script>document.title='pwned'</script>", "multi", 12.0, 8, 16, windows_os));
    runs.push_back(versioned_run(long_name, "single", 150.0, 1, 4, linux_os));
    // The order of the list fixes the ids that the pages below ask for, so a new run belongs at
    // the end. The long name, for example, is the nineteenth run and is read as /result/19.
    for (const auto& run : runs) {
        const auto reply = client->Post("/api.php", run.dump(), "application/json");
        ASSERT_TRUE(reply);
        ASSERT_TRUE(test::accepted(reply->body)) << reply->body;
    }
    // Twelve single-core and two multi-core runs come first, so the busy one is the fifteenth.
    const std::string busy_id = "15";

    struct Page {
        std::string name;
        std::string target;
        int status;
        std::size_t max_bytes;
    };
    // Result 16 is the Intel single-core run, so compare-results sets two different processors
    // side by side. The last page is an error page, which has to read as well as the others.
    const std::vector<Page> pages = {
        {"front", "/", 200, 60 * 1024},
        {"front-search", "/?q=epyc+7763&os=linux", 200, 60 * 1024},
        {"result", "/result/1", 200, 30 * 1024},
        {"result-busy", "/result/" + busy_id, 200, 30 * 1024},
        {"result-long-name", "/result/19", 200, 30 * 1024},
        {"processor", "/processor?name=" + epyc, 200, 60 * 1024},
        {"compare-results", "/compare?a=1&b=16", 200, 30 * 1024},
        {"compare-processors", "/compare?cpu=" + epyc + "&cpu=Intel(R) Core(TM) i9-14900K", 200,
         30 * 1024},
        {"bad-query", "/?os=beos", 400, 30 * 1024},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        // The client escapes the blanks of a target itself; the browser is given them escaped.
        std::string target;
        // Only blanks are replaced. Characters such as & and the parentheses in the Intel name are
        // kept from the shell by the single quotes that shoot() puts around the target.
        for (const char c : page.target) {
            target += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        const auto reply = client->Get(page.target);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, page.status) << reply->body;
        EXPECT_LT(reply->body.size(), page.max_bytes);
        EXPECT_EQ(reply->body.find("machine-id-that-stays-private"), std::string::npos);
        // One processor is named as a script element; its name may appear on a page only in
        // escaped form.
        EXPECT_EQ(reply->body.find("<script>document"), std::string::npos);
        for (const int width : {390, 1280}) {
            SCOPED_TRACE(width);
            // The contrast is (lighter + 0.05) / (darker + 0.05), so black on white gives 1.05 /
            // 0.05 = 21 and anything below 4.5 is reported. The background is that of the nearest
            // ancestor that is not fully transparent, or white if there is none.
            EXPECT_EQ(layout_problems(reply->body, width, dir.path(), page.name), "OK");
        }
        // The desktop as served, the console watched; the phone as the checker laid it out
        // in its frame (the service forbids framing its own pages), cut to the frame's width.
        const std::string console =
            shoot("https://localhost:" + std::to_string(port) + target, 1280, 1000,
                  screenshot_path(page.name, 1280), dir.path(), page.name);
        // The 400 page is answered 400 on purpose, which Chromium reports.
        if (page.status == 200) {
            EXPECT_EQ(console, "");
        }
        const fs::path phone = screenshot_path(page.name, 390);
        // The window is 500 px wide, the narrowest Chromium allows, and 1600 tall like the frame.
        // The console text is ignored here because this is the checker's page and not the served
        // one.
        shoot("file://" + (dir.path() / (page.name + "-390-check.html")).string(), 500, 1600, phone,
              dir.path(), page.name);
        // Cuts away the 110 px to the right of the frame and writes the picture back under the
        // same name; +repage drops the old canvas size.
        EXPECT_EQ(test::run_command("convert '" + phone.string() +
                                    "' -crop 390x1600+0+0 +repage '" + phone.string() + "'"),
                  0);
        std::cout << "screenshots: " << screenshot_path(page.name, 1280).string() << " "
                  << phone.string() << "\n";
    }
}

}  // namespace
}  // namespace quilvane
