/*
 * Tests the console dialogue around opening files on numbered units. It covers missing inputs
 * answered with another name or with Enter, outputs whose folder is missing, files this run
 * already holds, and what each two-letter mode code opens. It also tests the text and
 * console-question helpers those dialogues use. The InTempFolder fixture runs each test in a fresh
 * temporary folder with the unit tables reset to 1000, so the first unit handed out is 1001.
 * Dialogue supplies what the user types and collects everything written, and end_status catches
 * the RunEnd that ends a run and returns its status.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "util/opener.hpp"
#include "util/support.hpp"
#include "unit_fixture.hpp"

namespace zorvel::util {
namespace {

using Opener = testing::InTempFolder;
using testing::Dialogue;
namespace fs = std::filesystem;

// The question asked after a file is not found or its close is refused; expected traces splice it
// in after the CHECK or close-question line.
const std::string kPrompt = "\nCheck file exists and press enter or enter another file name: ";
// '%' marks where cant_open puts the file name; the text has only that one.
const std::string kCantOpen =
    "Can't Open\n\n Can't open: %\n\n Another application or user maybe using it,\n"
    "    or the file's folder does not exist.\n If so, close the file or create file path.\n"
    " Cause: No such file or directory.\n\nPress Enter to Continue\n";

// The explanation for an output that cannot be opened (its folder missing), for the name.
std::string cant_open(const std::string& name) {
    // Copies the template so kCantOpen keeps its placeholder for later calls; for "made/out.txt"
    // the '%' becomes that name.
    std::string text = kCantOpen;
    return text.replace(text.find('%'), 1, name);
}

// The typed name is written back into the caller's string. The input trace ends "OK.\nOpened File
// Unit:1001", unlike an output's "OK.  File Unit:1001".
TEST_F(Opener, AMissingInputAnsweredWithAnotherNameOpensThatOneAndHandsItBack) {
    make_file("a.dat");
    Dialogue d("a.dat\n");
    int u = 0;
    std::string name = "run.dat";
    OPENFILE(u, "BI", name);
    EXPECT_EQ(u, 1001);
    EXPECT_EQ(name, "a.dat");
    EXPECT_EQ(d.text(), "\nTrying to open file run.dat...\nCHECK 0008 - \"run.dat\" cannot be found\n" + kPrompt +
                            "\nTrying to open file a.dat...OK.\nOpened File Unit:1001\n");
}

TEST_F(Opener, AMissingInputAnsweredWithEnterIsTriedAgainOnceItExists) {
    // The action makes run.dat just before the empty answer is read, so the retry of the same name
    // succeeds.
    Dialogue d("\n", [] { make_file("run.dat"); });
    int u = 0;
    std::string name = "run.dat";
    OPENFILE(u, "I ", name);
    EXPECT_EQ(u, 1001);
    EXPECT_EQ(name, "run.dat");
    EXPECT_EQ(d.text(), "\nTrying to open file run.dat...\nCHECK 0008 - \"run.dat\" cannot be found\n" + kPrompt +
                            "\nNo file name entered.  Trying file again...\n"
                            "\nTrying to open file run.dat...OK.\nOpened File Unit:1001\n");
}

TEST_F(Opener, TypedNamesAreTrimmedKeptWholeAndShownAsTyped) {
    fs::create_directory("sub");
    // A 154-character name shows that a typed name is not cut short.
    const std::string long_name = std::string(150, 'n') + ".dat";
    make_file("sub/" + long_name);
    // The spaces around the typed name are dropped, and the backslash reaches the file made at
    // "sub/...", but the name handed back keeps the backslash.
    Dialogue d("   sub\\" + long_name + "   \n");
    int u = 0;
    std::string name = "missing.dat";
    OPENFILE(u, "BI", name);
    EXPECT_EQ(name, "sub\\" + long_name);
    EXPECT_NE(d.text().find("\nTrying to open file sub\\" + long_name + "...OK.\n"), std::string::npos);
    EXPECT_NE(unit_file(u), nullptr);
}

TEST_F(Opener, EndOfInputAtTheNamePromptEndsTheRun) {
    // No answer at all gives end of input at the prompt, which ends the run with status 1.
    Dialogue d("");
    int u = 0;
    std::string name = "run.dat";
    EXPECT_EQ(end_status([&] { OPENFILE(u, "BI", name); }), 1);
    EXPECT_EQ(d.text(), "\nTrying to open file run.dat...\nCHECK 0008 - \"run.dat\" cannot be found\n" + kPrompt +
                            "\nERROR - End of console input while asking for another name for the file "
                            "\"run.dat\".\n\nPress Enter to Close\n");
}

TEST_F(Opener, AnEndlessAnswerAtTheNamePromptEndsTheRun) {
    // kMaxAnswer + 1 characters and no newline make an answer too long to finish reading.
    Dialogue d(std::string(kMaxAnswer + 1, 'x'));
    int u = 0;
    std::string name = "run.dat";
    EXPECT_EQ(end_status([&] { OPENFILE(u, "BI", name); }), 1);
    EXPECT_EQ(d.text(), "\nTrying to open file run.dat...\nCHECK 0008 - \"run.dat\" cannot be found\n" + kPrompt +
                            "\nERROR - Console input line longer than 1 MiB while asking for another name for the "
                            "file \"run.dat\".\n\nPress Enter to Close\n");
}

// An output in a missing folder is explained and then waits for Enter; with no input the run ends
// with status 1.
TEST_F(Opener, AnOutputInAMissingFolderIsExplainedAndRetriedUntilEndOfInput) {
    Dialogue d("");
    int u = 0;
    std::string name = "nofolder\\out.dat";
    EXPECT_EQ(end_status([&] { OPENFILE(u, "BO", name); }), 1);
    EXPECT_EQ(d.text(), "\nTrying to open file nofolder\\out.dat..." + cant_open("nofolder\\out.dat") +
                            "ERROR - End of console input while waiting to try \"nofolder\\out.dat\" again.\n"
                            "\nPress Enter to Close\n");
}

TEST_F(Opener, AnOutputOpensOnItsOwnLineOnceItsFolderIsMade) {
    // Making the folder before Enter lets the retry succeed, and its "OK." follows the
    // explanation's last line.
    Dialogue d("\n", [] { fs::create_directory("made"); });
    int u = 0;
    std::string name = "made/out.txt";
    OPENFILE(u, "O ", name);
    EXPECT_EQ(u, 1001);
    EXPECT_EQ(d.text(), "\nTrying to open file made/out.txt..." + cant_open("made/out.txt") + "OK.  File Unit:1001\n");
    CLOSER(u);
    EXPECT_TRUE(fs::exists("made/out.txt"));
}

TEST_F(Opener, AFileThisRunHoldsIsClosedWhenTheUserSaysYes) {
    make_file("in.dat", "data");
    Dialogue d("y\n");
    int in = 0, out = 0;
    // ".//in.dat" names the same file as "in.dat", and the trace shows it as "./in.dat".
    std::string in_name = "in.dat", out_name = ".//in.dat";  // another spelling of the same file
    OPENFILE(in, "BI", in_name);
    OPENFILE(out, "BO", out_name);
    EXPECT_EQ(out, 1002);
    EXPECT_NE(d.text().find("\nTrying to open file ./in.dat...\n./in.dat is already open, close it? OK.  File "
                            "Unit:1002\n"),
              std::string::npos);
    // The input's unit is closed but stays out of the pool until its owner returns it.
    EXPECT_EQ(unit_file(in), nullptr);
    // Unit 1001 is still owned by `in`, so the next open gets 1003.
    int next = 0;
    std::string other = "other.txt";
    OPENFILE(next, "O ", other);
    EXPECT_EQ(next, 1003);
    // Returning the unit zeroes `in` and frees 1001, which the following open then reuses.
    CLOSER(in);
    EXPECT_EQ(in, 0);
    EXPECT_TRUE(d.text().ends_with("...Closed File Unit:1001\n"));
    std::string third = "third.txt";
    OPENFILE(next, "O ", third);
    EXPECT_EQ(next, 1001);
}

TEST_F(Opener, AnsweringNoToTheCloseQuestionAsksForAnotherName) {
    make_file("in.dat", "data");
    // "n" refuses the close, and "other.dat" answers the prompt that follows.
    Dialogue d("n\nother.dat\n");
    int in = 0, out = 0;
    std::string in_name = "in.dat", out_name = "in.dat";
    OPENFILE(in, "BI", in_name);
    OPENFILE(out, "BO", out_name);
    EXPECT_EQ(out, 1002);
    EXPECT_EQ(out_name, "other.dat");
    EXPECT_NE(unit_file(in), nullptr);
    // The held input was neither closed nor truncated.
    EXPECT_EQ(contents("in.dat"), "data");
    EXPECT_TRUE(d.text().ends_with("\nTrying to open file in.dat...\nin.dat is already open, close it? " + kPrompt +
                                   "\nTrying to open file other.dat...OK.  File Unit:1002\n"));
}

TEST_F(Opener, EndOfInputAtTheCloseQuestionEndsTheRunAndKeepsTheHeldFile) {
    make_file("in.dat", "data");
    // Input runs out at the close question itself.
    Dialogue d("");
    int in = 0, out = 0;
    std::string in_name = "in.dat", out_name = "in.dat";
    OPENFILE(in, "BI", in_name);
    EXPECT_EQ(end_status([&] { OPENFILE(out, "BO", out_name); }), 1);
    EXPECT_TRUE(d.text().ends_with("in.dat is already open, close it? \nERROR - End of console input while asking "
                                   "whether to close \"in.dat\".\n\nPress Enter to Close\n"));
    EXPECT_EQ(contents("in.dat"), "data");
}

// The "O " open holds log.txt when "A " reopens it, yet no close question is asked.
TEST_F(Opener, AppendAndKeepCodesReopenAHeldFileWithoutAsking) {
    Dialogue d("");
    int first = 0, second = 0;
    std::string a = "log.txt", b = "log.txt";
    OPENFILE(first, "O ", a);
    OPENFILE(second, "A ", b);
    EXPECT_EQ(second, 1002);
    EXPECT_EQ(d.text().find("already open"), std::string::npos);
}

// What each mode code opens, seen through the File on the unit.
struct ModeCase {
    const char* code;
    bool output;
    // Also the contents left after closing an input, which must be unchanged.
    const char* before;  // contents before the open (nullptr: no file)
    const char* after;   // contents after writing "new" and closing (outputs)
    ByteOrder order;
    bool records;
    // Expected record length in the layout; 0 for every code but DI, DE and DX.
    int record_length;
};

// With "old-old" before and "new" written, a replaced output leaves "new", an appended one
// "old-oldnew", and one written from the start without truncating "new-old". A nullptr before
// checks that the code creates the file.
const ModeCase kModeCases[] = {
    {"I ", false, "old", "old", ByteOrder::native, false, 0},
    {"UI", false, "old", "old", ByteOrder::native, true, 0},
    {"BE", false, "old", "old", ByteOrder::big, false, 0},
    {"DI", false, "old", "old", ByteOrder::native, false, 4},
    {"DE", false, "old", "old", ByteOrder::big, false, 4},
    {"SI", false, "old", "old", ByteOrder::native, false, 0},
    {"F ", true, "old-old", "new", ByteOrder::native, false, 0},
    {"UO", true, "old-old", "new", ByteOrder::native, true, 0},
    {"BN", true, nullptr, "new", ByteOrder::big, false, 0},
    {"LL", true, "old-old", "new", ByteOrder::little, false, 0},
    {"SO", true, "old-old", "new", ByteOrder::native, false, 0},
    {"A ", true, "old-old", "old-oldnew", ByteOrder::native, false, 0},
    {"AB", true, nullptr, "new", ByteOrder::native, false, 0},
    {"S ", true, "old-old", "new-old", ByteOrder::native, false, 0},
    {"SB", true, nullptr, "new", ByteOrder::native, false, 0},
    {"SE", true, "old-old", "new-old", ByteOrder::big, false, 0},
    {"DX", true, "old-old", "new-old", ByteOrder::native, false, 4},
};

TEST_F(Opener, EveryModeCodeOpensAsItsTableSays) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.code);
        // Resets the units so each case is handed 1001, and removes "f" so an earlier case's file
        // does not count as existing.
        FILEUNITINIT(1000);
        fs::remove("f");
        if (c.before) make_file("f", c.before);
        Dialogue d("");
        int u = 0;
        std::string name = "f";
        OPENFILE(u, c.code, name);
        ASSERT_EQ(u, 1001);
        File* f = unit_file(u);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->is_output(), c.output);
        EXPECT_EQ(f->layout().order, c.order);
        EXPECT_EQ(f->layout().records, c.records);
        EXPECT_EQ(f->layout().record_length, c.record_length);
        // Inputs and outputs end their traces differently.
        EXPECT_TRUE(d.text().ends_with(c.output ? "OK.  File Unit:1001\n" : "OK.\nOpened File Unit:1001\n"));
        if (c.output) f->write("new");
        CLOSER(u);
        EXPECT_EQ(contents("f"), c.after);
    }
}

TEST_F(Opener, ReadWriteCodeNeedsAnExistingFileAndReadsAndWritesIt) {
    // Reading two bytes moves the position to 2, writing "XY" overwrites "cd", and the next read
    // gives "ef". Reads and writes share one position, which the final "abXYef" confirms.
    make_file("rw.bin", "abcdef");
    Dialogue d("");
    int u = 0;
    std::string name = "rw.bin";
    OPENFILE(u, "DX", name);
    File* f = unit_file(u);
    char two[2];
    ASSERT_TRUE(f->read(two, 2));
    EXPECT_EQ(std::string(two, 2), "ab");
    f->write("XY");
    ASSERT_TRUE(f->read(two, 2));
    EXPECT_EQ(std::string(two, 2), "ef");
    CLOSER(u);
    EXPECT_EQ(contents("rw.bin"), "abXYef");
}

TEST_F(Opener, RarerCodesTraceAsTheirTableSays) {
    {
        // "IO": kept or created, no "OK" and the trace line stays open.
        make_file("io.txt", "kept");
        Dialogue d("");
        int u = 0;
        std::string name = "io.txt";
        OPENFILE(u, "IO", name);
        // The whole trace is the attempt line, with nothing after the dots.
        EXPECT_EQ(d.text(), "\nTrying to open file io.txt...");
        std::string line;
        EXPECT_TRUE(unit_file(u)->read_line(line));
        EXPECT_EQ(line, "kept");
    }
    {
        // "LO" is refused.
        Dialogue d("");
        int u = 0;
        std::string name = "lo.txt";
        // The refused code ends the run with status 1 after the support message.
        EXPECT_EQ(end_status([&] { OPENFILE(u, "LO", name); }), 1);
        EXPECT_EQ(d.text(), "\nTrying to open file lo.txt...Should not be here [entex - lo]. Please contact " +
                                std::string(kSupportAddress) + "\n\nPress Enter to Close\n");
    }
    {
        // "A " on an existing file that cannot be written: no unit. (The test runs as
        // root in places, so it needs a file that not even root may write.)
        const char* locked = "/sys/kernel/notes";
        // Probes whether the file can be opened for appending; if it can, or it does not exist,
        // the case cannot be tested here.
        const int fd = ::open(locked, O_WRONLY | O_APPEND);
        if (fd >= 0) ::close(fd);
        if (fd >= 0 || !fs::exists(locked)) GTEST_SKIP() << "no file that cannot be written";
        FILEUNITINIT(1000);
        Dialogue d("");
        int u = 0;
        std::string name = locked;
        OPENFILE(u, "A ", name);
        // A failed open leaves the caller's unit at 0.
        EXPECT_EQ(u, 0);
        // The pool slot the open would have used is not left marked open.
        EXPECT_FALSE(unit_tables().pool[0].open);
        EXPECT_EQ(d.text(), "\nTrying to open file " + name + "...FAILED.  No File Unit allocated.\n");
    }
}

TEST_F(Opener, SlotDescriptionsAskByName) {
    make_file("in.txt");
    Dialogue d("\nin.txt\n");
    int u = 0;
    // The description's trailing blanks are dropped in the question. An empty answer retries,
    // which tries the empty name and fails. The unit number is printed four wide, here " 993".
    OPENER(1, u, "I ", "input   ", 1);
    EXPECT_EQ(u, 993);
    EXPECT_EQ(d.text(),
              "What is the input file name? \nNo file name entered.  Trying file again...\n"
              "\nTrying to open file ...\nCHECK 0008 - \"\" cannot be found\n"
              "What is the input file name? \nTrying to open file in.txt...OK.\nOpened File Unit: 993\n");
}

// LENSL counts up to the last character that is neither a blank nor a NUL. It writes a NUL after
// that character when trailing blanks follow it. An all-blank string gives 0 and stays unchanged.
TEST(TextRoutines, LenslAndCstringendCutWithANul) {
    struct Case {
        std::string text;
        int lensl;
        std::string after;
    };
    const Case cases[] = {
        {"abc  ", 3, std::string("abc\0 ", 5)},
        {"abc", 3, "abc"},
        {"   ", 0, "   "},
        {std::string("ab\0\0", 4), 2, std::string("ab\0\0", 4)},
        {"", 0, ""},
    };
    for (Case c : cases) {
        EXPECT_EQ(LENSL(c.text), c.lensl);
        EXPECT_EQ(c.text, c.after);
    }
    // CSTRINGEND puts a NUL at the first blank and returns its index; without a blank it returns
    // the length and changes nothing.
    std::string t = "ab cd";
    EXPECT_EQ(CSTRINGEND(t), 2);
    EXPECT_EQ(t, std::string("ab\0cd", 5));
    std::string whole = "abcd";
    EXPECT_EQ(CSTRINGEND(whole), 4);
    EXPECT_EQ(whole, "abcd");
}

TEST(ConsoleQuestions, WriteAndReadPrompts) {
    std::ostringstream out;
    std::istringstream in("typed answer that is long\n");
    ConsoleCapture capture(out, in);
    // Writes only the first 3 characters; the call with 0 writes nothing.
    WRITENOADVANCE("abcdef", 3);
    WRITENOADVANCE("abcdef", 0);
    std::string prompt = "Name:     ";
    // WRITEPROMPT cuts the prompt at its trailing blanks with a NUL and writes "Name:" with no
    // newline.
    WRITEPROMPT(prompt);
    EXPECT_EQ(prompt, std::string("Name:\0    ", 10));
    std::string answer;
    int length = -1;
    // The limit of 12 stops reading after "typed answer", exactly 12 characters, and sets length
    // to 12.
    READPROMPT(answer, length, 12);
    EXPECT_EQ(answer, "typed answer");
    EXPECT_EQ(length, 12);
    EXPECT_EQ(out.str(), "abcName:");
}

TEST(ConsoleQuestions, AskYesTakesTheFirstCharacter) {
    // Only a first character of y or Y means yes, so " y" with a leading space is no.
    const std::pair<const char*, bool> cases[] = {
        {"Y\n", true}, {"yes\n", true}, {"n\n", false}, {"\n", false}, {" y\n", false},
    };
    for (const auto& [typed, yes] : cases) {
        std::ostringstream out;
        std::istringstream in(typed);
        ConsoleCapture capture(out, in);
        EXPECT_EQ(ASKYES("Overwrite "), yes) << typed;
        // ASKYES adds "? " to the question.
        EXPECT_EQ(out.str(), "Overwrite ? ");
    }
}

TEST(ConsoleQuestions, SetFlagsSetsTheFlagsOfTypedLetters) {
    debug_flags().fill(false);
    // Flags are not cleared between the two answers. 'a' sets flag 0 and 'Q' sets flag 16, case
    // ignored, while '1' and '!' set none.
    for (const char* typed : {"aQ\n", "1!\n"}) {
        std::ostringstream out;
        std::istringstream in(typed);
        ConsoleCapture capture(out, in);
        SETFLAGS();
        EXPECT_EQ(out.str(), "Set flags: ");
    }
    for (std::size_t i = 0; i < 26; ++i) EXPECT_EQ(debug_flags()[i], i == 0 || i == 16) << i;
}

TEST(ConsoleQuestions, EndOfInputAtAQuestionEndsTheRun) {
    FILEUNITINIT(1000);
    std::ostringstream out;
    std::istringstream in("");
    ConsoleCapture capture(out, in);
    // End of input at a question throws RunEnd after the error and the closing prompt.
    EXPECT_THROW((void)ASKYES("Go on"), RunEnd);
    EXPECT_EQ(out.str(), "Go on? \nERROR - End of console input while asking \"Go on?\".\n\nPress Enter to Close\n");
}

}  // namespace
}  // namespace zorvel::util
