/*
 * Turns the text of a script into a list of ready-made steps and then plays them against the game,
 * at most one step per pass of the main loop. The host drives it through three hooks: load parses
 * the whole file and builds each step, start registers a pass observer, and finish removes it.
 * Step kinds live in one shared table of factories, which must hold a kind before a script that
 * names it is parsed. Mistakes in names and arguments therefore surface while loading, whereas a
 * step that fails or times out ends the application with status 3.
 */
#include "ScriptRunner.h"

#include "HostApplication.h"
#include "HostFiles.h"
#include "Log.h"
#include "RunLoop.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

// ---------------------------------------------------------------------------
// Arguments

bool ScriptArguments::fail(const std::string& message)
{
    // The first message is kept because later checks may fail only as a consequence of the first.
    // Returning false lets a reader report and give up in one statement.
    if (error_.empty()) error_ = message;
    return false;
}

bool ScriptArguments::expect(std::initializer_list<const char*> names)
{
    // Only the number of words is compared; the names serve the message, and the content of each
    // word is left to the other readers.
    if (words_.size() == names.size()) return true;
    std::string wanted;
    for (const char* name : names) wanted += std::string(wanted.empty() ? "" : " ") + name;
    if (names.size() == 0) return fail(stringWithFormat("takes no arguments, but %zu are given", words_.size()));
    return fail(stringWithFormat("expects %zu argument%s (%s), but %zu %s given", names.size(),
                                 names.size() == 1 ? "" : "s", wanted.c_str(), words_.size(),
                                 words_.size() == 1 ? "is" : "are"));
}

bool ScriptArguments::number(std::size_t index, const char* name, double low, double high, double& out)
{
    if (index >= words_.size()) return fail(stringWithFormat("%s is missing", name));
    const std::string& word = words_[index];
    char* end = nullptr;
    // strtod reports a value out of range through errno but does not clear it on success, so an
    // old error would otherwise be taken for this word's.
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    // The end check refuses trailing text such as "5x". An empty word needs its own test, since
    // there the end equals the start, and isfinite refuses "inf" and "nan", which strtod accepts.
    if (word.empty() || errno != 0 || end != word.c_str() + word.size() || !std::isfinite(value))
        return fail(stringWithFormat("%s must be a number, not \"%s\"", name, word.c_str()));
    if (value < low || value > high)
        return fail(stringWithFormat("%s must be from %g to %g, not %s", name, low, high, word.c_str()));
    // Written only on success, so a caller's default survives a refused word.
    out = value;
    return true;
}

bool ScriptArguments::whole(std::size_t index, const char* name, long low, long high, long& out)
{
    if (index >= words_.size()) return fail(stringWithFormat("%s is missing", name));
    const std::string& word = words_[index];
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed, so "010" reads as ten rather than as octal. "2.5" stops at the point and
    // is refused by the end check.
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || errno != 0 || end != word.c_str() + word.size())
        return fail(stringWithFormat("%s must be a whole number, not \"%s\"", name, word.c_str()));
    if (value < low || value > high)
        return fail(stringWithFormat("%s must be from %ld to %ld, not %s", name, low, high, word.c_str()));
    out = value;
    return true;
}

bool ScriptArguments::choice(std::size_t index, std::initializer_list<const char*> words, std::size_t& out)
{
    std::string listed;
    std::size_t i = 0;
    for (const char* word : words) {
        // The position is what the caller gets: with the words "down" and "up", the argument "up"
        // gives 1. A missing argument matches nothing and is reported below as "nothing".
        if (index < words_.size() && words_[index] == word) {
            out = i;
            return true;
        }
        listed += std::string(listed.empty() ? "" : " or ") + word;
        ++i;
    }
    const std::string given = index < words_.size() ? "\"" + words_[index] + "\"" : "nothing";
    return fail(stringWithFormat("expects %s, not %s", listed.c_str(), given.c_str()));
}

// ---------------------------------------------------------------------------
// The kinds of step

namespace {

std::map<std::string, ScriptStepFactory>& stepFactories()
{
    // Created on first use, so a kind can be registered before this file's own globals have been
    // set up.
    static std::map<std::string, ScriptStepFactory> factories;
    return factories;
}

void ensureBuiltInSteps()
{
    static bool done = false;
    if (done) return;
    // Set before the call, because each registration comes back through registerStep() into this
    // function and would recurse without end.
    done = true;
    registerBuiltInScriptSteps();
}

const ScriptStepFactory* stepFactory(const std::string& name)
{
    ensureBuiltInSteps();
    auto it = stepFactories().find(name);
    // The pointer leads into the map itself. Adding other kinds leaves it valid, while registering
    // the same name again changes the factory it points to.
    return it == stepFactories().end() ? nullptr : &it->second;
}

// Splits one line into words; false with a message. Stops at a comment.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // A '#' met here, or one that ends a plain word, starts the comment: a#b gives the
            // single word a.
            break;
        } else if (c == '"') {
            // A quoted text is collected character by character because escapes shorten it. Two
            // quotes with nothing between them give an empty word, which still counts as an
            // argument.
            std::string word;
            ++i;
            bool closed = false;
            while (i < n) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= n || (line[i] != '"' && line[i] != '\\')) {
                        error = "a backslash in quotes must be followed by \" or \\";
                        return false;
                    }
                    word += line[i++];
                } else {
                    word += d;
                }
            }
            if (!closed) {
                error = "a quotation mark is not closed";
                return false;
            }
            // Without this check "a"b would be read as two arguments. A comment may follow the
            // closing quote directly.
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                error = "a quoted text must be followed by a blank";
                return false;
            }
            words.push_back(std::move(word));
        } else {
            std::size_t end = i;
            while (end < n && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#') {
                if (line[end] == '"') {
                    error = "a quotation mark inside a word (quote the whole text)";
                    return false;
                }
                ++end;
            }
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

// The line as written, without its comment and outer blanks (for messages).
std::string stepSource(const std::string& line)
{
    // Follows the same quoting rules as splitWords(), which has already accepted the line, so that
    // a '#' inside quotes is not cut off as a comment.
    bool quoted = false;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Skips the escaped character, so that \" does not end the quoted text.
        if (line[i] == '\\' && quoted) ++i;
        else if (line[i] == '"') quoted = !quoted;
        else if (line[i] == '#' && !quoted) {
            end = i;
            break;
        }
    }
    std::size_t begin = 0;
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    return line.substr(begin, end - begin);
}

// The one runner of a --script run. Never destroyed at exit: a library
// that ends the process with exit() (the X library, when the display goes)
// runs the static destructors, and the runner's log listener would reach
// the log's own, already destroyed, from its destructor.
std::unique_ptr<ScriptRunner>& gRunner = *new std::unique_ptr<ScriptRunner>;

}  // namespace

void ScriptRunner::registerStep(const std::string& name, ScriptStepFactory factory)
{
    // The built-in kinds go in first. Registered later, they would overwrite a caller's step of
    // the same name.
    ensureBuiltInSteps();
    stepFactories()[name] = std::move(factory);
}

bool ScriptRunner::hasStep(const std::string& name) { return stepFactory(name) != nullptr; }

void ScriptRunner::installInHost()
{
    host::ScriptRunnerHooks hooks;
    hooks.load = [](const std::string& path, std::string& error) {
        gRunner = std::make_unique<ScriptRunner>();
        if (gRunner->load(path, error)) return true;
        // After a failed load there is no runner, and the start and finish hooks do nothing.
        gRunner.reset();
        return false;
    };
    hooks.start = [] {
        if (gRunner) gRunner->start();
    };
    hooks.finish = [] {
        // The observer holds a bare pointer to the runner, so it has to be removed before the
        // runner is destroyed.
        if (gRunner) gRunner->finish();
        gRunner.reset();
    };
    host::setScriptRunner(std::move(hooks));
}

// ---------------------------------------------------------------------------
// Reading

bool ScriptRunner::parse(const std::string& text, const std::string& fileName, std::string& error)
{
    fileName_ = fileName;
    steps_.clear();
    current_ = 0;
    int number = 0;
    std::size_t at = 0;
    // Running up to and including the size lets a last line without a newline be read. For "wait
    // 1\n" (7 characters) the second turn starts at 7, finds an empty line and moves to 8, where
    // the check below stops. An empty text gives a script of no steps.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (at > text.size() && line.empty()) break;
        auto fail = [&](const std::string& message) {
            error = stringWithFormat("%s:%d: %s", fileName.c_str(), number, message.c_str());
            // A refused script leaves no steps behind, not even those before the faulty line.
            steps_.clear();
            return false;
        };
        // The messages and the number readers work on C strings, which would end at the NUL and
        // hide the rest of the line.
        if (line.find('\0') != std::string::npos) return fail("the line holds a NUL byte");
        std::vector<std::string> words;
        std::string problem;
        if (!splitWords(line, words, problem)) return fail(problem);
        if (words.empty()) continue;
        const std::string name = words.front();
        const ScriptStepFactory* factory = stepFactory(name);
        if (!factory) {
            std::string known;
            for (const auto& [kind, f] : stepFactories()) known += (known.empty() ? "" : ", ") + kind;
            return fail(stringWithFormat("unknown step \"%s\" (the steps are: %s)", name.c_str(), known.c_str()));
        }
        ScriptArguments arguments(std::vector<std::string>(words.begin() + 1, words.end()));
        std::unique_ptr<ScriptStep> step = (*factory)(arguments);
        if (!step) {
            // A factory may return nullptr without setting a message.
            const std::string why = arguments.error().empty() ? "its arguments are wrong" : arguments.error();
            return fail(name + ": " + why);
        }
        // The number counts blank and comment lines too, so it matches what a text editor shows.
        steps_.push_back(Line{number, stepSource(line), std::move(step)});
    }
    return true;
}

bool ScriptRunner::load(const std::string& path, std::string& error)
{
    if (host::isDirectory(path)) {
        error = "--script: \"" + path + "\" is a folder";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!host::readFile(path, bytes)) {
        error = "--script: cannot read \"" + path + "\"";
        return false;
    }
    // A file of exactly 1048576 bytes is still accepted.
    if (bytes.size() > kMaxScriptBytes) {
        error = stringWithFormat("--script: \"%s\" is larger than %zu bytes", path.c_str(), kMaxScriptBytes);
        return false;
    }
    return parse(std::string(bytes.begin(), bytes.end()), path, error);
}

// ---------------------------------------------------------------------------
// Running

void ScriptRunner::start()
{
    // A second call would add a second observer, and steps would then advance twice per pass.
    if (started_) return;
    started_ = true;
    log_.listen();
    // The log is already listening by now, so lines written during the first step are caught as
    // well.
    observer_ = host::RunLoop::main().addPassObserver([this] { pass(); });
}

void ScriptRunner::finish()
{
    // Zero means that no observer is registered, which makes finish() harmless before start() and
    // when called twice.
    if (observer_) host::RunLoop::main().removePassObserver(observer_);
    observer_ = 0;
    log_.stop();
    finished_ = true;
}

void ScriptRunner::quit(int status, const std::string& message)
{
    // Set first, so that passes still delivered while the application shuts down run no further
    // step.
    finished_ = true;
    if (!message.empty()) CCLog("%s", message.c_str());
    host::quitApplication(status);
}

void ScriptRunner::pass()
{
    if (finished_) return;
    if (current_ >= steps_.size()) {
        finished_ = true;
        // A window stays open for the player; a headless run has nothing more to do.
        if (host::applicationOptions().headless) {
            host::quitApplication(0);
        } else {
            CCLog("script: %s finished", fileName_.c_str());
        }
        return;
    }
    Line& line = steps_[current_];
    const double now = host::RunLoop::main().now();
    ScriptContext context;
    context.runner = this;
    // begun_ is false at the start and again after each finished step, so the first pass of a step
    // records its start time and sees an elapsed time of exactly 0.
    context.firstPass = !begun_;
    if (!begun_) {
        begun_ = true;
        beganAt_ = now;
    }
    context.elapsed = now - beganAt_;
    const ScriptStep::State state = line.step->run(context);
    if (state == ScriptStep::State::Done) {
        // The next step waits for the next pass, which gives the game a chance to react to the
        // input just made.
        ++current_;
        begun_ = false;
        return;
    }
    const std::string where = stringWithFormat("script: %s:%d: %s", fileName_.c_str(), line.line, line.text.c_str());
    if (state == ScriptStep::State::Failed) {
        quit(3, where + ": " + context.failure);
    } else if (line.step->timeout() >= 0 && context.elapsed >= line.step->timeout()) {
        quit(3, stringWithFormat("%s: timed out after %g s", where.c_str(), line.step->timeout()));
    }
}
