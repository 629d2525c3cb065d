#include "util/console.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvel::util {

namespace {

// 64 KiB, a pipe's default capacity: a full buffer is one write(2) that an empty pipe takes
// whole, and the 4.7 MB log of a 100,000-record -max goes in about 70 of them.
constexpr std::size_t kTextBuffer = std::size_t{64} << 10;

// The process console's text: bytes [g_written, g_filled) of g_text wait for standard output.
// An append copies its bytes before it moves g_filled on; a write moves g_written on once
// write(2) has returned, inside the mark g_in_flight, so that a handler outside the mark finds
// exactly the bytes that wait.
char g_text[kTextBuffer];
std::atomic<std::size_t> g_filled{0};
std::atomic<std::size_t> g_written{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Set from just before the writer looks for a signal left to it until the count of its
// write(2) is stored; a signal left meanwhile, and the action that carries it out.
volatile std::sig_atomic_t g_in_flight = 0;
volatile std::sig_atomic_t g_left_signal = 0;
void (*g_signal_action)(int) = nullptr;

// The errno of the first failed write, 0 while none has failed.
volatile std::sig_atomic_t g_failure = 0;

// The end of the last words on CLOCK_MONOTONIC in nanoseconds; 0 until begin_last_words.
std::int64_t g_last_words_end = 0;

// The time on CLOCK_MONOTONIC in nanoseconds; async-signal-safe.
std::int64_t now_ns() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// A wake-up: it only interrupts the call it lands in.
void on_wake(int) {}

// Makes SIGALRM a wake-up and arms it the given seconds ahead; async-signal-safe. Only a
// process that is ending takes SIGALRM over, so even one started ignoring it may.
void arm_wake_up(unsigned seconds) {
    struct sigaction sa {};
    sa.sa_handler = &on_wake;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
    ::alarm(seconds);
}

// True when a failed write with EPIPE means the process is being stopped by SIGPIPE (neither
// ignored nor held), so the text is dropped without a failure of its own.
bool sigpipe_stops_the_process() {
    struct sigaction sa {};
    sigset_t held;
    if (::sigaction(SIGPIPE, nullptr, &sa) != 0 || ::pthread_sigmask(SIG_BLOCK, nullptr, &held) != 0) return true;
    return sa.sa_handler != SIG_IGN && sigismember(&held, SIGPIPE) == 0;
}

// Keeps the first failure of a write and says it on standard error, once.
void note_failure(int why) {
    if (g_failure != 0 || (why == EPIPE && sigpipe_stops_the_process())) return;
    g_failure = why;
    const std::string line = std::string("ERROR - Writing to standard output failed: ") + std::strerror(why) + ".\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

// Waits until standard output takes bytes again (a non-blocking output handed to the run);
// a signal that lands meanwhile acts at once, as nothing is in flight.
void wait_until_writable() {
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    (void)::poll(&p, 1, -1);
}

// Writes the bytes that wait to standard output, each write(2) as large as they are. A signal
// left to the writer during a write is carried out once its count is stored; a failed write
// drops the text (see note_failure).
void write_waiting() {
    std::size_t done = g_written.load(std::memory_order_acquire);
    const std::size_t filled = g_filled.load(std::memory_order_acquire);
    while (done < filled) {
        ssize_t put = -1;
        int why = EINTR;
        g_in_flight = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (g_left_signal == 0) {
            put = ::write(STDOUT_FILENO, g_text + done, filled - done);
            why = errno;
            if (put > 0) {
                done += static_cast<std::size_t>(put);
                g_written.store(done, std::memory_order_release);
            }
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_in_flight = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (const int sig = g_left_signal; sig != 0) g_signal_action(sig);
        if (put > 0 || why == EINTR) continue;
        if (why == EAGAIN) {
            wait_until_writable();
            continue;
        }
        note_failure(put == 0 ? EIO : why);
        g_written.store(filled, std::memory_order_release);
        return;
    }
}

// Writes the text to standard output for a handler's last words, async-signal-safe: a pipe,
// socket or terminal gets pieces of PIPE_BUF bytes once poll says there is room, so no write
// blocks on a reader that stalls; nothing more is tried once the deadline has passed. Gives the
// bytes written.
std::size_t write_by(const char* text, std::size_t n, std::int64_t deadline) {
    struct stat st {};
    const bool regular = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t left = deadline - now_ns();
        if (left <= 0) break;
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const std::size_t piece = regular ? n - done : std::min<std::size_t>(n - done, PIPE_BUF);
        const ssize_t put = ::write(STDOUT_FILENO, text + done, piece);
        if (put > 0)
            done += static_cast<std::size_t>(put);
        else if (put == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return done;
}

// The deadline of the last words: the one begin_last_words set, else kLastWordsWaitMs ahead.
std::int64_t last_words_deadline() {
    return g_last_words_end != 0 ? g_last_words_end : now_ns() + std::int64_t{kLastWordsWaitMs} * 1000000;
}

// Writes what waits and empties the buffer. Text that a program calling the library has put
// through C's stdout goes first, so that the two keep their order.
void empty_buffer() {
    if (g_filled.load(std::memory_order_relaxed) == 0) return;
    std::fflush(stdout);
    write_waiting();
    // g_filled first, so that a handler between the two stores finds nothing waiting.
    g_filled.store(0, std::memory_order_release);
    g_written.store(0, std::memory_order_release);
}

// Appends the text to the buffer, emptying it whenever it is full; once a write has failed
// the text is dropped.
void append(std::string_view text) {
    while (!text.empty() && g_failure == 0) {
        std::size_t filled = g_filled.load(std::memory_order_relaxed);
        if (filled == kTextBuffer) {
            empty_buffer();
            filled = 0;
        }
        const std::size_t n = std::min(text.size(), kTextBuffer - filled);
        std::memcpy(g_text + filled, text.data(), n);
        g_filled.store(filled + n, std::memory_order_release);
        text.remove_prefix(n);
    }
}

}  // namespace

Console::Console(std::istream& in) : in_(&in), to_terminal_(::isatty(STDOUT_FILENO) == 1) {}

// Text still waiting when the process exits is written then (a run's end has written its own).
Console::~Console() {
    if (out_ == nullptr) flush();
}

void Console::put(std::string_view text) {
    if (out_ != nullptr)
        out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    else
        append(text);
}

// A user at a terminal watches the lines (and the counts of a trace) as they come, so there
// every text goes at once; a pipe or file gets the buffer's large writes.
void Console::text_done() {
    if (out_ == nullptr && to_terminal_) empty_buffer();
}

void Console::write(std::string_view text) {
    if (text.empty()) return;
    put(text);
    line_complete_ = text.back() == '\n';
    text_done();
}

void Console::line(std::string_view text) {
    put(text);
    put("\n");
    line_complete_ = true;
    text_done();
}

std::optional<std::string> Console::read_line() {
    flush();
    if (too_long_) return std::nullopt;
    std::string answer;
    std::streambuf* buf = in_->rdbuf();
    bool got_any = false;
    for (;;) {
        const int c = buf == nullptr ? std::char_traits<char>::eof() : buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in_->setstate(std::ios::eofbit);
            if (!got_any) return std::nullopt;
            break;
        }
        got_any = true;
        if (c == '\n') break;
        if (answer.size() == kMaxAnswer) {
            too_long_ = true;
            return std::nullopt;
        }
        answer.push_back(static_cast<char>(c));
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return answer;
}

void Console::wait_for_enter() { (void)read_line(); }

void Console::finish_line() {
    if (!line_complete_) line();
}

void Console::flush() {
    if (out_ != nullptr)
        out_->flush();
    else
        empty_buffer();
}

std::pair<std::ostream*, std::istream*> Console::redirect(std::ostream* out, std::istream& in) {
    flush();
    std::pair<std::ostream*, std::istream*> old{out_, in_};
    out_ = out;
    in_ = &in;
    if (out == nullptr) to_terminal_ = ::isatty(STDOUT_FILENO) == 1;
    line_complete_ = true;
    too_long_ = false;
    return old;
}

Console& console() {
    static Console the_console(std::cin);
    return the_console;
}

void flush_console_at_fault() {
    const int saved = errno;
    const std::size_t done = g_written.load(std::memory_order_acquire);
    const std::size_t filled = g_filled.load(std::memory_order_acquire);
    if (done < filled) {
        (void)write_by(g_text + done, filled - done, last_words_deadline());
        // Written or given up, the text is not written again.
        g_written.store(filled, std::memory_order_release);
    }
    errno = saved;
}

void say_at_fault(const char* text, std::size_t n) {
    const int saved = errno;
    flush_console_at_fault();
    (void)write_by(text, n, last_words_deadline());
    errno = saved;
}

void begin_last_words() {
    if (g_last_words_end != 0) return;
    g_last_words_end = now_ns() + std::int64_t{kLastWordsWaitMs} * 1000000;
    arm_wake_up(2);
}

bool leave_signal_to_console_writer(int sig) {
    if (g_in_flight == 0 || g_signal_action == nullptr) return false;
    if (g_left_signal == 0) g_left_signal = sig;
    arm_wake_up(1);
    return true;
}

void set_console_signal_action(void (*act)(int sig)) { g_signal_action = act; }

int console_failure() { return g_failure; }

void open_missing_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken, which is this one.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void line_after_gap(std::string_view text) {
    console().line();
    console().line(text);
}

ConsoleCapture::ConsoleCapture(std::ostream& out, std::istream& in)
    : saved_(console().redirect(&out, in)) {}

ConsoleCapture::~ConsoleCapture() { console().redirect(saved_.first, *saved_.second); }

}  // namespace zorvel::util
