// skarvel-track: what a level script holds, and whether a shipped track keeps
// the rules of the bundle. It runs the game's own level builder and vertex
// store, with no display.
//
//   skarvel-track dump [--encrypted] FILE     the level's figures, signs and refused lines
//   skarvel-track points [--encrypted] FILE   CSV of every vertex: index, x, y, type
//   skarvel-track check [--config PLIST] [--bundle DIR] FILE...
//                                             the shipped-track rules; exit status 1 and
//                                             "file:line: message" for each breach, 2 when
//                                             the configuration cannot be read
//   skarvel-track encrypt [--documents DIR]   encrypted copies of the documents folder's
//                                             tracks and configuration, into its "aaa" folder
//
// --encrypted reads FILE as an encrypted ".aaa" file with the file store's key
// (a custom track or a received track from the documents folder).

#include "CCFileUtils.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelScriptReader.h"
#include "LevelManagement/LevelVertices.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "PlistDictionary.h"
#include "ProductSettings.h"
#include "ReleasePool.h"
#include "SignSpacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns the exit status, so main() can print the text and stop with one statement. check() also
// ends with 2 when its bundle or configuration cannot be used, which keeps 1 for a track that
// breaks a rule.
int usage()
{
    std::fprintf(stderr, "usage: skarvel-track dump [--encrypted] FILE\n"
                         "       skarvel-track points [--encrypted] FILE\n"
                         "       skarvel-track check [--config configuration.plist] [--bundle DIR] FILE...\n"
                         "       skarvel-track encrypt [--documents DIR]\n");
    return 2;
}

// A script's name as the game would call it: the file name without ".aaa".
std::string scriptNameOf(const std::string& path, bool encrypted)
{
    // Only the last path component counts: "aaa/1_4.aaa" read with --encrypted becomes "1_4".
    // Without the flag a ".aaa" ending stays in the name. The length test leaves a file called
    // just ".aaa" as it is, since cutting it would give an empty name.
    std::string name = std::filesystem::path(path).filename().string();
    if (encrypted && name.size() > 4 && name.ends_with(".aaa"))
        name.resize(name.size() - 4);
    return name;
}

// Gives the script as plain text, or nothing after one message on standard error. Callers
// therefore only turn an empty result into exit status 1 and print nothing more themselves.
std::optional<std::string> readScript(const std::string& path, bool encrypted)
{
    std::vector<uint8_t> bytes;
    if (!host::readFile(path, bytes)) {
        std::fprintf(stderr, "skarvel-track: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    if (encrypted) {
        // A failed decryption is kept apart from an empty file: the result is tested for presence,
        // not for length, so an empty plain text would go on as an empty script.
        auto plain = AES256DecryptWithKey(bytes, product::kFileKey);
        if (!plain) {
            std::fprintf(stderr, "skarvel-track: %s does not decrypt with the file store's key\n", path.c_str());
            return std::nullopt;
        }
        bytes = std::move(*plain);
    }
    return std::string(bytes.begin(), bytes.end());
}

// Keeps the vertex store and the builder that fills it together, because dump() reads from both
// after build() has returned. Members are destroyed in reverse order, so the builder's reference
// is dropped before the store's.
struct Level {
    RefPtr<LevelVertices> store;
    RefPtr<LevelBuilder> builder;
};

// The real builder over the text; its log lines (the refused lines, which
// the builder also keeps) are not repeated on standard error.
Level build(const std::string& name, const std::string& text)
{
    Level level;
    level.store = LevelVertices::node<LevelVertices>();
    level.builder = LevelBuilder::builderWithLevelVertices(level.store.get(), nullptr, false);
    // Lives until the function returns and so spans the whole load. It is created after the store
    // and the builder, which means that what those log while being made is not captured.
    LogCapture quiet;
    level.builder->loadLevelWithScript(name, text);
    return level;
}

// Gives dump() a word for a vertex type. A type without a case prints as "other" instead of
// stopping the dump, so a new type needs a case here before it shows by name.
const char* typeName(std::int32_t type)
{
    switch (type) {
    case LevelVertices::kPlain: return "plain";
    case LevelVertices::kCrevasseFloor: return "crevasse floor";
    case LevelVertices::kRock: return "rock";
    case LevelVertices::kMapMarker: return "map marker";
    default: return "other";
    }
}

// Builds the level first and then prints what the store and builder hold, so the figures are those
// after the game's own parsing and not the script's raw text. Refused lines are listed but do not
// change the exit status; only an unreadable file gives 1.
int dump(const std::string& path, bool encrypted)
{
    const auto text = readScript(path, encrypted);
    if (!text)
        return 1;
    const std::string name = scriptNameOf(path, encrypted);
    const Level level = build(name, *text);
    const LevelVertices& s = *level.store;
    // A null array counts as zero, so a level without signs or characters prints 0. The sign loop
    // further down also leans on this: with a null array it makes no pass and never reaches
    // dictionaryAtIndex().
    auto count = [](PlistArray* a) { return a ? a->count() : std::size_t{0}; };

    std::printf("script: %s\n", name.c_str());
    std::printf("ground type: %s\n", s.groundType().c_str());
    std::printf("bgImage1: \"%s\" z %.2f vertScale %.2f vertPos %.2f colour %.2f %.2f %.2f %.2f\n", s.bgImage1().c_str(),
                s.bgImage1Z(), s.bgImage1VertScale(), s.bgImage1VertPos(), s.bgImage1_r(), s.bgImage1_g(),
                s.bgImage1_b(), s.bgImage1_a());
    std::printf("bgImage2: \"%s\" z %.2f vertScale %.2f vertPos %.2f colour %.2f %.2f %.2f %.2f\n", s.bgImage2().c_str(),
                s.bgImage2Z(), s.bgImage2VertScale(), s.bgImage2VertPos(), s.bgImage2_r(), s.bgImage2_g(),
                s.bgImage2_b(), s.bgImage2_a());
    // Each track point accounts for two vertices, hence the halving: 240 vertices are 120 points.
    std::printf("track points: %u\n", s.physicsVertsIndex() / 2);
    std::printf("vertices: %u\n", s.physicsVertsIndex());
    std::printf("ground-cover points: %u\n", s.groundCoverVertsCount());
    std::printf("trees: %u\n", s.totalTrees());
    std::printf("track objects: %u\n", s.totalTrackObjects());
    std::printf("signs: %zu\n", count(s.signLocations()));
    std::printf("animated characters: %zu\n", count(s.animatedCharacterPlacement()));
    std::printf("vehicle start: %.2f %.2f\n", s.vehicleStartPoint().x, s.vehicleStartPoint().y);
    std::printf("finish: %.2f %.2f\n", s.finishPoint().x, s.finishPoint().y);
    std::printf("score board: %.2f %.2f %.2f\n", s.scoreBillBoardPoint().x, s.scoreBillBoardPoint().y,
                s.scoreBillBoardPoint().z);
    const CGPoint ragDoll = level.builder->bearRagDollStoragePoint();
    const CGPoint ball = level.builder->cannonBallStoragePoint();
    std::printf("rag-doll parking: %.2f %.2f\n", ragDoll.x, ragDoll.y);
    std::printf("cannon-ball parking: %.2f %.2f\n", ball.x, ball.y);
    const CGPoint lo = s.getMinWorldCoords(), hi = s.getMaxWorldCoords();
    std::printf("world bounds: min %.2f %.2f max %.2f %.2f\n", lo.x, lo.y, hi.x, hi.y);
    // The index is unsigned, so with fewer than two vertices the subtraction would wrap to a huge
    // number. With 240 vertices this prints number 238, the first vertex of the last pair.
    if (s.physicsVertsIndex() >= 2) {
        const CGPoint last = s.physicsVerts()[s.physicsVertsIndex() - 2];
        std::printf("last vertex: %.2f %.2f\n", last.x, last.y);
    }
    std::printf("vertex types:\n");
    const std::vector<std::int32_t>& types = s.physicsVertType();
    // Folds equal neighbours into one printed run. Types plain, plain, plain, rock, rock print as
    // "0-2 plain" and "3-4 rock". The inner loop looks one ahead and stops at the end of the
    // array; i then moves past the run, so every pass advances by at least one.
    for (std::size_t i = 0; i < types.size();) {
        std::size_t j = i;
        while (j + 1 < types.size() && types[j + 1] == types[i])
            ++j;
        std::printf("  %zu-%zu %s\n", i, j, typeName(types[i]));
        i = j + 1;
    }
    std::printf("signs:\n");
    for (std::size_t i = 0; i < count(s.signLocations()); ++i) {
        const PlistDictionary* sign = s.signLocations()->dictionaryAtIndex(i);
        if (!sign)
            continue;
        std::printf("  sign %d at %.2f %.2f offset %.2f z %.2f scale %.2f %.2f", sign->intForKey("signNumber"),
                    sign->floatForKey("x"), sign->floatForKey("y"), sign->floatForKey("xOffset"),
                    sign->floatForKey("zVertex"), sign->floatForKey("scaleX"), sign->floatForKey("scaleY"));
        // Texts are optional, so a key is printed only where the sign has it; a sign without texts
        // ends after its scale.
        for (const char* key : {"text1", "text2", "text3"}) {
            if (sign->hasKey(key))
                std::printf(" %s \"%s\"", key, sign->stringForKey(key).c_str());
        }
        std::printf("\n");
    }
    std::printf("refused lines: %zu\n", level.builder->refusals().size());
    for (const LevelBuilder::Refusal& r : level.builder->refusals())
        std::printf("  line %u: %s\n", r.line, r.reason.c_str());
    return 0;
}

// Prints one CSV row per vertex up to the store's index, after the header row. Read errors go to
// standard error, so they do not mix with the rows on standard output, and a level without
// vertices gives the header row alone.
int points(const std::string& path, bool encrypted)
{
    const auto text = readScript(path, encrypted);
    if (!text)
        return 1;
    const Level level = build(scriptNameOf(path, encrypted), *text);
    const LevelVertices& s = *level.store;
    std::printf("index,x,y,type\n");
    for (std::uint32_t i = 0; i < s.physicsVertsIndex(); ++i)
        std::printf("%u,%.3f,%.3f,%d\n", i, s.physicsVerts()[i].x, s.physicsVerts()[i].y, s.physicsVertType()[i]);
    return 0;
}

// ---------------------------------------------------------------------------
// The shipped-track rules.

struct Bundle {
    // The members are plain copies of strings and numbers. Nothing here points into the property
    // lists they came from, so the set outlives those objects and can serve a whole run of tracks.
    std::string dir;
    std::string configPath;
    // Needed beside groundTypes because an empty set has two causes: a configuration that could
    // not be read, which makes check() stop, and one that was read but lists no ground types,
    // which does not.
    bool configRead = false;  // the configuration read as a property-list dictionary
    std::set<std::string> groundTypes;
    // Holds every frame name of the sheet, while frameWidths has only those whose size could be
    // parsed. A frame may thus be known here and still have no width there.
    std::set<std::string> equipmentFrames;
    // The width of each frame ("sourceSize"), in points.
    std::map<std::string, float> frameWidths;
    // Character codes below 128 only, which is enough because checkLine() already reports bytes
    // from 0x80 up.
    std::set<unsigned char> glyphs;
};

// Reads the three bundle files that the rules compare against. Only the configuration has a flag
// for failure. If trackEquipment.plist or chalkboard.fnt cannot be read, the matching set stays
// empty, and each sign frame or non-empty sign text is then reported as a breach.
Bundle loadBundle(const std::string& dir, const std::string& configPath)
{
    Bundle bundle;
    bundle.dir = dir;
    // An empty path means no --config was given, and the bundle's own configuration is used. The
    // path is kept because the breach messages name it.
    bundle.configPath = configPath.empty() ? host::joinPath(dir, "configuration.plist") : configPath;
    if (PlistDictionary* config = host::readPlistDictionaryFile(bundle.configPath)) {
        bundle.configRead = true;
        if (const PlistDictionary* types = cfgDict(cfgDict(config, "LevelGround"), "groundTypes")) {
            for (const std::string& key : types->allKeys())
                bundle.groundTypes.insert(key);
        }
    }
    if (PlistDictionary* sheet = host::readPlistDictionaryFile(host::joinPath(dir, "trackEquipment.plist"))) {
        if (const PlistDictionary* frames = sheet->dictionaryForKey("frames")) {
            for (const std::string& key : frames->allKeys()) {
                bundle.equipmentFrames.insert(key);
                float w = 0, h = 0;
                const PlistDictionary* frame = frames->dictionaryForKey(key);
                // Both numbers must parse for the width to count: "{120,64}" stores 120. Otherwise
                // the frame gets no entry, and checkSignSpacing() takes its width as 0.
                if (frame && std::sscanf(frame->stringForKey("sourceSize").c_str(), "{%f,%f}", &w, &h) == 2)
                    bundle.frameWidths[key] = w;
            }
        }
    }
    // The sign texts are drawn with the chalkboard font: its "char id=N"
    // lines are the glyphs there are.
    std::vector<uint8_t> font;
    if (host::readFile(host::joinPath(dir, "chalkboard.fnt"), font)) {
        const std::string text(font.begin(), font.end());
        // Requiring a line start keeps the match to lines that begin with "char id=". The
        // alternative takes up the first group, so the number is in the second: "char id=65"
        // yields 65, the letter A, and "char id=8226" is passed over as 128 or more.
        static const std::regex charLine(R"((^|\n)char id=(\d+))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), charLine); it != std::sregex_iterator(); ++it) {
            const unsigned long id = std::stoul((*it)[2].str());
            if (id < 128)
                bundle.glyphs.insert(static_cast<unsigned char>(id));
        }
    }
    return bundle;
}

// The header every track begins with, in this order (comments may come
// between): the ground type, then the two backgrounds as the custom tracks
// write them.
const char* const kHeader[] = {
    "levelGroundType", "bgImage1",   "bgImage1VertScale", "bgImage1VertPos", "bgImage1Z", "bgImage1_r",
    "bgImage1_g",      "bgImage1_b", "bgImage1_a",        "bgImage2",        "bgImage2VertScale", "bgImage2VertPos",
    "bgImage2Z",       "bgImage2_r", "bgImage2_g",        "bgImage2_b",      "bgImage2_a",
};
// Counted from the array, so a keyword added to the header moves the end of the header without a
// second edit. It is 17 now: the ground type and eight lines for each background.
constexpr std::size_t kHeaderLines = sizeof(kHeader) / sizeof(kHeader[0]);

// Being listed here only means that a keyword is not called unknown. "animatedCharacter" and "dot"
// are listed so that checkCommand() can reject them with a message of their own, and "trees",
// "treeOffsetToLeft", "rockGround" and "vehicleStartPoint" have no rule there beyond what the
// builder refuses.
const std::set<std::string> kCommands = {
    "point", "vehicleStartPoint", "smoothJump", "trees", "treeOffsetToLeft", "animatedCharacter", "sign", "crevas",
    "dot", "rockGround", "hillSegments",
};

// Depths: the trees stand from -2500 back to 100 in front of the nearer
// background, so a background must lie behind -2600; the race camera's far
// plane leaves about -30000 as the deepest safe z.
constexpr float kNearestBackgroundZ = -2600;
// A more negative z is deeper, so a background may lie from -30000 to -2600, both ends included.
constexpr float kDeepestZ = -30000;
// Shorter tracks keep their scenery in a fixed window.
constexpr float kMovingSceneryLength = 50000;

// Checks one track and counts its breaches. The counters and the list of sign lines are never
// reset, so an object is good for one run() only; check() makes a new one for each file. The text
// is walked line by line first, because the later comparison with the built level needs the sign
// lines collected on the way.
class TrackCheck {
public:
    // The bundle is held by reference and must outlive the object; the path is copied.
    TrackCheck(const Bundle& bundle, const std::string& path) : bundle_(bundle), path_(path) {}

    // The number of breaches, each printed as "file:line: message".
    int run()
    {
        std::vector<uint8_t> bytes;
        if (!host::readFile(path_, bytes)) {
            // A file that cannot be read counts as one breach and ends the check here. The
            // breaches of name and size below do not stop it, so one run shows as much as
            // possible.
            breach(1, "cannot be read");
            return breaches_;
        }
        // The whole name has to match, so "1_7" passes while "1_7.aaa" and "3_0" do not.
        static const std::regex shippedName(R"([0-2]_[0-9])");
        const std::string name = std::filesystem::path(path_).filename().string();
        if (!std::regex_match(name, shippedName))
            breach(1, "\"" + name + "\" is not a shipped track name (0_0 to 2_9, no extension)");
        if (bytes.size() >= LevelScriptLimits::kMaxScriptBytes)
            breach(1, stringWithFormat("%zu bytes; a track stays under 1 MiB", bytes.size()));
        const std::string text(bytes.begin(), bytes.end());
        if (text.starts_with("\xEF\xBB\xBF"))
            breach(1, "starts with a byte-order mark");

        std::uint32_t number = 0;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            checkLine(++number, std::string_view(text).substr(start, end - start));
            start = end + 1;
        }
        // The bound also guards the array: once the header is complete, headerSeen_ is one past
        // the last keyword and must not be used as an index.
        if (headerSeen_ < kHeaderLines)
            breach(number, stringWithFormat("the header ends early: \"%s\" is missing", kHeader[headerSeen_]));

        // What the game builds from it: every refused line is a breach.
        const Level level = build(name, text);
        for (const LevelBuilder::Refusal& r : level.builder->refusals())
            breach(r.line, "the game refuses this line: " + r.reason);
        // The sign lines the game placed (a refused one places nothing).
        std::erase_if(signLines_, [&](std::uint32_t line) {
            // Matching by number works only while both sides count lines alike. checkLine() is
            // given every line, blank and comment lines included, and numbers them from 1. Without
            // this step a refused sign would shift the line numbers of all signs after it in the
            // spacing messages.
            return std::any_of(level.builder->refusals().begin(), level.builder->refusals().end(),
                               [line](const LevelBuilder::Refusal& r) { return r.line == line; });
        });
        checkSignSpacing(*level.store);
        // A short track is only a note: it goes to standard error and is not counted, so it does
        // not affect the exit status.
        const float length = level.store->finishPoint().x - level.store->vehicleStartPoint().x;
        if (length < kMovingSceneryLength)
            std::fprintf(stderr, "%s: note: start to finish is %.0f units; under %.0f the scenery stays in a fixed window\n",
                         path_.c_str(), length, kMovingSceneryLength);
        return breaches_;
    }

private:
    void breach(std::uint32_t line, const std::string& message)
    {
        std::printf("%s:%u: %s\n", path_.c_str(), line, message.c_str());
        // The count is what run() returns and what decides the exit status, so a rule must report
        // through here to make the check fail.
        ++breaches_;
    }

    // No sign covers another as the race camera passes them: each stands
    // clear of every sign before it, the start sign first. (The race would
    // move a sign on; a shipped track places its own clear.)
    void checkSignSpacing(const LevelVertices& store)
    {
        // Works on the signs the builder placed, not on the script's fields, and fills one span
        // per place, so that span i and place i are the same sign. lineOfSign() depends on that
        // numbering.
        PlistArray* places = store.signLocations();
        std::vector<signspacing::Span> spans;
        for (std::size_t i = 0; places && i < places->count(); ++i) {
            const PlistDictionary* place = places->dictionaryAtIndex(i);
            const std::string frame = stringWithFormat("sign%d.png", place->intForKey("signNumber"));
            const auto width = bundle_.frameWidths.find(frame);
            // A span is the sign's middle, its drawn width and its depth, in that order. A frame
            // 100 wide with scaleX 2 gives 100 * 3 = 300. The absolute value keeps the width
            // positive for a negative scale. With an unknown frame the width is 0, leaving only
            // the gap and the depth to keep signs apart.
            spans.push_back({place->floatForKey("x") + place->floatForKey("xOffset"),
                             (width == bundle_.frameWidths.end() ? 0.0f : width->second) *
                                 std::fabs(place->floatForKey("scaleX") * 1.5f),
                             place->floatForKey("zVertex")});
        }
        // The first place is the start platform's sign; the others are the
        // script's sign lines in order.
        auto name = [&](std::size_t i) {
            return i == 0 ? std::string("the start sign") : stringWithFormat("the sign of line %u", lineOfSign(i));
        };
        // Compares each pair once, and the breach falls on the later sign of the two. Three signs
        // on one spot give up to three breaches. The start sign is only ever the earlier one, so
        // it is never reported itself.
        for (std::size_t i = 1; i < spans.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (signspacing::standClear(spans[j], spans[i]))
                    continue;
                // Serves the message only; standClear() makes the decision. Should that rule
                // change, this sum has to follow for the printed distance to agree. For widths 300
                // and 200 at equal depth it is 250 plus the gap, and a difference in depth adds to
                // it.
                const float apart = (spans[i].width + spans[j].width) / 2 + signspacing::kGap +
                                    signspacing::kSight * std::fabs(spans[i].z - spans[j].z);
                breach(lineOfSign(i), stringWithFormat("this sign stands over %s: their middles are %.0f apart; at "
                                                       "depths %g and %g they need %.0f",
                                                       name(j).c_str(), std::fabs(spans[i].x - spans[j].x),
                                                       spans[i].z, spans[j].z, apart));
            }
        }
    }

    // The line of the i-th placed sign (0 is the start sign, before the
    // script's lines).
    std::uint32_t lineOfSign(std::size_t i) const
    {
        return i >= 1 && i - 1 < signLines_.size() ? signLines_[i - 1] : 1;
    }

    // The finite test matters because infinity equals its own floor and would otherwise pass as
    // whole.
    static bool isWhole(double v) { return std::isfinite(v) && v == std::floor(v); }
    // 0 and 150 pass; 125 fails with a remainder of 25, and -50 fails for its sign.
    static bool isStep(double v) { return isWhole(v) && v >= 0 && std::fmod(v, 50.0) == 0; }
    static double number(std::string_view field) { return LevelScriptReader::scanDecimal(field); }

    // Applies the rules that concern one line by itself. The character and blank tests do not end
    // the check, so a line with a stray byte is still examined as a header line or command. Each
    // of the two reports at most once per line.
    void checkLine(std::uint32_t n, std::string_view line)
    {
        for (unsigned char c : line) {
            // Has to come before the general test: a carriage return is below 0x20 and would be
            // reported as unprintable instead of as a wrong line end.
            if (c == '\r') {
                breach(n, "CRLF line end; tracks use LF");
                break;
            }
            if (c >= 0x80 || c < 0x20) {
                breach(n, "not printable ASCII");
                break;
            }
        }
        if (line.empty() || line.front() == '#')
            return;
        std::vector<std::string_view> fields;
        LevelScriptReader::splitFields(line, ',', fields);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string_view f = fields[i];
            // (A carriage return is reported as the line end above.)
            if (!f.empty() && (f.front() == ' ' || f.front() == '\t' || f.back() == ' ' || f.back() == '\t')) {
                breach(n, stringWithFormat("blanks around field %zu", i));
                break;
            }
        }
        const std::string keyword(fields[0]);

        // The header, in order.
        const bool headerKeyword = std::find(std::begin(kHeader), std::end(kHeader), keyword) != std::end(kHeader);
        // headerSeen_ is both the count of header lines met and the index of the next one wanted.
        // It moves only on a match, so if a header line is left out, every later line that is not
        // blank or a comment is reported until the wanted keyword turns up, and no command is
        // checked meanwhile.
        if (headerSeen_ < kHeaderLines) {
            if (keyword != kHeader[headerSeen_]) {
                breach(n, stringWithFormat("header line %zu should be \"%s\"", headerSeen_ + 1, kHeader[headerSeen_]));
            } else {
                // Advances before the value is checked, so a header line with a bad value still
                // fills its place and causes no further breaches about the order.
                ++headerSeen_;
                checkHeaderLine(n, keyword, fields);
            }
            return;
        }
        // Reached only when the header is complete, so this is a repeated header keyword.
        if (headerKeyword) {
            breach(n, "\"" + keyword + "\" belongs in the header");
            return;
        }
        if (!kCommands.count(keyword)) {
            breach(n, "unknown keyword \"" + keyword + "\" (misspelt? comments start with \"#\")");
            return;
        }
        checkCommand(n, keyword, fields);
    }

    void checkHeaderLine(std::uint32_t n, const std::string& keyword, const std::vector<std::string_view>& f)
    {
        if (f.size() != 2) {
            breach(n, "\"" + keyword + "\" takes one field");
            return;
        }
        const std::string value(f[1]);
        if (keyword == "levelGroundType") {
            if (!bundle_.groundTypes.count(value))
                breach(n, "ground type \"" + value + "\" is not a key of LevelGround/groundTypes in " +
                              bundle_.configPath);
        } else if (keyword == "bgImage1" || keyword == "bgImage2") {
            if (value.empty())
                return;  // no image
            // The name is tested before it is joined to the bundle's folder, so the disk is only
            // asked about names that passed.
            if (!CCFileUtils::isSafeDataFileName(value))
                breach(n, "image name \"" + value + "\" is not a safe relative file name");
            else if (!host::fileExists(host::joinPath(bundle_.dir, value)))
                breach(n, "image \"" + value + "\" is not in the bundle " + bundle_.dir);
        } else if (keyword.ends_with("Z")) {
            const double z = number(f[1]);
            // Written as a negated comparison so that a value that is not a number fails and is
            // reported; "z > limit" would let it through. -2600 itself passes, -2599 is among the
            // trees and -30001 beyond the far plane.
            if (!(z <= kNearestBackgroundZ))
                breach(n, stringWithFormat("%s %g stands among the trees; keep it at %g or deeper", keyword.c_str(), z,
                                           kNearestBackgroundZ));
            else if (!(z >= kDeepestZ))
                breach(n, stringWithFormat("%s %g is beyond the far plane; keep it at %g or nearer", keyword.c_str(), z,
                                           kDeepestZ));
        } else if (keyword.find('_') != std::string::npos) {
            // The colour lines are the only header keywords with an underscore. VertScale and
            // VertPos match no branch, so beyond the single field they have no rule here.
            const double c = number(f[1]);
            if (!isWhole(c) || c < 0 || c > 255)
                breach(n, keyword + " must be a whole number from 0 to 255");
        }
    }

    // Holds the rules stricter than the builder's own. Lines with too few fields are mostly passed
    // over here, because run() turns the builder's refusals into breaches afterwards.
    void checkCommand(std::uint32_t n, const std::string& keyword, const std::vector<std::string_view>& f)
    {
        if (keyword == "animatedCharacter" || keyword == "dot") {
            breach(n, "nothing in a race shows \"" + keyword + "\"; leave it out");
        } else if (keyword == "point" || keyword == "smoothJump" || keyword == "crevas") {
            // x moves right in whole steps of 50, so x / 50 indexes the
            // ground cover. (A short line is the builder's refusal.)
            const std::string what = keyword == "point" ? " dx" : " length";
            const std::string floor = keyword == "crevas" ? " (over 500 for a floor)" : "";
            if (f.size() >= 2 && !isStep(number(f[1])))
                breach(n, keyword + what + " must be a multiple of 50, 0 or more" + floor);
        } else if (keyword == "hillSegments" && f.size() >= 11) {
            if (!isWhole(number(f[1])))
                breach(n, "hillSegments count must be a whole number");
            // Eleven is the keyword, the count, the slope and eight pairs. A longer line is
            // reported and its extra fields are still checked as pairs.
            if (f.size() != 11)
                breach(n, "hillSegments takes a count, a slope and eight pairs");
            for (std::size_t k = 3; k < f.size(); ++k) {
                if (std::count(f[k].begin(), f[k].end(), '~') != 1) {
                    // Pairs are numbered from 1 and start at field 3, so field 3 is pair 1 and
                    // field 10 is pair 8.
                    breach(n, stringWithFormat("hillSegments pair %zu must hold exactly one \"~\"", k - 2));
                    break;
                }
            }
        } else if (keyword == "sign") {
            // Nine fields are the six plus three texts. A comma inside a text splits it and makes
            // ten, which is why the message mentions commas.
            if (f.size() != 6 && f.size() != 9) {
                breach(n, stringWithFormat("sign takes 6 or 9 fields, has %zu (texts hold no commas)", f.size()));
                return;
            }
            // Recorded before the frame and text tests, so a sign that breaks one of those still
            // keeps its place in the order that lineOfSign() relies on.
            signLines_.push_back(n);
            const std::string frame = stringWithFormat("sign%d.png", LevelScriptReader::scanInteger(f[1]));
            if (!bundle_.equipmentFrames.count(frame))
                breach(n, "trackEquipment.plist has no frame \"" + frame + "\"");
            for (std::size_t k = 6; k < f.size(); ++k) {
                for (unsigned char c : f[k]) {
                    if (!bundle_.glyphs.count(c)) {
                        // Texts begin at field 6, so field 6 is text 1 and field 8 is text 3. Only
                        // the first unsuitable character of each text is reported.
                        breach(n, stringWithFormat("sign text %zu has a character chalkboard.fnt lacks", k - 5));
                        break;
                    }
                }
            }
        }
    }

    const Bundle& bundle_;
    std::string path_;
    std::size_t headerSeen_ = 0;
    // The lines of the signs, in order.
    std::vector<std::uint32_t> signLines_;
    int breaches_ = 0;
};

// Loads the bundle once and runs a new TrackCheck over each file. A given bundle folder must be
// set before useToolBundle(), and bundlePath() is read only after both.
int check(const std::vector<std::string>& files, const std::string& configPath, const std::string& bundleDir)
{
    if (!bundleDir.empty()) host::setBundlePath(bundleDir);
    if (!host::useToolBundle("skarvel-track")) return 2;
    const Bundle bundle = loadBundle(host::bundlePath(), configPath);
    // Without the configuration every ground type would read as a breach:
    // the configuration is refused instead (the reader said why).
    if (!bundle.configRead) {
        std::fprintf(stderr, "skarvel-track: cannot read the configuration %s; no track checked\n",
                     bundle.configPath.c_str());
        return 2;
    }
    int breaches = 0;
    for (const std::string& file : files) {
        // Releases what earlier work left in the pool, so that a long list of files does not pile
        // up. The bundle is unaffected, as it holds its own copies.
        ReleasePool::drain();
        breaches += TrackCheck(bundle, file).run();
    }
    std::fprintf(stderr, "skarvel-track: %zu track%s checked, %d breach%s\n", files.size(), files.size() == 1 ? "" : "s",
                 breaches, breaches == 1 ? "" : "es");
    // The count is reduced to 0 or 1 because an exit status commonly keeps only eight bits: 256
    // breaches returned as such would look like success.
    return breaches == 0 ? 0 : 1;
}

int encrypt(const std::string& documents)
{
    // Must come before the builder runs, since the folder it works in is the documents folder; the
    // output path below is read from the same setting.
    if (!documents.empty())
        host::setDocumentsPath(documents);
    RefPtr<LevelBuilder> builder = autoreleased(new LevelBuilder);
    if (!builder->initToOnlyGenerateEncryptedLevelScripts())
        return 1;
    // Counts the copies present in the folder after the builder has run, so one left from an
    // earlier run is included. The most it can reach is 31: three terrains of ten levels and the
    // configuration. A track without a copy is passed over silently, and the exit status stays 0.
    int written = 0;
    const std::string aaa = host::joinPath(host::documentsPath(), "aaa");
    for (int terrain = 0; terrain <= 2; ++terrain) {
        for (int level = 0; level <= 9; ++level) {
            const std::string out = host::joinPath(aaa, stringWithFormat("%d_%d.aaa", terrain, level));
            if (host::fileExists(out)) {
                std::printf("%s\n", out.c_str());
                ++written;
            }
        }
    }
    const std::string config = host::joinPath(aaa, "configuration.plist.aaa");
    if (host::fileExists(config)) {
        std::printf("%s\n", config.c_str());
        ++written;
    }
    std::fprintf(stderr, "skarvel-track: %d encrypted file%s in %s\n", written, written == 1 ? "" : "s", aaa.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the other locals of main() and after the
    // command has returned.
    ScopedReleasePool pool;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string command = args[0];
    bool encrypted = false;
    std::string configPath, bundleDir, documents;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value, whatever it looks like, and moves i on so
        // that the loop does not read it again as a file. It fails when the option is the last
        // argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        // Accepted here for every command and turned down further below for check and encrypt. The
        // other options are tied to their command, so "--bundle" with dump falls through to the
        // "--" test and gives the usage text.
        if (a == "--encrypted")
            encrypted = true;
        else if (a == "--config" && command == "check") {
            if (!value(configPath))
                return usage();
        } else if (a == "--bundle" && command == "check") {
            if (!value(bundleDir))
                return usage();
        } else if (a == "--documents" && command == "encrypt") {
            if (!value(documents))
                return usage();
        } else if (a.starts_with("--"))
            return usage();
        else
            files.push_back(a);
    }
    if (command == "dump" && files.size() == 1)
        return dump(files[0], encrypted);
    if (command == "points" && files.size() == 1)
        return points(files[0], encrypted);
    if (command == "check" && !encrypted)
        return check(files, configPath, bundleDir);
    if (command == "encrypt" && files.empty() && !encrypted)
        return encrypt(documents);
    // Catches an unknown command as well as a wrong number of files or a flag the command does not
    // take.
    return usage();
}
