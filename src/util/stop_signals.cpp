// What a signal does to a run (see stop_signals.hpp).

#include "util/stop_signals.hpp"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "util/console.hpp"
#include "util/file_io.hpp"
#include "util/run_end.hpp"

namespace zorvel::util {

namespace {

enum StopState : int { outputs_pending = 0, closing_line_due = 1, closed = 2 };
volatile std::sig_atomic_t g_state = outputs_pending;
volatile std::sig_atomic_t g_recorded = 0;  // a signal that came while the closing line was due

// A handled signal with the name its line gives it; faults are the ones the code itself may
// raise, which are never held (a held fault kills the process at once).
struct NamedSignal {
    int sig;
    const char* name;
    bool fault = false;
};
constexpr NamedSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"},
};
constexpr NamedSignal kEndingSignals[] = {
    {SIGQUIT, "SIGQUIT"},     {SIGABRT, "SIGABRT"},     {SIGSEGV, "SIGSEGV", true},   {SIGBUS, "SIGBUS", true},
    {SIGFPE, "SIGFPE", true}, {SIGILL, "SIGILL", true}, {SIGUSR1, "SIGUSR1"},         {SIGUSR2, "SIGUSR2"},
    {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},         {SIGSYS, "SIGSYS", true},
    {SIGTRAP, "SIGTRAP", true}, {SIGXCPU, "SIGXCPU"},   {SIGIO, "SIGIO"},             {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"},
};

// The signal mask from before the outermost HoldOutsideSignals in force; null when none is.
const sigset_t* g_unheld = nullptr;

// An alternate stack for the handler, so that a fault from a stack overflow still gets it.
alignas(16) char g_handler_stack[std::size_t{64} << 10];

// True for a stop signal.
bool is_stop_signal(int sig) {
    for (const NamedSignal& s : kStopSignals)
        if (s.sig == sig) return true;
    return false;
}

// The signals held while the outputs move: the stop signals and the ending signals that only
// come from outside.
sigset_t held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const NamedSignal& s : kStopSignals) sigaddset(&set, s.sig);
    for (const NamedSignal& s : kEndingSignals)
        if (!s.fault) sigaddset(&set, s.sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// The name of a handled signal that has one; nullptr for a real-time signal.
const char* signal_name(int sig) {
    for (const NamedSignal& s : kStopSignals)
        if (s.sig == sig) return s.name;
    for (const NamedSignal& s : kEndingSignals)
        if (s.sig == sig) return s.name;
    return nullptr;
}

// Writes the signal's name, async-signal-safe; a real-time signal is "SIGRTMIN+<n>".
void say_signal_name(int sig) {
    if (const char* name = signal_name(sig); name != nullptr) return say_at_fault(name, std::strlen(name));
    char digits[16];
    char* p = std::end(digits);
    int n = sig - SIGRTMIN;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    say_at_fault("SIGRTMIN+");
    say_at_fault(p, static_cast<std::size_t>(std::end(digits) - p));
}

// Ends the process by the signal's default action. A fault of the code (refault) is left to
// come back when its instruction runs again, so that the system sees the fault itself.
void end_by_default_action(int sig, bool refault) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    if (refault) return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    end_process_from_handler(128 + sig);
}

// A signal's action by the state of the run, with every handled signal held; it ends the
// process but for a fault of the code, which it leaves to come back (refault).
void act(int sig, bool refault) {
    begin_last_words();
    const bool pending = g_state == outputs_pending;
    if (pending) {
        // The temporary files go first: the text may wait for a reader until the deadline.
        discard_outputs_at_fault();
        if (is_stop_signal(sig))
            say_at_fault("\nERROR - Run interrupted by signal ");
        else
            say_at_fault("\nERROR - Run ended by signal ");
        say_signal_name(sig);
        say_at_fault(".\n");
    } else {
        flush_console_at_fault();
    }
    if (!is_stop_signal(sig)) return end_by_default_action(sig, refault);
    end_process_from_handler(pending ? 128 + sig : console_failure() != 0 ? 1 : 0);
}

// The action of a signal left to the console's writer, which runs it outside a handler.
void act_after_console_write(int sig) {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    act(sig, false);
}

// True for a fault raised by the code itself (not sent), which comes back when the
// instruction runs again.
bool fault_of_the_code(int sig, const siginfo_t* info) {
    return (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info != nullptr && info->si_code > 0;
}

// A handled signal: a stop signal while the closing line is due is recorded; one that lands
// while a console write is in flight is left to the writer (a fault of the code never is);
// any other acts at once.
void on_signal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    if (is_stop_signal(sig) && g_state == closing_line_due) {
        g_recorded = sig;
        return;
    }
    const bool refault = fault_of_the_code(sig, info);
    const bool synchronous = refault || ((sig == SIGTRAP || sig == SIGSYS) && info != nullptr && info->si_code > 0);
    if (!synchronous && leave_signal_to_console_writer(sig)) {
        errno = saved;
        return;
    }
    act(sig, refault);
}

// Installs the handler for the signal unless the process was started ignoring it, or (keep
// true) another handler is already there.
void install(int sig, const struct sigaction& sa, bool keep) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    if (keep && before.sa_handler != SIG_DFL) return;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

HoldOutsideSignals::HoldOutsideSignals() {
    const sigset_t set = held_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
    if (g_unheld == nullptr) g_unheld = &saved_;
}

HoldOutsideSignals::~HoldOutsideSignals() {
    if (g_unheld == &saved_) g_unheld = nullptr;
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void sleep_letting_signals_in(const timespec& span) {
    if (g_unheld == nullptr) {
        ::nanosleep(&span, nullptr);
        return;
    }
    // The mask is set and the sleep begun in one step, so that no signal slips in between.
    ::ppoll(nullptr, 0, &span, g_unheld);
}

void install_signal_handlers() {
    static const bool installed = [] {
        stack_t existing{};
        if (::sigaltstack(nullptr, &existing) == 0 && (existing.ss_flags & SS_DISABLE) != 0) {
            stack_t own{};
            own.ss_sp = g_handler_stack;
            own.ss_size = sizeof g_handler_stack;
            ::sigaltstack(&own, nullptr);
        }
        set_console_signal_action(&act_after_console_write);
        struct sigaction sa {};
        sa.sa_sigaction = &on_signal;
        // No SA_RESTART: a write(2) that a signal lands in must return to the console's writer.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigfillset(&sa.sa_mask);
        for (const NamedSignal& s : kStopSignals) install(s.sig, sa, false);
        for (const NamedSignal& s : kEndingSignals) install(s.sig, sa, true);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, sa, true);
        return true;
    }();
    (void)installed;
}

void end_process_from_handler(int status) { ::syscall(SYS_exit_group, status); }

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
