#include "MultiPlayerNode.h"

#include "AlertView.h"
#include "CCDirector.h"
#include "CCMenu.h"
#include "CCScene.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "FrontendSupport.h"
#include "GameAppDelegate.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "MainMenuNode.h"
#include "NotificationCenter.h"
#include "SoundMenuItem.h"
#include "TabletLayout.h"
#include "TolvaneGameKitManager.h"
#include "WexoPanelScene.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// The lobby's messages in the titles' face (the bundle's font table names
// it), white over the art's ink shadow, as every other screen's titles.
constexpr const char* kFont = "Comic Neue Bold";
constexpr ccColor3B kWhite = {255, 255, 255};
constexpr ccColor3B kShadowGrey = {43, 34, 51};
constexpr int kLabelZ = 11;
constexpr int kShadowZ = 10;
constexpr GLubyte kConnectingOpacity = 80;
constexpr uint32_t kPickerBackground = 0xD3D3D3FF;  // light grey

PlistDictionary* section()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->multiPlayerMenuConfig() : nullptr;
}

void setText(const MultiPlayerNode::ShadowedLabel& label, const std::string& text)
{
    if (label.main) label.main->setString(text);
    if (label.shadow) label.shadow->setString(text);
}

void showLabel(const MultiPlayerNode::ShadowedLabel& label, bool show)
{
    if (label.main) label.main->setVisible(show);
    if (label.shadow) label.shadow->setVisible(show);
}

template <std::size_t N>
void showLabels(const std::array<MultiPlayerNode::ShadowedLabel, N>& labels, bool show)
{
    for (const auto& label : labels) showLabel(label, show);
}

void showButton(SoundMenuItem* item, bool show)
{
    if (!item) return;
    item->setIsEnabled(show);
    item->setVisible(show);
}

// A button's picture and title at one opacity, so that a dimmed button
// still reads as the button it is.
void setButtonOpacity(SoundMenuItem* item, GLubyte opacity)
{
    if (!item) return;
    item->setOpacity(opacity);
    if (auto* title = dynamic_cast<CCRGBAProtocol*>(item->getChildByTag(SoundMenuItem::kTitleTag)))
        title->setOpacity(opacity);
}

}  // namespace

CCScene* MultiPlayerNode::scene()
{
    CCScene* scene = CCScene::node<CCScene>();
    if (MultiPlayerNode* layer = MultiPlayerNode::node<MultiPlayerNode>()) scene->addChild(layer);
    return scene;
}

MultiPlayerNode::MultiPlayerNode() = default;

MultiPlayerNode::~MultiPlayerNode()
{
    stopObservingTheApplication();
    leaveSetupDelegate();
    takePickerOffView();
    if (serverPicker_) {
        serverPicker_->setDataSource(nullptr);
        serverPicker_->setDelegate(nullptr);
    }
    removeAllChildrenWithCleanup(true);
}

TolvaneGameKitManager* MultiPlayerNode::manager() const
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return app ? app->tolvaneGameKitManager() : nullptr;
}

bool MultiPlayerNode::init()
{
    if (!CCLayer::init()) return false;
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    frames->removeSpriteFrames();
    frames->addSpriteFramesWithFile("buttons.plist");
    isIPAD_ = frontend::isTablet();
    const CGSize window = CCDirector::sharedDirector()->winSize();
    screenSize_ = CGPointMake(window.width, window.height);
    initGradient();
    initMenu();
    initBackButton();
    initServerPicker();
    initgenericMessage();
    initHostOrPlayInstructions();
    initSelectChallengerMessage();
    initNetworkNotAvailableErrorMessage();
    initAcceptChallengeMessage();
    isWaitingForPlayerToAcceptConnection_ = false;
    return true;
}

// ---- Layout

void MultiPlayerNode::initGradient()
{
    PlistDictionary* gradient = cfgDict(section(), "gradientBackground");
    if (cfgBool(gradient, "enabled")) {
        if (GradientLayer* layer = frontend::gradientFromConfig(gradient)) addChild(layer, -11);
    }
    if (cfgBool(gradient, "showBackgroundImage")) {
        const std::string file = cfgString(section(), isIPAD_ ? "iPadBackgroundImage" : "iPhoneBackgroundImage");
        if (CCSprite* picture = file.empty() ? nullptr : CCSprite::spriteWithFile<CCSprite>(file)) {
            picture->setOpacity(GLubyte(std::clamp(int(cfgFloat(section(), "backgroundImageOpacity")), 0, 255)));
            picture->setAnchorPoint(CGPointZero);
            addChild(picture, -10);
        }
    }
}

void MultiPlayerNode::initMenu()
{
    PlistDictionary* buttons = cfgDict(section(), "menuButtons");
    const float padding = cfgFloat(buttons, "menuButtonSpacePadding");
    const std::string device = isIPAD_ ? "iPad" : "iPhone";
    const CGPoint row1 = CGPointMake(cfgFloat(buttons, device + "Menu1_x"), cfgFloat(buttons, device + "Menu1_y"));
    const CGPoint row2 = CGPointMake(cfgFloat(buttons, device + "Menu2_x"), cfgFloat(buttons, device + "Menu2_y"));
    auto button = [&](const char* title, SEL_MenuHandler action) {
        SoundMenuItem* item = frontend::sheetButton("bLargeNormal.png", "bLargeSelected.png", "", this, action);
        if (item) item->setButtonTitle(title);
        // The tablet's buttons are twice the phone's.
        if (item) item->setScale(tablet::scale());
        return RefPtr<SoundMenuItem>(item);
    };
    hostGame_ = button("Host", CC_SELECTOR(&MultiPlayerNode::hostCB));
    joinGame_ = button("Join", CC_SELECTOR(&MultiPlayerNode::joinCB));
    startRace_ = button("Race", CC_SELECTOR(&MultiPlayerNode::startRaceCB));
    // Disabled while a request is under way, it stays on screen dimmed with
    // its title.
    if (startRace_) startRace_->setKeepTextWhenDisabled(true);
    yesBtn_ = button("Yes", CC_SELECTOR(&MultiPlayerNode::acceptRaceChallenge));
    noBtn_ = button("No", CC_SELECTOR(&MultiPlayerNode::acceptRaceChallenge));
    auto row = [&](std::initializer_list<SoundMenuItem*> items, CGPoint at) {
        std::vector<CCMenuItem*> present;
        for (SoundMenuItem* item : items)
            if (item) present.push_back(item);
        if (present.empty()) return;
        CCMenu* menu = CCMenu::menuWithItems<CCMenu>(present);
        menu->alignItemsHorizontallyWithPadding(padding * tablet::scale());
        menu->setPosition(at);
        addChild(menu, 2);
    };
    row({hostGame_.get(), joinGame_.get()}, row1);
    row({startRace_.get()}, row2);
    row({yesBtn_.get(), noBtn_.get()}, row1);
}

void MultiPlayerNode::initBackButton() { addChild(frontend::backArrowMenu(this, CC_SELECTOR(&MultiPlayerNode::menuCB))); }

// The lower half of the window, as on the phone.
void MultiPlayerNode::initServerPicker()
{
    const CGSize window = CCDirector::sharedDirector()->winSize();
    serverPicker_ = newPickerViewWithRect(CGRectMake(0, 0, window.width, window.height / 2));
}

host::PickerView* MultiPlayerNode::newPickerViewWithRect(const CGRect& rect)
{
    // The rectangle is in landscape points; the picker's frame is in the
    // portrait view's, turned a quarter about its middle.
    const CGPoint middle = CGPointMake(rect.origin.y + rect.size.height / 2, rect.origin.x + rect.size.width / 2);
    const CGRect frame = CGRectMake(middle.x - rect.size.width / 2, middle.y - rect.size.height / 2, rect.size.width,
                                    rect.size.height);
    host::PickerView* picker = host::PickerView::pickerWithFrame(frame);
    picker->setDelegate(this);
    picker->setDataSource(this);
    picker->setRotation(float(M_PI / 2));
    picker->setShowsSelectionIndicator(true);
    picker->setOpaque(true);
    picker->setBackgroundColor(kPickerBackground);
    picker->addToView();
    picker->setHidden(true);
    picker->reloadAllComponents();
    alreadyRemovedServerPickerFromSuperView_ = false;
    return picker;
}

MultiPlayerNode::ShadowedLabel MultiPlayerNode::addLabel(const std::string& text, float size, CGPoint anchor,
                                                         CGPoint position, CGPoint shadowPosition)
{
    // The lines have phone places only: the tablet shows them at twice the
    // size where the phone's screen, doubled and centred, has them.
    ShadowedLabel label;
    size *= tablet::scale();
    position = tablet::centredPoint(position);
    shadowPosition = tablet::centredPoint(shadowPosition);
    label.main = CCLabelTTF::labelWithString<CCLabelTTF>(text, kFont, size);
    label.shadow = CCLabelTTF::labelWithString<CCLabelTTF>(text, kFont, size);
    for (auto [l, at, colour, z] : {std::tuple{label.main.get(), position, kWhite, kLabelZ},
                                    std::tuple{label.shadow.get(), shadowPosition, kShadowGrey, kShadowZ}}) {
        if (!l) continue;
        l->setColor(colour);
        l->setAnchorPoint(anchor);
        l->setPosition(at);
        l->setVisible(false);
        addChild(l, z);
    }
    return label;
}

void MultiPlayerNode::initgenericMessage()
{
    genericMessage_[0] = addLabel("", 40, CGPointMake(0.5f, 0), CGPointMake(240, 230), CGPointMake(242, 232));
    genericMessage_[1] =
        addLabel("will not race you.", 40, CGPointMake(0.5f, 0), CGPointMake(240, 180), CGPointMake(242, 182));
}

void MultiPlayerNode::initAcceptChallengeMessage()
{
    acceptChallengeMessage_ =
        addLabel("", 32, CGPointMake(0.5f, 0.5f), CGPointMake(240, 120), CGPointMake(242, 120));
}

void MultiPlayerNode::initSelectChallengerMessage()
{
    selectChallengerMessage_ =
        addLabel("Select Challenger", 44, CGPointMake(0.5f, 0), CGPointMake(240, 260), CGPointMake(242, 262));
}

void MultiPlayerNode::initNetworkNotAvailableErrorMessage()
{
    networkErrorMessage_[0] =
        addLabel("Any Racers Near You?", 44, CGPointMake(0.5f, 0), CGPointMake(240, 210), CGPointMake(242, 212));
    // The small lines are left-aligned, their shadows on the same spot.
    const std::array<std::pair<const char*, float>, 6> lines = {{
        {"Ensure that both devices have either BlueTooth", 185},
        {"or Wi-Fi enabled, are close enough to communicate,", 160},
        {"and are displaying this Multi-Player screen.", 135},
        {"Wi-Fi use requires a wireless router, both devices", 85},
        {"can connect to the wireless router, and the", 60},
        {"wireless router allows peer-to-peer communication.", 35},
    }};
    for (std::size_t i = 0; i < lines.size(); ++i)
        networkErrorMessage_[i + 1] = addLabel(lines[i].first, 20, CGPointZero, CGPointMake(5, lines[i].second),
                                               CGPointMake(5, lines[i].second));
}

void MultiPlayerNode::initHostOrPlayInstructions()
{
    hostOrJoinMessage_[0] =
        addLabel("Host or Join?", 44, CGPointMake(0.5f, 0), CGPointMake(240, 260), CGPointMake(242, 262));
    const std::array<std::pair<const char*, float>, 4> lines = {{
        {"Select 'Host' to choose a race track and then", 185},
        {"have your challenger 'Join' you on that track.", 160},
        {"Select 'Join' to enter a race that your challenger", 135},
        {"is already hosting.", 110},
    }};
    for (std::size_t i = 0; i < lines.size(); ++i)
        hostOrJoinMessage_[i + 1] = addLabel(lines[i].first, 20, CGPointZero, CGPointMake(5, lines[i].second),
                                             CGPointMake(5, lines[i].second));
}

// ---- Entering and leaving

void MultiPlayerNode::onEnter()
{
    CCLayer::onEnter();
    if (TolvaneGameKitManager* m = manager()) m->setTolvaneGameKitManagerSetupDelegate(this);
    startAfresh();
    if (GameAppDelegate* app = GameAppDelegate::sharedAppDelegate()) app->pauseGamePlay(false);
    if (serverPicker_ && !serverPicker_->hasSuperview() && !alreadyRemovedServerPickerFromSuperView_)
        serverPicker_->addToView();
    schedule(CC_SELECTOR(&MultiPlayerNode::reset), kResetSeconds);
    schedule(CC_SELECTOR(&MultiPlayerNode::showRacerList));
    // The game leaving the foreground (another window taking the focus, say)
    // ends the session; the lobby then shows nobody, and starts a new session
    // once the game is active again. Before, the lobby went on showing the
    // racers it had (a race asked from it never answered), and the other
    // game, no longer hearing this one, showed nobody for good.
    auto& centre = host::NotificationCenter::shared();
    resignObserver_ = centre.addObserver("applicationWillResignActive", [this](const std::string&) {
        TolvaneGameKitManager* m = manager();
        if (!isHostingRace_ && m && !m->mSession()) showNobody();
    });
    activeObserver_ = centre.addObserver("applicationDidBecomeActive", [this](const std::string&) {
        TolvaneGameKitManager* m = manager();
        if (!isHostingRace_ && m && !m->mSession() && m->tolvaneGameKitManagerSetupDelegate() == this)
            startAfresh();
    });
}

// A new session, and the lobby as it first shows: nobody listed, no
// challenge under way.
void MultiPlayerNode::startAfresh()
{
    if (TolvaneGameKitManager* m = manager()) m->setupSession();
    showNobody();
}

void MultiPlayerNode::showNobody()
{
    unschedule(CC_SELECTOR(&MultiPlayerNode::removegenericMessage));
    availableServers_.clear();
    listedIDs_.clear();
    listChanged_ = false;
    listShowCredit_ = kListShowsInARow;
    isWaitingForPlayerToAcceptConnection_ = false;
    isJoiningRace_ = false;
    promptName_.clear();
    promptPeerID_.clear();
    showGenericMessage(false);
    showAcceptChallengeMessage(false);
    showSelectChallengerInstructions(false);
    showHostOrJoinMessage(false);
    setPickerHidden(true);
    showNetworkErrorMessage(true);
    setStartRaceAndCancelButtonsEnabled(false);
    setYesAndNoButtonsEnabled(false);
    setHostAndJoinButtonsEnabled(false);
    if (serverPicker_) serverPicker_->reloadAllComponents();
}

void MultiPlayerNode::onExit()
{
    stopObservingTheApplication();
    leaveSetupDelegate();
    CCLayer::onExit();
    takePickerOffView();
}

void MultiPlayerNode::stopObservingTheApplication()
{
    auto& centre = host::NotificationCenter::shared();
    for (auto* id : {&resignObserver_, &activeObserver_}) {
        if (*id) centre.removeObserver(*id);
        *id = 0;
    }
}

void MultiPlayerNode::leaveSetupDelegate()
{
    TolvaneGameKitManager* m = manager();
    if (m && m->tolvaneGameKitManagerSetupDelegate() == this) m->setTolvaneGameKitManagerSetupDelegate(nullptr);
}

void MultiPlayerNode::takePickerOffView()
{
    if (alreadyRemovedServerPickerFromSuperView_ || !serverPicker_) return;
    alreadyRemovedServerPickerFromSuperView_ = true;
    serverPicker_->removeFromSuperview();
}

void MultiPlayerNode::setPickerHidden(bool hidden)
{
    if (serverPicker_) serverPicker_->setHidden(hidden);
}

// Advertises again while nobody is listed, unless this game is in a
// challenge (a request under way either way, or connected: the asking side
// waiting here for the track, the asked side's lobby fading out after its
// yes). Other games would list it as free, and the other player's new
// session would too once the other side of the link had given up while this
// side still waits on it.
void MultiPlayerNode::reset(float)
{
    if (isWaitingForPlayerToAcceptConnection_ || !availableServers_.empty()) return;
    TolvaneGameKitManager* m = manager();
    if (!m || m->sessionState() != 0) return;
    if (host::PeerSession* session = m->mSession()) session->setAvailable(true);
}

// ---- Racer list (keyed by peer id: unnamed players all share one name)
//
// The session says who came and went; the list shows it once a frame, as it
// is then, however many came and went meanwhile (a flood of announcements is
// no more work for the screen than one racer), and the racer picked stays
// picked while others come and go around it. A list that changes frame after
// frame (a program announcing new racers without end) is shown a few times a
// second: each showing repaints the picker, which would otherwise take most
// of every frame.

void MultiPlayerNode::addAvailableServerToServerList(const std::string& peerID, const std::string& displayName)
{
    auto same = std::find_if(availableServers_.begin(), availableServers_.end(),
                             [&](const Racer& r) { return r.second == peerID; });
    if (same != availableServers_.end()) availableServers_.erase(same);
    listChanged_ = true;
    if (availableServers_.size() >= kMostRacersListed) return;
    availableServers_.emplace_back(displayName, peerID);
}

void MultiPlayerNode::removeServerFromServerList(const std::string& peerID, const std::string&)
{
    auto same = std::find_if(availableServers_.begin(), availableServers_.end(),
                             [&](const Racer& r) { return r.second == peerID; });
    if (same == availableServers_.end()) return;
    availableServers_.erase(same);
    listChanged_ = true;
}

void MultiPlayerNode::showRacerList(float dt)
{
    listShowCredit_ = std::min(kListShowsInARow, listShowCredit_ + std::max(0.0f, dt) * kListShowsPerSecond);
    if (!listChanged_ || listShowCredit_ < 1) return;
    listShowCredit_ -= 1;
    showRacerListNow();
}

void MultiPlayerNode::showRacerListNow()
{
    if (!listChanged_) return;
    listChanged_ = false;
    if (serverPicker_) {
        const int row = serverPicker_->selectedRowInComponent(0);
        const std::string picked = row >= 0 && row < int(listedIDs_.size()) ? listedIDs_[std::size_t(row)] : "";
        listedIDs_.clear();
        for (const Racer& r : availableServers_) listedIDs_.push_back(r.second);
        serverPicker_->reloadAllComponents();
        auto at = std::find(listedIDs_.begin(), listedIDs_.end(), picked);
        if (!picked.empty() && at != listedIDs_.end() && at - listedIDs_.begin() != row)
            serverPicker_->selectRow(int(at - listedIDs_.begin()), 0, false);
    }
    if (!availableServers_.empty()) {
        // A challenge or its message stays on screen; the list shows after it.
        if (isBusyWithAChallenge()) return;
        showSelectChallengerInstructions(true);
        setStartRaceAndCancelButtonsEnabled(true);
        setPickerHidden(false);
        showNetworkErrorMessage(false);
        return;
    }
    setPickerHidden(true);
    setStartRaceAndCancelButtonsEnabled(false);
    setHostAndJoinButtonsEnabled(false);
    // The other player stops advertising as it takes or ends a challenge:
    // what this screen says about the challenge stays, and the no-racers
    // text comes once that is over.
    if (isBusyWithAChallenge()) return;
    showNetworkErrorMessage(true);
    showAcceptChallengeMessage(false);
    showSelectChallengerInstructions(false);
    showGenericMessage(false);
}

// A prompt to answer, our own request under way or a race being set up, or a
// message about a challenge still on screen.
bool MultiPlayerNode::isBusyWithAChallenge() const
{
    TolvaneGameKitManager* m = manager();
    return isWaitingForPlayerToAcceptConnection_ || (m && m->sessionState() != 0) || isShowingGenericMessage();
}

int MultiPlayerNode::numberOfRowsInComponent(host::PickerView*, int) { return int(availableServers_.size()); }

std::string MultiPlayerNode::titleForRow(host::PickerView*, int row, int component)
{
    if (component != 0 || row < 0 || row >= int(availableServers_.size())) return {};
    return availableServers_[std::size_t(row)].first;
}

// ---- Asking, being asked, answering

void MultiPlayerNode::startRaceCB(Object*)
{
    TolvaneGameKitManager* m = manager();
    if (!m || m->isChallenging()) return;
    // The row picked is read against the list as it is now.
    showRacerListNow();
    const int row = serverPicker_ ? serverPicker_->selectedRowInComponent(0) : -1;
    // A row past the list (it shrank since) counts as no choice.
    if (row < 0 || row >= int(availableServers_.size())) {
        if (host::AlertView* alert = host::AlertView::alertWithTitle(
                "Invalid Race", "Please select a valid race to join.", nullptr, "Ok", {}))
            alert->show();
        return;
    }
    m->joinGameByConnectingToPeer(availableServers_[std::size_t(row)].second);
    if (startRace_) {
        startRace_->setIsEnabled(false);
        setButtonOpacity(startRace_, kConnectingOpacity);
    }
    setPickerHidden(true);
    showConnectingMessage(true);
}

void MultiPlayerNode::peerRequestedConnection(const std::string& peerID, const std::string& displayName)
{
    removegenericMessage();
    isWaitingForPlayerToAcceptConnection_ = true;
    promptName_ = racerName(peerID, displayName);
    promptPeerID_ = peerID;
    setText(acceptChallengeMessage_, "Race \"" + promptName_ + "\"?");
    showNetworkErrorMessage(false);
    showSelectChallengerInstructions(false);
    setPickerHidden(true);
    setStartRaceAndCancelButtonsEnabled(false);
    setYesAndNoButtonsEnabled(true);
    showAcceptChallengeMessage(true);
}

void MultiPlayerNode::acceptRaceChallenge(Object* sender)
{
    TolvaneGameKitManager* m = manager();
    isWaitingForPlayerToAcceptConnection_ = false;
    // "Yes" hosts only when a request was still there to accept; otherwise
    // it acts as "No" and says the racer is gone.
    if (sender == yesBtn_.get() && m && m->acceptConnection()) {
        startHostingRace();
        return;
    }
    const bool refused = sender == yesBtn_.get();
    if (!refused && m) m->denyConnection();
    // Denying may have shown the next request already.
    if (isWaitingForPlayerToAcceptConnection_) return;
    if (!availableServers_.empty()) {
        showNetworkErrorMessage(false);
        showSelectChallengerInstructions(true);
        setPickerHidden(false);
        setStartRaceAndCancelButtonsEnabled(true);
    } else {
        showNetworkErrorMessage(true);
    }
    showAcceptChallengeMessage(false);
    setYesAndNoButtonsEnabled(false);
    if (refused) connectionRequestFailed(promptName_);
}

void MultiPlayerNode::startHostingRace()
{
    isJoiningRace_ = false;
    isHostingRace_ = true;
    showGenericMessage(false);
    if (TolvaneGameKitManager* m = manager()) {
        m->setIsMultiPlayerActive(true);
        m->setIsHost(true);
        m->setIsJoiningGame(false);
    }
    frontend::replaceSceneWithFade(WexoPanelScene::scene(), frontend::kFadeSeconds);
}

void MultiPlayerNode::peerDeniedConnection(const std::string& displayName)
{
    setText(genericMessage_[0], racerName("", displayName));
    setText(genericMessage_[1], "will not race you.");
    showGenericMessage(true);
    isHostingRace_ = false;
    isJoiningRace_ = false;
    setStartRaceAndCancelButtonsEnabled(false);
    schedule(CC_SELECTOR(&MultiPlayerNode::removegenericMessage), kDeniedMessageSeconds);
    showConnectingMessage(false);
    showNetworkErrorMessage(false);
}

void MultiPlayerNode::connectionRequestFailed(const std::string& displayName)
{
    isHostingRace_ = false;
    isJoiningRace_ = false;
    setStartRaceAndCancelButtonsEnabled(false);
    showConnectingMessage(false);
    showNetworkErrorMessage(false);
    // Said whether or not the other player's name is still known.
    setText(genericMessage_[0], "Failed to connect with");
    setText(genericMessage_[1], (displayName.empty() ? std::string("your challenger") : displayName) + ".");
    showGenericMessage(true);
    schedule(CC_SELECTOR(&MultiPlayerNode::removegenericMessage), kFailedMessageSeconds);
}

void MultiPlayerNode::challengeExpired(const std::string& peerID, const std::string& displayName,
                                       const std::string& why)
{
    // A prompt for a request that is gone has nothing left to answer.
    if (isWaitingForPlayerToAcceptConnection_ && peerID == promptPeerID_) {
        isWaitingForPlayerToAcceptConnection_ = false;
        showAcceptChallengeMessage(false);
        setYesAndNoButtonsEnabled(false);
    }
    isHostingRace_ = false;
    isJoiningRace_ = false;
    setStartRaceAndCancelButtonsEnabled(false);
    setPickerHidden(true);
    showConnectingMessage(false);
    showNetworkErrorMessage(false);
    setText(genericMessage_[0], racerName(peerID, displayName));
    setText(genericMessage_[1], why);
    showGenericMessage(true);
    schedule(CC_SELECTOR(&MultiPlayerNode::removegenericMessage), kFailedMessageSeconds);
}

// The name the list shows for a racer, else the session's, else a stand-in.
std::string MultiPlayerNode::racerName(const std::string& peerID, const std::string& displayName) const
{
    for (const Racer& r : availableServers_)
        if (r.second == peerID && !r.first.empty()) return r.first;
    return displayName.empty() ? std::string("Your challenger") : displayName;
}

void MultiPlayerNode::peerAcceptedConnection(const std::string& peerID, const std::string& displayName)
{
    // Linked to that racer, this game takes no other: the prompt of a
    // request that came while ours waited goes (the session manager denied
    // it).
    if (isWaitingForPlayerToAcceptConnection_) {
        isWaitingForPlayerToAcceptConnection_ = false;
        promptName_.clear();
        promptPeerID_.clear();
        showAcceptChallengeMessage(false);
        setYesAndNoButtonsEnabled(false);
    }
    // Until the host's track arrives the Race button has nothing to do; the
    // message stands alone, as the lobby's other messages do (the racer
    // may have left the list already, which showed the no-racers text).
    showConnectingMessage(false);
    showButton(startRace_, false);
    setPickerHidden(true);
    showNetworkErrorMessage(false);
    setText(genericMessage_[0], racerName(peerID, displayName));
    setText(genericMessage_[1], "is choosing the track.");
    showGenericMessage(true);
}

void MultiPlayerNode::removegenericMessage(float)
{
    unschedule(CC_SELECTOR(&MultiPlayerNode::removegenericMessage));
    showGenericMessage(false);
    if (isWaitingForPlayerToAcceptConnection_) return;
    showRacersOrNone();
}

void MultiPlayerNode::showRacersOrNone()
{
    if (!availableServers_.empty()) {
        setStartRaceAndCancelButtonsEnabled(true);
        setPickerHidden(false);
        showSelectChallengerInstructions(true);
    } else {
        showNetworkErrorMessage(true);
    }
}

// ---- Back

void MultiPlayerNode::menuCB(Object*)
{
    takePickerOffView();
    if (TolvaneGameKitManager* m = manager()) m->endTheSession();
    leaveSetupDelegate();
    frontend::replaceSceneWithFade(MainMenuNode::scene(), frontend::kFadeSeconds);
}

// ---- The host-or-join buttons, which the screen never shows.

void MultiPlayerNode::hostCB(Object*)
{
    showHostOrJoinMessage(false);
    setHostAndJoinButtonsEnabled(false);
    showSelectChallengerInstructions(false);
    setStartRaceAndCancelButtonsEnabled(false);
    setPickerHidden(true);
    showNetworkErrorMessage(false);
    setText(genericMessage_[0], "Waiting for a");
    setText(genericMessage_[1], "challenger to join.");
    showGenericMessage(true);
}

void MultiPlayerNode::joinCB(Object*)
{
    showHostOrJoinMessage(false);
    setHostAndJoinButtonsEnabled(false);
    showSelectChallengerInstructions(true);
    setStartRaceAndCancelButtonsEnabled(true);
    setPickerHidden(false);
    showNetworkErrorMessage(false);
}

void MultiPlayerNode::cancelCB(Object*)
{
    isHostingRace_ = false;
    isJoiningRace_ = false;
    const bool racers = !availableServers_.empty();
    setHostAndJoinButtonsEnabled(racers);
    showHostOrJoinMessage(racers);
    showNetworkErrorMessage(!racers);
    setPickerHidden(true);
    setStartRaceAndCancelButtonsEnabled(false);
    setYesAndNoButtonsEnabled(false);
    showSelectChallengerInstructions(false);
}

// ---- What shows

void MultiPlayerNode::showGenericMessage(bool show) { showLabels(genericMessage_, show); }

bool MultiPlayerNode::isShowingGenericMessage() const
{
    return genericMessage_[0].main && genericMessage_[0].main->visible();
}

void MultiPlayerNode::showNetworkErrorMessage(bool show) { showLabels(networkErrorMessage_, show); }

void MultiPlayerNode::showConnectingMessage(bool show)
{
    setText(selectChallengerMessage_, show ? "Connecting..." : "Select Challenger");
    showLabel(selectChallengerMessage_, show);
}

void MultiPlayerNode::showHostOrJoinMessage(bool show) { showLabels(hostOrJoinMessage_, show); }

void MultiPlayerNode::showSelectChallengerInstructions(bool show)
{
    setText(selectChallengerMessage_, "Select Challenger");
    showLabel(selectChallengerMessage_, show);
}

void MultiPlayerNode::showAcceptChallengeMessage(bool show) { showLabel(acceptChallengeMessage_, show); }

void MultiPlayerNode::setStartRaceAndCancelButtonsEnabled(bool enabled)
{
    showButton(startRace_, enabled);
    setButtonOpacity(startRace_, 255);
}

void MultiPlayerNode::setYesAndNoButtonsEnabled(bool enabled)
{
    for (SoundMenuItem* item : {yesBtn_.get(), noBtn_.get()}) {
        showButton(item, enabled);
        setButtonOpacity(item, 255);
    }
}

void MultiPlayerNode::setHostAndJoinButtonsEnabled(bool enabled)
{
    showButton(hostGame_, enabled);
    showButton(joinGame_, enabled);
}
