// Random input against the live game, and the read-back of the documents
// folder that follows a long run of it.

#include "RandomInput.h"

#include "SceneReader.h"
#include "ScriptRunner.h"

#include "AlertView.h"
#include "CCDirector.h"
#include "CCLabelProtocol.h"
#include "CCMenu.h"
#include "CCMenuItem.h"
#include "CCScene.h"
#include "CCTouchDispatcher.h"
#include "CCTouchHandler.h"
#include "ClassName.h"
#include "EncryptedFileManager.h"
#include "GameNode.h"
#include "HostAccelerometer.h"
#include "HostApplication.h"
#include "HostFiles.h"
#include "HostGL.h"
#include "HostKeys.h"
#include "HostOverlay.h"
#include "HostPads.h"
#include "HostTouch.h"
#include "LeaderboardService.h"
#include "LevelManagement/LevelBuilder.h"
#include "LevelManagement/LevelVertices.h"
#include "LoadingBarNode.h"
#include "Log.h"
#include "PickerView.h"
#include "ReleasePool.h"
#include "RideAutopilot.h"
#include "RunLoop.h"
#include "Support/GameAppDelegate.h"
#include "TolvaneGameKitManager.h"
#include "VehicleCoords.h"

#include <GLES/gl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>

namespace randominput {

namespace {

bool isVisibleUpTo(CCNode* node, CCNode* root)
{
    for (CCNode* n = node; n; n = n->parent()) {
        if (!n->visible()) return false;
        if (n == root) return true;
    }
    return false;
}

std::string labelTextUnder(CCNode* node)
{
    if (!node || !node->visible()) return "";
    if (const auto* label = dynamic_cast<const CCLabelProtocol*>(node)) return label->string();
    if (CCArray* children = node->children()) {
        for (const RefPtr<Object>& child : children->getNSArray()) {
            const std::string text = labelTextUnder(dynamic_cast<CCNode*>(child.get()));
            if (!text.empty()) return text;
        }
    }
    return "";
}

void collectMenuItems(CCNode* node, std::vector<Target>& out)
{
    if (!node || !node->visible()) return;
    if (auto* item = dynamic_cast<CCMenuItem*>(node)) {
        if (item->isEnabled()) out.push_back(Target{node, labelTextUnder(node), true});
        return;
    }
    if (CCArray* children = node->children()) {
        for (const RefPtr<Object>& child : children->getNSArray()) collectMenuItems(dynamic_cast<CCNode*>(child.get()), out);
    }
}

bool loadingUnder(CCNode* node)
{
    if (!node) return false;
    if (auto* bar = dynamic_cast<LoadingBarNode*>(node); bar && bar->filesLoaded() < bar->total()) return true;
    if (CCArray* children = node->children()) {
        for (const RefPtr<Object>& child : children->getNSArray())
            if (loadingUnder(dynamic_cast<CCNode*>(child.get()))) return true;
    }
    return false;
}

}  // namespace

bool isWaiting(CCScene* scene)
{
    return host::LeaderboardService::sharedService()->isDashboardOpening() || loadingUnder(scene);
}

std::string sceneName(CCScene* scene)
{
    if (!scene) return "";
    const std::string name = classNameOf(scene);
    if (name.rfind("CCTransition", 0) == 0) return "";
    if (name != "CCScene") return name;
    if (CCArray* children = scene->children()) {
        for (const RefPtr<Object>& child : children->getNSArray()) {
            // The race and the track builder are one layer class.
            if (auto* game = dynamic_cast<GameNode*>(child.get()); game && game->isBuildingCustomLevel())
                return "GameNode(builder)";
            return classNameOf(child.get());
        }
    }
    return name;
}

std::vector<Target> visibleTargets(CCScene* scene)
{
    std::vector<Target> targets;
    if (!scene || sceneName(scene).empty()) return targets;
    collectMenuItems(scene, targets);
    // Nodes that take touches themselves (the builder's pads, sliders, the
    // location buttons); menus are reached through their items.
    CCTouchDispatcher* dispatcher = CCTouchDispatcher::sharedDispatcher();
    for (const auto* handlers : {&dispatcher->targetedHandlers(), &dispatcher->standardHandlers()}) {
        for (const RefPtr<CCTouchHandler>& handler : *handlers) {
            auto* node = dynamic_cast<CCNode*>(handler->delegate());
            if (!node || dynamic_cast<CCMenu*>(node) || !isVisibleUpTo(node, scene)) continue;
            const CGSize size = node->contentSize();
            if (size.width <= 0 || size.height <= 0) continue;
            if (std::none_of(targets.begin(), targets.end(), [&](const Target& t) { return t.node == node; }))
                targets.push_back(Target{node, "", false});
        }
    }
    return targets;
}

// ---------------------------------------------------------------------------
// Reading the documents folder back

std::vector<std::string> documentProblems()
{
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    const fs::path root = host::documentsPath();
    std::error_code error;
    if (!fs::is_directory(root, error)) return problems;
    static const std::regex kRecording("(ghost_0|computer_[01])_[0-9]+_[0-9]+");
    static const std::regex kTrack("(3_[0-9]|tmp_0)\\.aaa");
    // Every entry's path is this and its name within the folder.
    const std::string prefix = (root / "").native();
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // The names come from the listing alone, and the entry's kind is
        // asked without throwing: a link in the folder may lead nowhere or
        // round in a loop, and is named with why like any other entry.
        const std::string relative = it->path().native().substr(prefix.size());
        const std::string name = it->path().filename().string();
        const std::string::size_type slash = relative.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : relative.substr(0, slash);
        auto problem = [&](const std::string& why) { problems.push_back(relative + ": " + why); };
        std::error_code statusError;
        const fs::file_status status = it->status(statusError);
        if (statusError) {
            problem("cannot be read: " + statusError.message());
            continue;
        }
        if (fs::is_directory(status)) continue;
        ScopedReleasePool pool;
        if (name.find(".damaged-") != std::string::npos) {
            problem("set aside as damaged");
        } else if (folder == "." && name == "prog") {
            if (!EncryptedFileManager::readEncryptedDictionaryFileName(name, 0)) problem("the progress does not read back");
        } else if (folder == "." && name == "configuration.plist.aaa") {
            if (!EncryptedFileManager::readEncryptedDictionaryFileName(name, 0))
                problem("the encrypted configuration does not read back");
        } else if (folder == "." && name.size() > 6 && name.ends_with(".plist")) {
            if (!EncryptedFileManager::loadPlistFromDocuments(name)) problem("not a property-list dictionary");
        } else if (folder == "." && std::regex_match(name, kRecording)) {
            // Read only: a check leaves the folder as the game left it.
            if (!vehiclecoords::readRecordingFile(name, false)) problem("the recording does not read back");
        } else if (folder == "aaa" && std::regex_match(name, kTrack)) {
            const std::string track = name.substr(0, name.size() - 4);
            const std::optional<std::string> text = EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName(track);
            if (!text) {
                problem("the track does not decrypt");
                continue;
            }
            RefPtr<LevelVertices> store = LevelVertices::node<LevelVertices>();
            RefPtr<LevelBuilder> builder = LevelBuilder::builderWithLevelVertices(store.get(), nullptr, false);
            LogCapture quiet;
            builder->loadLevelWithScript(track, text);
            if (!builder->refusals().empty())
                problem("the track builder refuses line " + std::to_string(builder->refusals().front().line) + ": " +
                        builder->refusals().front().reason);
        } else {
            problem("not a file the game writes");
        }
    }
    if (error) problems.push_back(root.string() + ": " + error.message());
    return problems;
}

}  // namespace randominput

// ---------------------------------------------------------------------------
// The steps

namespace {

using State = ScriptStep::State;
using randominput::Target;

// The finger the random input uses (apart from the script's and the mouse's).
constexpr uint64_t kRandomTouchId = ~uint64_t(0) - 0x50AC;
constexpr double kMaxRandomInputSeconds = 7 * 24 * 60 * 60;
// Game seconds a transition, a loading bar or the dashboard may hold the run.
constexpr double kLongestWait = 60;
// Game seconds the random player looks at a new lobby before it may leave.
constexpr double kLobbyLookSeconds = 8;

class RandomInputStep : public ScriptStep {
public:
    enum class Role { Player, Partner };

    RandomInputStep(double seconds, uint64_t seed, std::string peer, Role role)
        : seconds_(seconds), seed_(seed), peer_(std::move(peer)), role_(role), random_(seed)
    {
    }
    ~RandomInputStep() override { letGo(); }

    State run(ScriptContext& context) override
    {
        if (context.firstPass) CCLog("random-input: seed %llu, %g s of game time", (unsigned long long)seed_, seconds_);
        const GLenum glError = glGetError();
        if (glError != GL_NO_ERROR) {
            context.failure = stringWithFormat("OpenGL error 0x%04X", glError);
            letGo();
            return State::Failed;
        }
        CCScene* scene = CCDirector::sharedDirector()->runningScene();
        const std::string name = randominput::sceneName(scene);
        // The run's own clock stands still while a transition runs or the
        // game waits on another thread (a loading bar, the dashboard's
        // entries), so input lands on the same frames of each scene whatever
        // the threads' speed. The threads deliver while the window is away,
        // but a transition stands still then (the game is paused), and only
        // the run's clock brings the window back.
        const bool away = !host::applicationIsActive() || host::applicationIsInBackground();
        const bool held = randominput::isWaiting(scene) || (!away && name.empty());
        if (!held) {
            now_ += context.elapsed - lastElapsed_;
            heldSince_ = context.elapsed;
        }
        lastElapsed_ = context.elapsed;
        if (context.elapsed - heldSince_ > kLongestWait) {
            // What held it, so a stuck run says where to look.
            std::string what = scene ? classNameOf(scene) : std::string("no scene");
            if (host::LeaderboardService::sharedService()->isDashboardOpening()) what += ", the dashboard opening";
            if (randominput::isWaiting(scene) && !host::LeaderboardService::sharedService()->isDashboardOpening())
                what += ", a loading bar";
            if (away) what += ", the window away";
            context.failure = stringWithFormat(
                "the game has been between scenes or waiting on another thread for %g s (%s)", kLongestWait, what.c_str());
            letGo();
            return State::Failed;
        }
        if (!name.empty() && name != scene_) {
            scene_ = name;
            sceneSince_ = now_;
            CCLog("random-input: scene %s", name.c_str());
            if (std::find(visited_.begin(), visited_.end(), name) == visited_.end()) visited_.push_back(name);
        }
        carryOn();
        if (now_ >= seconds_) {
            letGo();
            std::string list;
            for (const std::string& s : visited_) list += " " + s;
            CCLog("random-input: %lu actions; scenes visited:%s", actions_, list.c_str());
            return State::Done;
        }
        if (now_ >= nextAction_) {
            // A minimised window takes no taps, keys or pads: the player
            // waits for it to come back. (Input fed to a game that draws no
            // frames piles up, such as two taps on a back arrow making two
            // scene changes where a player's second tap would have found
            // the next screen.)
            if (!name.empty() && !host::applicationIsInBackground()) act(scene);
            nextAction_ = now_ + uniform(0.15, 1.2);
        }
        return State::Running;
    }

private:
    struct Drag {
        CGPoint from, to;
        double start = 0, seconds = 0;
    };

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    CGSize windowPoints() const
    {
        const host::ApplicationOptions& options = host::applicationOptions();
        return CGSizeMake(float(options.windowWidth), float(options.windowHeight));
    }
    CGPoint anywhere()
    {
        const CGSize size = windowPoints();
        return CGPointMake(float(uniform(0, size.width)), float(uniform(0, size.height)));
    }

    static void touchWindow(host::TouchPhase phase, CGPoint windowPoint)
    {
        host::GLDisplay* display = host::GLDisplay::shared();
        if (!display) return;
        host::TouchInput::injectWindow(phase, {host::TouchPoint{kRandomTouchId, display->pixelsForWindowPoint(windowPoint)}},
                                       host::RunLoop::main().now());
    }
    static void tapView(CGPoint viewPoint)
    {
        for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
            host::TouchInput::inject(phase, {host::TouchPoint{kRandomTouchId, viewPoint}}, host::RunLoop::main().now());
    }
    static void tapWindowPixels(CGPoint pixels)
    {
        for (host::TouchPhase phase : {host::TouchPhase::Began, host::TouchPhase::Ended})
            host::TouchInput::injectWindow(phase, {host::TouchPoint{kRandomTouchId, pixels}}, host::RunLoop::main().now());
    }

    // A point inside the target, in view points: a menu item's centre, as
    // the menu tests it; somewhere on another node.
    CGPoint pointOn(const Target& target)
    {
        CCNode* node = target.node;
        if (target.menuItem) return SceneReader::touchPointOfItem(static_cast<CCMenuItem*>(node));
        const CGSize size = node->contentSize();
        const CGPoint local = CGPointMake(float(uniform(0, size.width)), float(uniform(0, size.height)));
        return CCDirector::sharedDirector()->convertToUI(node->convertToWorldSpace(local));
    }

    void note(const std::string& what)
    {
        ++actions_;
        CCLog("random-input: %.2f s: %s", now_, what.c_str());
    }

    // Gestures under way: a drag moves on, held pads, keys and tilt are let
    // go, the focus and the foreground come back when their time is up.
    void carryOn()
    {
        if (drag_) {
            const double t = drag_->seconds > 0 ? std::min(1.0, (now_ - drag_->start) / drag_->seconds) : 1.0;
            const CGPoint at = CGPointMake(drag_->from.x + float(t) * (drag_->to.x - drag_->from.x),
                                           drag_->from.y + float(t) * (drag_->to.y - drag_->from.y));
            touchWindow(host::TouchPhase::Moved, at);
            if (t >= 1) {
                touchWindow(host::TouchPhase::Ended, drag_->to);
                drag_.reset();
            }
        }
        releaseDue(heldPads_, [](const std::string& pad) { host::holdPad(pad, false); });
        releaseDue(heldKeys_, [](host::Key key) { host::setKeyDown(key, false); });
        if (tiltUntil_ >= 0 && now_ >= tiltUntil_) {
            host::Accelerometer::sharedAccelerometer()->setTilt(0);
            tiltUntil_ = -1;
        }
        if (focusBackAt_ >= 0 && now_ >= focusBackAt_) {
            focusBackAt_ = -1;
            host::windowFocusChanged(true, host::RunLoop::main().now());
        }
        if (foregroundAt_ >= 0 && now_ >= foregroundAt_) {
            foregroundAt_ = -1;
            restoreForeground();
        }
        if (autopilot_) {
            if (now_ < autopilotUntil_ && host::hasPad("throttle")) {
                autopilot_->drive();
            } else {
                autopilot_.reset();
                host::holdPad("throttle", false);
            }
        }
    }

    // Lets go of what is held until now or earlier.
    template <typename T, typename Release>
    void releaseDue(std::vector<std::pair<T, double>>& held, Release release)
    {
        std::erase_if(held, [&](const std::pair<T, double>& h) {
            if (now_ < h.second) return false;
            release(h.first);
            return true;
        });
    }

    static void restoreForeground()
    {
        if (!host::applicationIsInBackground()) return;
        host::sendLifecycleEvent(host::LifecycleEvent::WillEnterForeground);
        if (!host::applicationIsActive()) host::sendLifecycleEvent(host::LifecycleEvent::DidBecomeActive);
    }

    // Everything held is let go and the window is back (the end of the run).
    void letGo()
    {
        if (drag_) touchWindow(host::TouchPhase::Ended, drag_->to);
        drag_.reset();
        for (const auto& [pad, until] : heldPads_) host::holdPad(pad, false);
        heldPads_.clear();
        for (const auto& [key, until] : heldKeys_) host::setKeyDown(key, false);
        heldKeys_.clear();
        if (autopilot_) host::holdPad("throttle", false);
        autopilot_.reset();
        if (tiltUntil_ >= 0 && host::Accelerometer::sharedAccelerometer())
            host::Accelerometer::sharedAccelerometer()->setTilt(0);
        tiltUntil_ = -1;
        if (focusBackAt_ >= 0) host::windowFocusChanged(true, host::RunLoop::main().now());
        focusBackAt_ = -1;
        if (foregroundAt_ >= 0) restoreForeground();
        foregroundAt_ = -1;
    }

    bool padHeld(const std::string& pad) const
    {
        return std::any_of(heldPads_.begin(), heldPads_.end(), [&](const auto& p) { return p.first == pad; });
    }

    void act(CCScene* scene)
    {
        const std::vector<Target> targets = randominput::visibleTargets(scene);
        std::vector<const Target*> items, others, preferred;
        for (const Target& t : targets) (t.menuItem ? items : others).push_back(&t);
        host::AlertView* alert = host::AlertView::visibleAlert();
        int peerRow = -1;
        host::PickerView* picker = peer_.empty() ? nullptr : host::PickerView::visiblePickerWithRow(peer_, peerRow);
        const bool racing = host::hasPad("throttle");
        const bool fingerFree = !drag_;

        std::vector<std::pair<double, std::function<void()>>> choices;
        auto offer = [&](bool when, double weight, std::function<void()> action) {
            if (when && weight > 0) choices.emplace_back(weight, std::move(action));
        };
        auto tapTarget = [this](const std::vector<const Target*>& from) {
            const Target& t = *from[pick(from.size())];
            const CGPoint at = pointOn(t);
            note(t.menuItem ? "tap \"" + t.title + "\"" : "tap " + classNameOf(t.node));
            tapView(at);
        };
        auto tapAlert = [this, alert] {
            const int button = int(pick(std::size_t(alert->numberOfButtons())));
            note("tap the alert's \"" + alert->buttonTitleAtIndex(button) + "\"");
            const CGRect r = alert->buttonRectInWindow(button);
            tapWindowPixels(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)));
        };
        auto autopilot = [this](double low, double high) {
            autopilot_ = std::make_unique<RideAutopilot>(pick(2) ? RideAutopilot::Style::Fast : RideAutopilot::Style::Steady);
            autopilotUntil_ = now_ + uniform(low, high);
            note(stringWithFormat("autopilot until %.2f s", autopilotUntil_));
        };
        const bool hasAlert = alert && alert->numberOfButtons() > 0;
        // The leaderboards' dashboard covers the game until its "Done".
        const bool modal = host::Overlay::isModal();
        const CGRect done = modal ? host::LeaderboardService::sharedService()->dashboardDoneRectInWindow() : CGRectZero;
        auto tapDone = [this, done] {
            note("tap the dashboard's \"Done\"");
            tapWindowPixels(CGPointMake(CGRectGetMidX(done), CGRectGetMidY(done)));
        };
        const bool hasDone = done.size.width > 0;

        TolvaneGameKitManager* manager =
            GameAppDelegate::sharedAppDelegate() ? GameAppDelegate::sharedAppDelegate()->tolvaneGameKitManager() : nullptr;
        // A two-player race is ridden to its end, as players would: no
        // taps on the race itself (its untitled button is the pause button,
        // the way to "Menu", and a stray tap may land on it), only the
        // titled buttons that show once the race is over (or "Continue"
        // when the other player paused it).
        const bool duel = manager && manager->isMultiPlayerActive() && racing;
        std::vector<const Target*> titled;
        for (const Target* t : items)
            if (!t->title.empty()) titled.push_back(t);
        const std::vector<const Target*>& tappable = duel ? titled : items;

        if (role_ == Role::Partner) {
            // Into the lobby and no further; a challenge is taken, and a race
            // it hosts is set up by tapping what the screens offer.
            // Hosting, it picks a location and a track rather than going
            // back (the back arrows are untitled buttons like the panels).
            const bool hosting = manager && manager->isHost() && manager->isMultiPlayerActive();
            auto isTrackNumber = [](const std::string& title) {
                return !title.empty() && std::all_of(title.begin(), title.end(), [](char c) { return c >= '0' && c <= '9'; });
            };
            for (const Target* t : items) {
                if (t->title == "Two Players" || t->title == "Yes") preferred.push_back(t);
                if (hosting && (classNameOf(t->node) == "PvPanelMenuItem" || isTrackNumber(t->title)))
                    preferred.push_back(t);
            }
            const bool inLobby = scene_ == "MultiPlayerNode" || scene_ == "MainMenuNode";
            offer(hasAlert, 50, tapAlert);
            offer(fingerFree && hasDone, 50, tapDone);
            offer(fingerFree && !preferred.empty(), 100, [&] { tapTarget(preferred); });
            offer(fingerFree && preferred.empty() && !inLobby && !tappable.empty(), 10, [&] { tapTarget(tappable); });
            // A page on in the location panel.
            offer(fingerFree && !inLobby && !racing, 4, [&] {
                const CGSize size = windowPoints();
                const CGPoint from = CGPointMake(size.width * 0.8f, size.height / 2);
                note("drag across");
                drag_ = Drag{from, CGPointMake(size.width * 0.2f, size.height / 2), now_, 0.3};
                touchWindow(host::TouchPhase::Began, from);
            });
            offer(racing && !autopilot_, 30, [&] { autopilot(20, 90); });
            offer(true, 5, [] {});
        } else {
            // A challenge under way (asked, or accepted while the other
            // player chooses the track) is waited for, as a player would:
            // otherwise a random tap on the back arrow ends almost every
            // challenge before its race.
            const bool challenging = manager && manager->isJoiningGame() && manager->sessionState() != 0;
            // The lobby lists the other game a moment after it opens: a
            // player looks before leaving.
            const bool looking = !peer_.empty() && scene_ == "MultiPlayerNode" && now_ - sceneSince_ < kLobbyLookSeconds;
            offer(hasAlert, 70, tapAlert);
            offer(fingerFree && hasDone, 30, tapDone);
            offer(fingerFree && !tappable.empty() && !challenging && (!looking || picker), 40,
                  [&] { tapTarget(tappable); });
            offer(fingerFree && !others.empty() && !duel, 8, [&] { tapTarget(others); });
            offer(fingerFree && picker != nullptr, 15, [&] {
                CGPoint at;
                if (!picker->windowPointOfRow(peerRow, at)) return;
                note("tap the lobby's row \"" + peer_ + "\"");
                tapWindowPixels(at);
            });
            offer(fingerFree && !duel, 4, [&] {
                const CGPoint at = anywhere();
                note(stringWithFormat("tap at %.0f,%.0f", at.x, at.y));
                touchWindow(host::TouchPhase::Began, at);
                touchWindow(host::TouchPhase::Ended, at);
            });
            offer(fingerFree && !duel, 8, [&] {
                const CGPoint from = anywhere(), to = anywhere();
                drag_ = Drag{from, to, now_, uniform(0.05, 1.0)};
                note(stringWithFormat("drag from %.0f,%.0f to %.0f,%.0f over %.2f s", from.x, from.y, to.x, to.y,
                                      drag_->seconds));
                touchWindow(host::TouchPhase::Began, from);
            });
            for (const char* pad : {"throttle", "footBreak"}) {
                offer(host::hasPad(pad) && !padHeld(pad) && !autopilot_, std::string(pad) == "throttle" ? 20 : 6, [this, pad] {
                    const double until = now_ + uniform(0.2, 6);
                    note(stringWithFormat("hold %s until %.2f s", pad, until));
                    host::holdPad(pad, true);
                    heldPads_.emplace_back(pad, until);
                });
            }
            offer(racing && !autopilot_, duel ? 40 : 10, [&] { autopilot(5, 40); });
            offer(host::hasPad("pauseButton") && !duel, 3, [this] {
                note("tap the pause button");
                host::tapPad("pauseButton");
            });
            offer(host::Accelerometer::sharedAccelerometer() != nullptr, 5, [this] {
                const double value = uniform(-1, 1);
                tiltUntil_ = now_ + uniform(0.2, 3);
                note(stringWithFormat("tilt %.2f until %.2f s", value, tiltUntil_));
                host::Accelerometer::sharedAccelerometer()->setTilt(value);
            });
            offer(heldKeys_.size() < 2, 5, [this] {
                const host::Key key = pick(2) ? host::Key::Left : host::Key::Right;
                if (std::any_of(heldKeys_.begin(), heldKeys_.end(), [&](const auto& k) { return k.first == key; })) return;
                const double until = now_ + uniform(0.1, 2);
                note(stringWithFormat("hold the %s key until %.2f s", key == host::Key::Left ? "left" : "right", until));
                host::setKeyDown(key, true);
                heldKeys_.emplace_back(key, until);
            });
            // Losing the focus gives up the peer session, as on the device:
            // not in the lobby of a run with a partner, nor while a challenge
            // or a two-player race is on.
            const bool keepFocus = challenging || duel || (!peer_.empty() && scene_ == "MultiPlayerNode");
            offer(focusBackAt_ < 0 && foregroundAt_ < 0 && !keepFocus, 2, [this] {
                focusBackAt_ = now_ + uniform(0.1, 3);
                note(stringWithFormat("the window loses the focus until %.2f s", focusBackAt_));
                host::windowFocusChanged(false, host::RunLoop::main().now());
            });
            offer(focusBackAt_ < 0 && foregroundAt_ < 0 && !keepFocus, 1, [this] {
                foregroundAt_ = now_ + uniform(0.1, 5);
                note(stringWithFormat("the window is minimised until %.2f s", foregroundAt_));
                if (host::applicationIsActive()) host::sendLifecycleEvent(host::LifecycleEvent::WillResignActive);
                if (!host::applicationIsInBackground()) host::sendLifecycleEvent(host::LifecycleEvent::DidEnterBackground);
            });
            offer(true, 4, [] {});
        }

        double total = 0;
        for (const auto& c : choices) total += c.first;
        double x = uniform(0, total);
        for (auto& c : choices) {
            if (x < c.first) {
                c.second();
                return;
            }
            x -= c.first;
        }
        if (!choices.empty()) choices.back().second();
    }

    double seconds_;
    uint64_t seed_;
    std::string peer_;
    Role role_;
    std::mt19937_64 random_;
    double now_ = 0;  // seconds of the run's own clock
    double lastElapsed_ = 0;
    double heldSince_ = 0;
    double nextAction_ = 0.5;
    unsigned long actions_ = 0;
    std::string scene_;
    double sceneSince_ = 0;  // when scene_ came, on the run's clock
    std::vector<std::string> visited_;
    std::optional<Drag> drag_;
    std::vector<std::pair<std::string, double>> heldPads_;
    std::vector<std::pair<host::Key, double>> heldKeys_;
    double tiltUntil_ = -1;
    double focusBackAt_ = -1;
    double foregroundAt_ = -1;
    std::unique_ptr<RideAutopilot> autopilot_;
    double autopilotUntil_ = 0;
};

// Fails naming every file that does not read back.
class CheckDocumentsStep : public ScriptStep {
public:
    State run(ScriptContext& context) override
    {
        const std::vector<std::string> problems = randominput::documentProblems();
        for (const std::string& p : problems) CCLog("check-documents: %s", p.c_str());
        if (problems.empty()) {
            CCLog("check-documents: every file reads back");
            return State::Done;
        }
        context.failure = stringWithFormat("%zu file%s do not read back", problems.size(), problems.size() == 1 ? "" : "s");
        return State::Failed;
    }
};

bool readSeed(ScriptArguments& a, std::size_t index, uint64_t& seed)
{
    const std::string& word = a.text(index);
    if (word.empty() || word.size() > 19 || word.find_first_not_of("0123456789") != std::string::npos)
        return a.fail("SEED must be a whole number of at most 19 digits, not \"" + word + "\"");
    seed = std::stoull(word);
    return true;
}

}  // namespace

void registerRandomInputScriptSteps()
{
    ScriptRunner::registerStep("random-input", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double seconds = 0;
        uint64_t seed = 0;
        if (a.count() < 2 || a.count() > 3) {
            a.fail("random-input takes SECONDS SEED [PEER]");
            return nullptr;
        }
        if (!a.number(0, "SECONDS", 0, kMaxRandomInputSeconds, seconds) || !readSeed(a, 1, seed)) return nullptr;
        return std::make_unique<RandomInputStep>(seconds, seed, a.count() == 3 ? a.text(2) : "",
                                                 RandomInputStep::Role::Player);
    });
    ScriptRunner::registerStep("lobby-partner", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        double seconds = 0;
        uint64_t seed = 0;
        if (!a.expect({"SECONDS", "SEED"}) || !a.number(0, "SECONDS", 0, kMaxRandomInputSeconds, seconds) || !readSeed(a, 1, seed))
            return nullptr;
        return std::make_unique<RandomInputStep>(seconds, seed, "", RandomInputStep::Role::Partner);
    });
    ScriptRunner::registerStep("check-documents", [](ScriptArguments& a) -> std::unique_ptr<ScriptStep> {
        if (!a.expect({})) return nullptr;
        return std::make_unique<CheckDocumentsStep>();
    });
}
