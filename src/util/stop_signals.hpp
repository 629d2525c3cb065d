#pragma once
// What a signal does to a run. Two kinds are handled:
//   stop signals      SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ: they end a run that has not
//                     completed with "ERROR - Run interrupted by signal <name>." and status
//                     128 + the signal's number;
//   ending signals    the other signals whose default action ends the process (SIGQUIT, SIGABRT,
//                     SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
//                     SIGPROF, SIGSYS, SIGTRAP, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the
//                     real-time signals): the process still ends by the signal's default action
//                     (its status and any core dump are the system's), after the console's text
//                     and, for a run that has not completed, "ERROR - Run ended by signal
//                     <name>." are written and its temporary outputs removed.
// The states, in the order a run passes them:
//   outputs_pending   (from the start) a signal removes every temporary output of the run, then
//                     writes the console's text and its line, and ends the process;
//                     while the outputs move into place the stop signals and the ending signals
//                     that only come from outside are held (HoldOutsideSignals), so none lands
//                     half way;
//   closing_line_due  the outputs are in place: a stop signal is recorded, and the run ends as
//                     the completed run it is once its closing line is written (status 0, no
//                     wait); an ending signal writes the console's text and ends the process;
//   closed            the closing line is written: a stop signal writes the console's text and
//                     ends the process with status 0 (1 when a console write had failed); an
//                     ending signal writes it and ends the process by its default action.
// The console's text is written once, every byte in order, whatever write a signal lands in,
// and a handler's writes give up within about two seconds when nobody reads them (console.hpp).
// A signal that the process was started ignoring stays ignored, and an ending signal that has a
// handler when they are installed (a sanitizer's) keeps it.

#include <csignal>
#include <ctime>

namespace zorvel::util {

// For its lifetime the stop signals and the ending signals that only come from outside wait
// (they are delivered when it ends).
class HoldOutsideSignals {
public:
    HoldOutsideSignals();
    ~HoldOutsideSignals();
    HoldOutsideSignals(const HoldOutsideSignals&) = delete;
    HoldOutsideSignals& operator=(const HoldOutsideSignals&) = delete;

private:
    sigset_t saved_;
};

// Sleeps for the span with the signals that a HoldOutsideSignals holds let in, so that a long
// wait inside such a hold (for another program's lock on an output) ends, as any other moment of
// the run, at a stop; outside a hold, a plain sleep.
void sleep_letting_signals_in(const timespec& span);

// Installs the handlers of the stop signals and the ending signals, once.
void install_signal_handlers();
// The start of a run: outputs_pending, no signal recorded.
void stop_signals_at_run_start();
// The run's outputs are all in place: closing_line_due.
void outputs_in_place();
// For a signal handler: ends the process at once with the status, by the system call itself.
// Not by _exit, nor by anything the compiler knows does not return: a sanitizer's hooks there
// (a leak check, the stack's bookkeeping) take locks that the interrupted code may hold.
void end_process_from_handler(int status);
// The run's closing line is written: closed; a signal recorded since the outputs moved ends
// the run here (RunEnd{0}), without a wait for Enter.
void closing_line_written();

}  // namespace zorvel::util
