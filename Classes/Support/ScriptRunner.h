#pragma once

#include "LogCursor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptRunner;

// The words after a step's name on one script line, with readers that check
// them. A failed read keeps the first message (error()); the step's factory
// then returns nullptr.
class ScriptArguments {
public:
    explicit ScriptArguments(std::vector<std::string> words) : words_(std::move(words)) {}

    std::size_t count() const { return words_.size(); }
    const std::string& text(std::size_t index) const { return words_.at(index); }
    // Exactly these arguments, named for the message ("TEXT", "SECONDS").
    bool expect(std::initializer_list<const char*> names);
    // A finite number from `low` to `high`.
    bool number(std::size_t index, const char* name, double low, double high, double& out);
    // A whole number from `low` to `high`.
    bool whole(std::size_t index, const char* name, long low, long high, long& out);
    // One of the given words; `out` is its position among them.
    bool choice(std::size_t index, std::initializer_list<const char*> words, std::size_t& out);
    // Sets the message (a reader of a step's own kind of argument).
    bool fail(const std::string& message);
    const std::string& error() const { return error_; }

private:
    std::vector<std::string> words_;
    std::string error_;
};

// What a running step is given on each pass.
struct ScriptContext {
    ScriptRunner* runner = nullptr;
    // Seconds of the run loop's clock since the step began (0 on its first
    // pass); game time in a headless run.
    double elapsed = 0;
    bool firstPass = true;
    // Set with a reason by a step that returns Failed.
    std::string failure;
};

// One step of a script. run() is called once per pass of the main loop,
// from the pass the step begins in, until it is done or fails, or until its
// timeout has passed.
class ScriptStep {
public:
    enum class State { Running, Done, Failed };
    virtual ~ScriptStep() = default;
    virtual State run(ScriptContext& context) = 0;
    // Seconds after which a step still running times out; negative: never.
    virtual double timeout() const { return -1; }
};

// Makes a step from its arguments; nullptr when they are wrong (the message
// is in the arguments' error()).
using ScriptStepFactory = std::function<std::unique_ptr<ScriptStep>(ScriptArguments& arguments)>;

// The scripted input runner behind `skarvel --script FILE`. A script is text,
// one step per line: the step's name, then its arguments separated by blanks;
// an argument with blanks is written in double quotes (\" and \\ inside).
// A '#' outside quotes starts a comment; blank lines are skipped. Steps run
// one after another against the live game, each beginning on the pass after
// the one before it ended. A step that fails or times out ends the game with
// status 3 and a line naming the step and its file line; at the end of the
// script a headless run ends with status 0, a windowed one carries on.
class ScriptRunner {
public:
    // Adds (or replaces) a kind of step. Later parts of the game add theirs
    // before the script is read (main() calls their registering functions).
    static void registerStep(const std::string& name, ScriptStepFactory factory);
    static bool hasStep(const std::string& name);
    // Hands the host the hooks that run --script through one runner.
    static void installInHost();

    // Reads a script: false with "FILE:LINE: message". A script is outside
    // input: it is never trusted to be well formed and never asserts.
    bool parse(const std::string& text, const std::string& fileName, std::string& error);
    // Reads the file (at most kMaxScriptBytes) and parses it.
    bool load(const std::string& path, std::string& error);
    std::size_t stepCount() const { return steps_.size(); }
    // The source line of a step (its text, without the comment) and its number.
    const std::string& stepText(std::size_t index) const { return steps_.at(index).text; }
    int stepLine(std::size_t index) const { return steps_.at(index).line; }

    // Begins the run: the steps advance once per pass of the main loop, and
    // log lines are kept for expect-log.
    void start();
    // One pass (start() makes the run loop call it).
    void pass();
    // Stops the run and lets go of the log.
    void finish();
    bool isFinished() const { return finished_; }
    // The number of the step now running (stepCount() when all are done).
    std::size_t currentStep() const { return current_; }

    // The log lines since the run began, consumed by expect-log.
    LogCursor& log() { return log_; }
    // Ends the run and the application with `status`, logging `message`
    // first when it is not empty.
    void quit(int status, const std::string& message = "");

    static constexpr std::size_t kMaxScriptBytes = 1 << 20;

private:
    struct Line {
        int line = 0;
        std::string text;
        std::unique_ptr<ScriptStep> step;
    };

    std::string fileName_;
    std::vector<Line> steps_;
    std::size_t current_ = 0;
    bool begun_ = false;
    double beganAt_ = 0;
    bool started_ = false;
    bool finished_ = false;
    uint64_t observer_ = 0;
    LogCursor log_;
};

// The steps every script has (ScriptSteps.cpp): wait-label, tap-label,
// tap-row, tap, drag, key, tilt, wait, screenshot, expect-log, quit.
void registerBuiltInScriptSteps();
