#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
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
            std::string failed;
            bool written_into = false;
            {
                const HoldOutsideSignals around_the_moves;
                ::raise(SIGUSR1);
                if (!move_begun_outputs_into_place(failed, written_into)) std::exit(4);
            }
            std::exit(5);
        },
        ::testing::KilledBySignal(SIGUSR1), "");
    EXPECT_EQ(contents("console.txt"), "The log so far\n");
    EXPECT_EQ(contents("earlier.dat"), "new result");
    EXPECT_FALSE(temporary_left());
}

}  // namespace
}  // namespace zorvel::util
