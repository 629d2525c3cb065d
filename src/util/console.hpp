#pragma once
// The console: the only code that touches standard output and standard input (and standard
// error, for the one line that says standard output failed). Output is a byte stream; a text
// written without a line end leaves the cursor after it and the next text continues that line.
//
// The process's console keeps its text in a 64 KiB buffer of its own and hands it to standard
// output with write(2) when the buffer fills, before each read of the input, when it is flushed
// and from a signal handler's last words; on a terminal every text goes at once. No byte reaches
// standard output twice or out of its order, whatever signal lands during a write: a handler
// that lands while a write(2) is in flight leaves its action to the writer, which carries it
// out once the write has returned and its count is stored (leave_signal_to_console_writer).
// A non-blocking standard output is waited for with poll, never given up. The first write
// that fails (no space, an I/O error, EPIPE where SIGPIPE does not stop the process) is kept
// (console_failure) and said in one line on standard error, and every later text is dropped.
// A handler's last words never wait past a deadline for a reader: the text that cannot be
// written by then is given up. A console routed to other streams writes into them and flushes
// them at the same moments.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::util {

class Console {
public:
    // The process's console: standard output through the console's buffer, and the input.
    explicit Console(std::istream& in);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Writes the text as given, without a line end.
    void write(std::string_view text);
    // Writes the text and a line end.
    void line(std::string_view text = {});
    // Reads one line of the user's answer (line end removed); nullopt at end of input,
    // and from then on, when a line runs past kMaxAnswer bytes (an endless answer is
    // never held whole).
    std::optional<std::string> read_line();
    // The input was given up because a line ran past kMaxAnswer bytes.
    bool answer_too_long() const { return too_long_; }
    // Waits for Enter; the end of input counts as Enter.
    void wait_for_enter();
    // Ends a line left open by a prompt or trace (nothing when the line is complete).
    void finish_line();
    // Hands what has been written on to standard output or the output stream.
    void flush();
    bool line_complete() const { return line_complete_; }

    // Swaps in other streams, out nullptr for standard output (tests capture the console
    // this way); returns the old ones.
    std::pair<std::ostream*, std::istream*> redirect(std::ostream* out, std::istream& in);

private:
    // Writes the text into the output stream or the buffer.
    void put(std::string_view text);
    // Hands a finished text on where it must go at once.
    void text_done();

    std::ostream* out_ = nullptr;  // nullptr: standard output through the buffer
    std::istream* in_;
    bool to_terminal_ = false;  // standard output is a terminal (checked when it is taken on)
    bool line_complete_ = true;
    bool too_long_ = false;
};

// The longest answer line the console reads.
inline constexpr std::size_t kMaxAnswer = std::size_t{1} << 20;

// The process's console, over standard output and std::cin.
Console& console();

// For a signal handler's last words: writes to standard output what the process's console
// holds and has not written, with async-signal-safe calls alone, so that those words follow
// the whole log. Writes to a pipe, socket or terminal go in pieces of PIPE_BUF bytes once poll
// says there is room, so none blocks; what cannot be written by the deadline that
// begin_last_words set (or, without it, within kLastWordsWait of the call) is given up.
void flush_console_at_fault();

// For a signal handler's last words: writes n bytes of text to standard output after what the
// console holds and has not written, the same way and by the same deadline.
void say_at_fault(const char* text, std::size_t n);
// The same for a text literal.
template <std::size_t N>
void say_at_fault(const char (&text)[N]) {
    say_at_fault(text, N - 1);
}

// How long a handler's last words wait for a reader of standard output in all.
inline constexpr int kLastWordsWaitMs = 1500;

// For a signal handler that ends the process: starts the deadline of its last words and arms
// SIGALRM (from now on a wake-up that only interrupts a call) to cut a write that blocks in
// spite of poll, so that the handler ends within about two seconds whoever reads the console.
void begin_last_words();

// For a signal handler: true when a write(2) of the console's text is in flight (the handler
// cannot know how much of it reached standard output). The signal is then left to the writer,
// which calls the action given to set_console_signal_action as soon as the write has returned
// and its count is stored; a wake-up within a second cuts a write that began just after the
// writer looked for a signal. The first signal left counts. Every signal left ends the process.
bool leave_signal_to_console_writer(int sig);
// The action the writer carries out for a signal left to it; it does not return.
void set_console_signal_action(void (*act)(int sig));

// The errno of the first write to standard output that failed (no space, an I/O error, EPIPE
// where SIGPIPE is ignored or held), outside a handler's last words; 0 while none has.
int console_failure();

// A standard descriptor (0, 1 or 2) that the process was started without is opened on
// /dev/null, so that no file of the run takes its number and console text never lands in one.
void open_missing_standard_descriptors();

// An empty line, then the line: the way most messages are written.
void line_after_gap(std::string_view text);

// Test helper: routes the console to the given streams for its lifetime.
class ConsoleCapture {
public:
    ConsoleCapture(std::ostream& out, std::istream& in);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

private:
    std::pair<std::ostream*, std::istream*> saved_;
};

}  // namespace zorvel::util
