/*
 * Checks how ScriptRunner turns script text into steps, without running any of them. parse() takes
 * the text and a name for its messages, while load() reads a file first and has limits of its own.
 * Good text is checked through the step count, line numbers and step texts; bad text must give a
 * message that begins with name and line, and must leave no steps behind.
 */
#include "Support/ScriptRunner.h"

#include "HostFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The text mixes what the parser has to skip or trim: a comment line, a blank line, leading
// blanks, a carriage return, a comment after a step and a last line with no newline.
TEST(ScriptParser, StepsCommentsAndQuotedTexts)
{
    ScriptRunner runner;
    std::string error;
    const std::string text =
        "# the menu answers\n"
        "\n"
        "wait-label \"Options\" 5   # up to five seconds\n"
        "   tap-label Options\r\n"
        "expect-log \"menu: Options # clicked\" 2\n"
        "tap-label \"say \\\"hi\\\" \\\\ bye\"\n"
        "tap 10 20.5\n"
        "drag 0 0 100 50 0.5\n"
        "key left down\n"
        "key right up\n"
        "tilt -0.4\n"
        "wait 0\n"
        "screenshot \"out dir/shot.png\"\n"
        "quit 0";   // no newline at the end
    ASSERT_TRUE(runner.parse(text, "menu.script", error)) << error;
    ASSERT_EQ(runner.stepCount(), 12u);
    EXPECT_EQ(runner.stepLine(0), 3);
    EXPECT_EQ(runner.stepText(0), "wait-label \"Options\" 5");
    EXPECT_EQ(runner.stepText(1), "tap-label Options");
    // A # inside quotes is part of the text and does not start a comment, unlike the one after the
    // first step.
    EXPECT_EQ(runner.stepText(2), "expect-log \"menu: Options # clicked\" 2");
    EXPECT_EQ(runner.stepLine(11), 14);
    // Parsing again replaces the 12 earlier steps, and a script with no steps is not an error.
    EXPECT_TRUE(runner.parse("# nothing but a comment\n\n", "empty.script", error));
    EXPECT_EQ(runner.stepCount(), 0u);
}

TEST(ScriptParser, AWrongLineIsNamedWithItsFileAndLine)
{
    // Each message is matched as a part of the whole, so an entry may give only its telling piece,
    // such as the start of the list of known steps.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"frobnicate 3", "unknown step \"frobnicate\" (the steps are: drag, expect-log, hold-pad, key, quit, release-pad"},
        {"wait-label Options", "wait-label: expects 2 arguments (TEXT SECONDS), but 1 is given"},
        {"wait-label Options 5 6", "expects 2 arguments (TEXT SECONDS), but 3 are given"},
        {"wait-label Options soon", "SECONDS must be a number, not \"soon\""},
        {"wait-label Options -1", "SECONDS must be from 0 to 86400, not -1"},
        {"wait-label Options nan", "SECONDS must be a number, not \"nan\""},
        {"wait-label Options inf", "SECONDS must be a number, not \"inf\""},
        {"wait 1e999", "SECONDS must be a number"},
        {"wait 2s", "SECONDS must be a number, not \"2s\""},
        {"wait 2 soon", "expects wall, not \"soon\""},
        {"wait 2 wall 3", "wait: expects 1 or 2 arguments (SECONDS [wall]), but 3 are given"},
        {"tap 10", "tap: expects 2 or 3 arguments (X Y [TIMES]), but 1 is given"},
        {"tap 10 20 2 2", "tap: expects 2 or 3 arguments (X Y [TIMES]), but 4 are given"},
        {"tap 10 20 0", "TIMES must be from 1 to 10, not 0"},
        {"tap 10 20 1.5", "TIMES must be a whole number, not \"1.5\""},
        {"tap -5 10", "X must be from 0 to 100000"},
        {"drag 0 0 10 10", "drag: expects 5 arguments (X1 Y1 X2 Y2 SECONDS)"},
        {"key up down", "unknown key \"up\" (the keys are: left, right)"},
        {"key left sideways", "expects down or up, not \"sideways\""},
        {"tilt 1.5", "VALUE must be from -1 to 1, not 1.5"},
        {"quit", "quit: expects 1 argument (STATUS)"},
        {"quit 256", "STATUS must be from 0 to 255, not 256"},
        {"quit 1.5", "STATUS must be a whole number, not \"1.5\""},
        {"screenshot \"\"", "FILE is empty"},
        {"tap-label \"Options", "a quotation mark is not closed"},
        {"tap-label \"Options\"x", "a quoted text must be followed by a blank"},
        {"tap-label Op\"tions\"", "a quotation mark inside a word"},
        {"tap-label \"a\\nb\"", "a backslash in quotes must be followed by"},
    };
    for (const auto& c : cases) {
        ScriptRunner runner;
        std::string error;
        // The bad line always comes third, after a comment and a valid step, so the error must
        // begin with bad.script:3.
        const std::string text = "# first\nwait 1\n" + std::string(c.line) + "\nquit 0\n";
        EXPECT_FALSE(runner.parse(text, "bad.script", error)) << c.line;
        EXPECT_EQ(error.rfind("bad.script:3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.line << " gave: " << error;
        // The valid wait before the bad line is not kept either: a script is taken whole or not at
        // all.
        EXPECT_EQ(runner.stepCount(), 0u);
    }
    ScriptRunner runner;
    std::string error;
    EXPECT_FALSE(runner.parse(std::string("wait 1\nwait\0 1\n", 14), "nul.script", error));
    EXPECT_NE(error.find("nul.script:2: the line holds a NUL byte"), std::string::npos) << error;
}

TEST(ScriptParser, FilesAreReadWithinALimit)
{
    // The process number in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skarvel-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string good = (folder / "good.script").string();
    const std::string big = (folder / "big.script").string();
    ASSERT_TRUE(host::writeFileAtomically(good, std::string("wait 1\nquit 0\n")));
    // One byte over the limit, and all of it a single comment, which would parse well; only the
    // size can be the reason for refusing it.
    ASSERT_TRUE(host::writeFileAtomically(big, std::string(ScriptRunner::kMaxScriptBytes + 1, '#')));
    ScriptRunner runner;
    std::string error;
    EXPECT_TRUE(runner.load(good, error)) << error;
    EXPECT_EQ(runner.stepCount(), 2u);
    EXPECT_FALSE(runner.load(big, error));
    EXPECT_NE(error.find("is larger than 1048576 bytes"), std::string::npos) << error;
    EXPECT_FALSE(runner.load((folder / "missing.script").string(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    // A folder exists but holds no text, so it gets a message of its own, apart from the one for a
    // missing file.
    EXPECT_FALSE(runner.load(folder.string(), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

}  // namespace
