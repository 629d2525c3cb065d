#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/begun_outputs.hpp"
#include "util/console.hpp"
#include "util/file_io.hpp"
#include "util/output_placing.hpp"
#include "util/sanitizer.hpp"
#include "util/stop_signals.hpp"
#include "unit_fixture.hpp"

namespace zorvel::util {
namespace {

namespace fs = std::filesystem;

// True when the folder holds a temporary output.
bool temporary_left() {
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().find(".zorvel-") != std::string::npos) return true;
    return false;
}

// Tests of the signals that end a process, each in a child process whose console goes to
// console.txt, with a run's outputs waiting for its end.
class EndingSignals : public testing::InRunFolder {
protected:

    // In the child: standard output on console.txt, no core file, the handlers installed, a
    // line of log in the console's buffer and "earlier.dat" begun anew.
    static std::unique_ptr<File> child_run() {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const int log = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        console().redirect(nullptr, std::cin);
        install_signal_handlers();
        console().line("The log so far");
        auto out = File::open("earlier.dat", FileKind::bytes_out);
        out->write("new result", 10);
        return out;
    }
};

// An ending signal sent to a run that has not completed: the log, then the signal's line, the
// temporary output removed, and death by the signal.
TEST_F(EndingSignals, ASentSignalKeepsTheLogRemovesTheOutputsAndEndsByItsDefault) {
    struct Case {
        int sig;
        std::string name;
    };
    const Case cases[] = {
        {SIGQUIT, "SIGQUIT"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGRTMIN + 3, "SIGRTMIN+3"},
    };
    for (const Case& c : cases) {
        make_file("earlier.dat", "earlier result");
        EXPECT_EXIT(
            {
                auto out = child_run();
                ::raise(c.sig);
                std::exit(3);
            },
            ::testing::KilledBySignal(c.sig), "")
            << c.name;
        EXPECT_EQ(contents("console.txt"), "The log so far\n\nERROR - Run ended by signal " + c.name + ".\n");
        EXPECT_EQ(contents("earlier.dat"), "earlier result");
        EXPECT_FALSE(temporary_left()) << c.name;
    }
}

// A fault of the code itself (not a signal sent) ends the same way, with the fault the system
// sees when the instruction runs again. The sanitizer tree keeps the sanitizer's own handler.
TEST_F(EndingSignals, AFaultOfTheCodeKeepsTheLogAndEndsByTheFault) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer handles faults itself";
    make_file("earlier.dat", "earlier result");
    EXPECT_EXIT(
        {
            auto out = child_run();
            volatile std::uintptr_t address = 8;
            *reinterpret_cast<volatile int*>(address) = 1;
            std::exit(3);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EQ(contents("console.txt"), "The log so far\n\nERROR - Run ended by signal SIGSEGV.\n");
    EXPECT_EQ(contents("earlier.dat"), "earlier result");
    EXPECT_FALSE(temporary_left());
}

// An ending signal that comes while the outputs move waits until they are all in place; the
// process then ends by it after the log, with no line of its own, the outputs kept.
TEST_F(EndingSignals, ASignalDuringTheMovesWaitsForTheOutputsInPlace) {
    make_file("earlier.dat", "earlier result");
    EXPECT_EXIT(
        {
            auto out = child_run();
            (void)out->close();
            PlacingFailure failure;
            {
                const HoldOutsideSignals around_the_moves;
                ::raise(SIGUSR1);
                if (!move_begun_outputs_into_place(failure)) std::exit(4);
            }
            std::exit(5);
        },
        ::testing::KilledBySignal(SIGUSR1), "");
    EXPECT_EQ(contents("console.txt"), "The log so far\n");
    EXPECT_EQ(contents("earlier.dat"), "new result");
    EXPECT_FALSE(temporary_left());
}

// A stop signal ends the run at once wherever it lands, also in the middle of an allocation:
// nothing on the handler's way out waits for a lock the interrupted code may hold. Each round a
// child allocates and frees without pause while it is sent SIGTERM.
TEST_F(EndingSignals, AStopSignalDuringAnAllocationEndsTheRunAtOnce) {
    for (int round = 0; round < 100; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            auto out = child_run();
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                std::vector<std::unique_ptr<char[]>> blocks;
                for (std::size_t n = 0; n < 4000; ++n) blocks.push_back(std::make_unique<char[]>(16 + n % 700));
            }
        }
        ::close(ready[1]);
        char r = 0;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 50 * round));
        ::kill(child, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 500 && ended == 0; ++wait) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "round " << round << ": the child still ran 5 s after SIGTERM";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << "round " << round;
        EXPECT_EQ(contents("console.txt"), "The log so far\n\nERROR - Run interrupted by signal SIGTERM.\n");
        EXPECT_FALSE(temporary_left()) << "round " << round;
    }
}

}  // namespace
}  // namespace zorvel::util
