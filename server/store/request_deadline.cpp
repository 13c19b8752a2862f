#include "server/store/request_deadline.h"

namespace quilvane {

namespace {

// One per thread: a request runs from start to end on the thread that picked it up.
thread_local std::optional<RequestDeadline::Clock::time_point> current_deadline;

}  // namespace

RequestDeadline::RequestDeadline(Clock::time_point deadline) : outer_(current_deadline) {
    current_deadline = deadline;
}

RequestDeadline::~RequestDeadline() {
    current_deadline = outer_;
}

std::optional<RequestDeadline::Clock::time_point> RequestDeadline::current() {
    return current_deadline;
}

}  // namespace quilvane
