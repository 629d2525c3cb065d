// What a stop signal does to a run (see stop_signals.hpp).

#include "util/stop_signals.hpp"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "util/console.hpp"
#include "util/file_io.hpp"
#include "util/run_end.hpp"

namespace zorvel::util {

namespace {

enum StopState : int { outputs_pending = 0, closing_line_due = 1, closed = 2 };
volatile std::sig_atomic_t g_state = outputs_pending;
volatile std::sig_atomic_t g_recorded = 0;  // a signal that came while the closing line was due

// The signals that end a run from outside, with the names its last line gives them.
struct StopSignal {
    int sig;
    const char* name;
};
constexpr StopSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"},
};

// The stop signals as a set.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const StopSignal& s : kStopSignals) sigaddset(&set, s.sig);
    return set;
}

// A stop signal's action by the state of the run, with the stop signals held; it ends the process.
void act(int sig) {
    begin_last_words();
    if (g_state != outputs_pending) {
        flush_console_at_fault();
        ::_exit(console_failure() != 0 ? 1 : 0);
    }
    // The temporary files go first: the text may wait for a reader until the deadline.
    discard_outputs_at_fault();
    say_at_fault("\nERROR - Run interrupted by signal ");
    for (const StopSignal& s : kStopSignals)
        if (s.sig == sig) say_at_fault(s.name, std::strlen(s.name));
    say_at_fault(".\n");
    ::_exit(128 + sig);
}

// The action of a signal left to the console's writer, which runs it outside a handler.
void act_after_console_write(int sig) {
    const sigset_t set = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    act(sig);
}

// A stop signal: recorded while the closing line is due; left to the console's writer while
// a console write is in flight; any other acts at once.
void on_stop(int sig) {
    const int saved = errno;
    if (g_state == closing_line_due) {
        g_recorded = sig;
        return;
    }
    if (leave_signal_to_console_writer(sig)) {
        errno = saved;
        return;
    }
    act(sig);
}

}  // namespace

HoldStopSignals::HoldStopSignals() {
    const sigset_t set = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

HoldStopSignals::~HoldStopSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void install_stop_handlers() {
    static const bool installed = [] {
        set_console_signal_action(&act_after_console_write);
        struct sigaction sa {};
        sa.sa_handler = &on_stop;
        sa.sa_mask = stop_signals();
        // No SA_RESTART: a write(2) that a signal lands in must return to the console's writer.
        sa.sa_flags = 0;
        for (const StopSignal& s : kStopSignals) {
            struct sigaction before {};
            if (::sigaction(s.sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
            ::sigaction(s.sig, &sa, nullptr);
        }
        return true;
    }();
    (void)installed;
}

void stop_signals_at_run_start() {
    g_state = outputs_pending;
    g_recorded = 0;
}

void outputs_in_place() {
    if (g_state == outputs_pending) g_state = closing_line_due;
}

void closing_line_written() {
    if (g_state != closing_line_due) return;
    g_state = closed;
    if (g_recorded != 0) throw RunEnd{0};
}

}  // namespace zorvel::util
