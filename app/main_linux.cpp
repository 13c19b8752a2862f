#include "app/window_program.h"

int main() {
    return quilvane::run_window_program(quilvane::compiled_leaderboard_endpoint());
}
