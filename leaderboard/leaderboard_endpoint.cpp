/*
 * Fills the endpoint by position from build macros, so their order must follow
 * LeaderboardEndpoint's fields.
 */
#include "leaderboard/leaderboard_endpoint.h"

namespace quilvane {

LeaderboardEndpoint compiled_leaderboard_endpoint() {
    return LeaderboardEndpoint{QUILVANE_LEADERBOARD_HOST, QUILVANE_LEADERBOARD_PORT,
                               QUILVANE_LEADERBOARD_CA_FILE};
}

}  // namespace quilvane
