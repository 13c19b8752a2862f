/*
 * Answers the four public pages from the store, keeping finished pages and whole rankings in
 * memory. A request is parsed first, then the store's change token is read, and cached returns the
 * page kept for that token or runs the page's build function. The builds take rankings from
 * full_ranking, which also decides which processor names may be shown. token_, pages_ and
 * rankings_ belong together under mutex_: when cached meets another token it empties both caches.
 * Store failures become a 503, except that the plain front page can fall back on the rankings the
 * service holds.
 */
#include "server/api/pages/page_site.h"

#include <algorithm>
#include <limits>
#include <set>

#include "server/api/pages/compare_page.h"
#include "server/api/pages/front_page.h"
#include "server/api/pages/page_frame.h"
#include "server/api/pages/processor_page.h"
#include "server/api/pages/public_labels.h"
#include "server/api/pages/result_page.h"
#include "server/api/throttled_log.h"
#include "server/results/name_characters.h"
#include "server/store/page_queries.h"

namespace quilvane {

namespace {

constexpr const char* kHtmlType = "text/html; charset=utf-8";
// Bins of a histogram, and the bytes of pages kept between two changes: a page is at most a
// few tens of kilobytes, so several hundred pages.
constexpr std::size_t kHistogramBins = 24;
constexpr std::size_t kMaxCachedPageBytes = 16u << 20;
constexpr std::size_t kRecentResults = 20;
// The newest results read to find those 20 among them.
constexpr std::size_t kRecentCandidates = 200;
constexpr std::size_t kSystemsShown = 8;

ApiReply html_reply(std::string body) {
    return {200, kHtmlType, std::move(body)};
}

ApiReply bad_query(std::string_view message) {
    return {400, kHtmlType, message_page("Not understood", message)};
}

ApiReply not_found(std::string_view message) {
    return {404, kHtmlType, message_page("Not found", message)};
}

// The store's own error text goes to the log, while the reader gets a fixed message without it.
ApiReply unavailable(const StoreError& error) {
    log_storage_failure(error.what());
    return {503, kHtmlType,
            message_page("Unavailable",
                         "The leaderboard's storage cannot be reached just now; try again in a "
                         "minute.")};
}

// The place is the index plus one in a list taken to be in ranking order: a match at index 2 of 40
// rows gives place 3 of 40. Nothing is returned when no row has the key.
std::optional<RankPlace> place_of(const std::vector<RankingRow>& ranking, const std::string& key) {
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        if (processor_name_key(ranking[i].cpu) == key) {
            return RankPlace{i + 1, ranking.size(), ranking[i].avg_score};
        }
    }
    return std::nullopt;
}

// The names a ranking does not show yet: new ones and those held for review, counted only.
std::vector<RankingRow> waiting_names(const RankingSplit& split) {
    std::vector<RankingRow> rows = split.newcomers;
    rows.insert(rows.end(), split.held.begin(), split.held.end());
    return rows;
}

// Rows hold names while callers hold keys, so each row's name is turned into its key before the
// comparison.
bool lists_key(const std::vector<RankingRow>& rows, const std::string& key) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const RankingRow& row) { return processor_name_key(row.cpu) == key; });
}

}  // namespace

PageSite::PageSite(LeaderboardService& service) : service_(service), pages_(kMaxCachedPageBytes) {}

// The token must be read before the data that build reads. If the store changes in between, newer
// data is kept under the older token and dropped once the next token is seen; the other way round,
// an old page would pass as current.
std::string PageSite::cached(std::uint64_t token, const std::string& key,
                             const std::function<std::string()>& build) {
    {
        const std::lock_guard lock(mutex_);
        if (token == token_) {
            if (auto found = pages_.find(key)) {
                return std::move(*found);
            }
        }
    }
    // Built without the lock, because the build functions call full_ranking, which takes the same
    // non-recursive mutex and would deadlock. Two threads may therefore build the same page at
    // once; both results are valid for their token, and the later one is kept.
    std::string page = build();
    const std::lock_guard lock(mutex_);
    // Compared again, since another thread may have moved the caches to a different token during
    // the build.
    if (token != token_) {
        // What was kept belongs to another state of the store.
        token_ = token;
        pages_.clear();
        rankings_.clear();
    }
    pages_.keep(key, page);
    return page;
}

// Returns a shared pointer to an unchanging split, so a caller can go on reading it after another
// thread has emptied rankings_.
PageSite::Ranking PageSite::full_ranking(std::uint64_t token, RankingType type, int score_version,
                                         Deadline deadline) {
    {
        const std::lock_guard lock(mutex_);
        if (token == token_) {
            if (const auto found = rankings_.find({type, score_version});
                found != rankings_.end()) {
                return found->second;
            }
        }
    }
    // The store is read without holding the lock, so a slow statement does not block requests that
    // are answered from the caches.
    ISubmissionStore& store = service_.store();
    auto ranking = std::make_shared<const RankingSplit>(
        split_ranking(store.totals(type, score_version, deadline),
                      store.ranking_names(type, score_version, deadline), service_.policy(),
                      std::numeric_limits<std::size_t>::max()));
    // Kept only while token is the state the caches belong to. Moving them to a new token is left
    // to cached, which empties pages and rankings together; a ranking of another token is still
    // returned to its caller, just not kept.
    const std::lock_guard lock(mutex_);
    if (token == token_) {
        rankings_[{type, score_version}] = ranking;
    }
    return ranking;
}

std::vector<RankingRow> PageSite::filtered_ranking(std::uint64_t token, RankingType type,
                                                   int score_version, std::optional<OsFamily> os,
                                                   std::optional<std::int32_t> threads,
                                                   Deadline deadline) {
    const Ranking whole = full_ranking(token, type, score_version, deadline);
    // Without a filter the whole ranking is the answer, and no further statement is run.
    if (!os && !threads) {
        return whole->ranked;
    }
    std::vector<NetworkTotal> totals;
    service_.store().read_pages(deadline, [&](ISqlSession& session, const SqlDialect&) {
        totals = filtered_network_totals(session, type, score_version, os, threads);
    });
    // The figures of the matching results alone, for the processors the whole ranking ranks:
    // a filter narrows the list, it neither confirms nor holds a name.
    std::set<std::string> ranked;
    for (const RankingRow& row : whole->ranked) {
        ranked.insert(row.cpu);
    }
    // A copy of the service's policy, so the relaxed values hold for this split alone. A filter
    // can leave a ranked processor with results from a single network, which must not turn it back
    // into a newcomer, hence 1; with review_top at 0 no name is to be held for its place in the
    // narrowed list.
    SubmitPolicy narrowing = service_.policy();
    narrowing.confirm_networks = 1;
    narrowing.review_top = 0;
    std::vector<RankingRow> rows;
    for (RankingRow& row :
         split_ranking(totals, service_.store().ranking_names(type, score_version, deadline),
                       narrowing, std::numeric_limits<std::size_t>::max())
             .ranked) {
        // The relaxed policy would also let through names that the whole ranking keeps back, so
        // those are taken out here. The order from split_ranking is kept.
        if (ranked.contains(row.cpu)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// A processor without distributions is not public, as any_of over an empty list is false. One
// ranking that lists it is enough, and the search stops there.
bool PageSite::is_public_processor(std::uint64_t token, const std::string& key,
                                   const std::vector<ScoreDistribution>& distributions,
                                   Deadline deadline) {
    return std::any_of(distributions.begin(), distributions.end(), [&](const ScoreDistribution& d) {
        return lists_key(full_ranking(token, d.type, d.score_version, deadline)->ranked, key);
    });
}

// Called for the first page without filters, so no search is applied and page 1 is asked for. The
// list of recent results stays empty, because it would need the store.
ApiReply PageSite::front_from_memory(const FrontQuery& query, Deadline deadline) {
    // The rankings the service keeps serve while the store cannot be reached.
    auto single = service_.view(RankingType::single, query.score_version, deadline);
    auto multi = service_.view(RankingType::multi, query.score_version, deadline);
    FrontPageView view;
    view.query = query;
    view.single_core = page_of_ranking(single.split.ranked, {}, 1, view.single_matches);
    view.multi_core = page_of_ranking(multi.split.ranked, {}, 1, view.multi_matches);
    view.new_single_core = waiting_names(single.split);
    view.new_multi_core = waiting_names(multi.split);
    // An empty optional compares less than any value, so this is the greater of the two ages, and
    // it is empty only when both rankings are current.
    view.stale_for = std::max(single.stale_for, multi.stale_for);
    ApiReply reply = html_reply(render_front_page(view));
    if (view.stale_for) {
        reply.age = view.stale_for->count();
    }
    return reply;
}

ApiReply PageSite::front(std::string_view query, Deadline deadline) {
    const auto parsed = parse_front_query(query);
    if (!parsed.value) {
        return bad_query(parsed.error);
    }
    const FrontQuery& q = *parsed.value;
    // The score version does not count as a filter, so the first page of an older version also
    // qualifies.
    const bool first_plain_page = !q.filtered() && q.page == 1;
    std::uint64_t token = 0;
    try {
        token = service_.store().change_token(deadline);
    } catch (const StoreError& error) {
        if (first_plain_page) {
            try {
                // If the memory cannot serve it either, the inner failure is swallowed and the 503
                // below reports the original one.
                return front_from_memory(q, deadline);
            } catch (const StoreError&) {
            }
        }
        return unavailable(error);
    }
    try {
        if (first_plain_page) {
            // Keeps both rankings in the service's memory, from which this page and the
            // rankings are answered while the store cannot be reached.
            service_.view(RankingType::single, q.score_version, deadline);
            service_.view(RankingType::multi, q.score_version, deadline);
        }
        // The key is the query as sent, so two spellings of the same question are kept as two
        // pages. The path in front keeps the kinds of page apart in the one cache.
        return html_reply(cached(token, "/?" + std::string(query), [&] {
            FrontPageView view;
            view.query = q;
            view.single_core =
                page_of_ranking(filtered_ranking(token, RankingType::single, q.score_version,
                                                 q.os_family, std::nullopt, deadline),
                                q.search, q.page, view.single_matches);
            view.multi_core =
                page_of_ranking(filtered_ranking(token, RankingType::multi, q.score_version,
                                                 q.os_family, q.threads, deadline),
                                q.search, q.page, view.multi_matches);
            if (first_plain_page) {
                view.new_single_core = waiting_names(
                    *full_ranking(token, RankingType::single, q.score_version, deadline));
                view.new_multi_core = waiting_names(
                    *full_ranking(token, RankingType::multi, q.score_version, deadline));
                // Of processors already ranked only: a new or held name is not listed.
                std::vector<ResultListRow> newest;
                service_.store().read_pages(
                    deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
                        newest = newest_visible_results(session, dialect, kRecentCandidates);
                    });
                // Each result is checked against the ranking of its own type and score version,
                // which need not be the version this page shows.
                for (ResultListRow& row : newest) {
                    if (view.recent.size() < kRecentResults &&
                        lists_key(
                            full_ranking(token, row.type, row.score_version, deadline)->ranked,
                            processor_name_key(row.cpu_name))) {
                        view.recent.push_back(std::move(row));
                    }
                }
            }
            return render_front_page(view);
        }));
    } catch (const StoreError& error) {
        return unavailable(error);
    }
}

ApiReply PageSite::result(std::string_view id_text, Deadline deadline) {
    const auto id = parse_result_id(id_text);
    if (!id) {
        return not_found("No such result: a result is named by its number, such as /result/42.");
    }
    try {
        const std::uint64_t token = service_.store().change_token(deadline);
        bool missing = false;
        // The key uses the parsed number, so /result/7 and /result/007 share one page.
        std::string page = cached(token, "/result/" + std::to_string(*id), [&] {
            const auto stored = service_.store().result(*id, deadline);
            // A hidden result is answered exactly like one that does not exist, so the reply does
            // not reveal it.
            if (!stored || stored->hidden) {
                missing = true;
                return std::string();
            }
            ResultPageView view;
            view.result = *stored;
            const Submission& s = stored->submission;
            const std::string key = processor_name_key(s.cpu_name);
            const Ranking ranking = full_ranking(token, s.type, s.score_version, deadline);
            // Empty when the processor is not ranked; only then can awaiting_review be set below.
            view.rank = place_of(ranking->ranked, key);
            service_.store().read_pages(deadline, [&](ISqlSession& session, const SqlDialect&) {
                view.scores_below =
                    counted_scores_below(session, key, s.type, s.score_version, s.score);
                view.distribution =
                    score_distribution(session, key, s.type, s.score_version, kHistogramBins);
            });
            // Its name is new or held for the operator: only this page, the one its sender
            // was given, shows it.
            view.awaiting_review =
                !view.rank && (lists_key(ranking->newcomers, key) || lists_key(ranking->held, key));
            return render_result_page(view);
        });
        // missing is set only when the build ran in this request. The empty page it returned is
        // kept too, so a later request recognises the same answer by the empty text.
        if (missing || page.empty()) {
            return not_found("No such result.");
        }
        return html_reply(std::move(page));
    } catch (const StoreError& error) {
        return unavailable(error);
    }
}

ApiReply PageSite::processor(std::string_view query, Deadline deadline) {
    const auto parsed = parse_processor_query(query);
    if (!parsed.value) {
        return bad_query(parsed.error);
    }
    const ProcessorQuery& q = *parsed.value;
    try {
        const std::uint64_t token = service_.store().change_token(deadline);
        bool missing = false;
        std::string page =
            cached(token, "/processor?" + q.name + "\n" + std::to_string(q.page), [&] {
                ProcessorPageView view;
                view.cpu = q.name;
                view.page = q.page;
                const std::string key = processor_name_key(q.name);
                service_.store().read_pages(
                    deadline, [&](ISqlSession& session, const SqlDialect& dialect) {
                        view.result_count = visible_result_count(session, key);
                        // Ends the reads early; the check after them then answers not found
                        // without looking at any ranking.
                        if (view.result_count == 0) {
                            return;
                        }
                        view.distributions = score_distributions(session, key, kHistogramBins);
                        view.systems = systems_seen(session, key, kSystemsShown);
                        // Skips the results of the earlier pages: page 3 starts after 100 rows at
                        // 50 per page.
                        view.newest = newest_results_of(session, dialect, key, kResultPageRows,
                                                        (q.page - 1) * kResultPageRows);
                    });
                // A name no ranking lists yet is text anyone could have posted.
                if (view.result_count == 0 ||
                    !is_public_processor(token, key, view.distributions, deadline)) {
                    missing = true;
                    return std::string();
                }
                return render_processor_page(view);
            });
        if (missing || page.empty()) {
            return not_found("No results of this processor.");
        }
        return html_reply(std::move(page));
    } catch (const StoreError& error) {
        return unavailable(error);
    }
}

ApiReply PageSite::compare(std::string_view query, Deadline deadline) {
    const auto parsed = parse_compare_query(query);
    if (!parsed.value) {
        return bad_query(parsed.error);
    }
    const CompareQuery& q = *parsed.value;
    try {
        const std::uint64_t token = service_.store().change_token(deadline);
        std::string missing;
        std::string page = cached(token, "/compare?" + std::string(query), [&] {
            if (q.results) {
                const auto a = service_.store().result(q.results->first, deadline);
                const auto b = service_.store().result(q.results->second, deadline);
                if (!a || a->hidden || !b || b->hidden) {
                    // Names the first of the two that cannot be shown, also when both cannot. The
                    // text lives outside the cache, so a later request served from the kept empty
                    // page gets the general message instead.
                    missing =
                        "No such result: " +
                        std::to_string(!a || a->hidden ? q.results->first : q.results->second) +
                        ".";
                    return std::string();
                }
                return render_result_comparison({*a, *b});
            }
            // The parser sets processors whenever results is empty, so it can be read here without
            // a test.
            ProcessorComparison comparison{q.processors->first, q.processors->second, {}, {}};
            service_.store().read_pages(deadline, [&](ISqlSession& session, const SqlDialect&) {
                comparison.a_distributions =
                    score_distributions(session, processor_name_key(comparison.a), kHistogramBins);
                comparison.b_distributions =
                    score_distributions(session, processor_name_key(comparison.b), kHistogramBins);
            });
            // Only processors a ranking lists are compared by name.
            if (!is_public_processor(token, processor_name_key(comparison.a),
                                     comparison.a_distributions, deadline)) {
                // Emptied rather than refused, so the other processor can still be shown, and an
                // unranked name looks the same as one without results.
                comparison.a_distributions.clear();
            }
            if (!is_public_processor(token, processor_name_key(comparison.b),
                                     comparison.b_distributions, deadline)) {
                comparison.b_distributions.clear();
            }
            return render_processor_comparison(comparison);
        });
        if (!missing.empty() || page.empty()) {
            return not_found(missing.empty() ? "Nothing to compare." : missing);
        }
        return html_reply(std::move(page));
    } catch (const StoreError& error) {
        return unavailable(error);
    }
}

}  // namespace quilvane
