#pragma once
// What a stop signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ) does to a run. The states, in
// the order a run passes them:
//   outputs_pending   (from the start) the signal removes every temporary output of the run,
//                     writes the console's text and "ERROR - Run interrupted by signal <name>.",
//                     and ends the process with 128 + the signal's number;
//                     while the outputs move into place the stop signals are held
//                     (HoldStopSignals), so none lands half way;
//   closing_line_due  the outputs are in place: a signal is recorded, and the run ends as the
//                     completed run it is once its closing line is written (status 0, no wait);
//   closed            the closing line is written: a signal writes the console's text and ends
//                     the process with status 0 (1 when a console write had
//                     failed).
// The console's text is written once, every byte in order, whatever write a signal lands in,
// and a handler's writes give up within about two seconds when nobody reads them (console.hpp).
// A signal that the process was started ignoring stays ignored.

#include <csignal>

namespace zorvel::util {

// For its lifetime the stop signals wait (they are delivered when it ends).
class HoldStopSignals {
public:
    HoldStopSignals();
    ~HoldStopSignals();
    HoldStopSignals(const HoldStopSignals&) = delete;
    HoldStopSignals& operator=(const HoldStopSignals&) = delete;

private:
    sigset_t saved_;
};

// Installs the handler of the stop signals, once.
void install_stop_handlers();
// The start of a run: outputs_pending, no signal recorded.
void stop_signals_at_run_start();
// The run's outputs are all in place: closing_line_due.
void outputs_in_place();
// The run's closing line is written: closed; a signal recorded since the outputs moved ends
// the run here (RunEnd{0}), without a wait for Enter.
void closing_line_written();

}  // namespace zorvel::util
