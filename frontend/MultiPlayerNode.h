#pragma once

#include "CCLabelTTF.h"
#include "CCLayer.h"
#include "NotificationCenter.h"
#include "PeerSession.h"
#include "PickerView.h"
#include "RefPtr.h"
#include "TolvaneGameKitManagerDelegates.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class CCScene;
class SoundMenuItem;
class TolvaneGameKitManager;

// The two-player lobby. Both devices open a session and advertise; each
// lists the other in a picker strip along the bottom. "Race" asks the picked
// racer; the asked device shows 'Race "<name>"?' with "Yes" and "No". "Yes"
// makes that device the host, which goes on to pick a track; the asking
// device waits here until the host's track arrives and the session manager
// starts the race. The back arrow ends the session.
class MultiPlayerNode : public CCLayer,
                        public TolvaneGameKitManagerSetupDelegate,
                        public host::PickerViewDataSource,
                        public host::PickerViewDelegate {
public:
    // A label with its darker twin drawn under it, 2 points off.
    struct ShadowedLabel {
        RefPtr<CCLabelTTF> main;
        RefPtr<CCLabelTTF> shadow;
    };
    // One racer of the list: display name, peer id.
    using Racer = std::pair<std::string, std::string>;

    static constexpr float kResetSeconds = 5.0f;
    static constexpr float kDeniedMessageSeconds = 5.0f;
    static constexpr float kFailedMessageSeconds = 3.0f;
    // The most racers the list holds (as many as the session keeps track
    // of); another waits for a place.
    static constexpr std::size_t kMostRacersListed = host::kPeerListLimit;
    // How often the list is shown again while it keeps changing: painting
    // the picker takes milliseconds (tens of them on the tablet's window),
    // and a program flooding the lobby with new racers changes the list
    // every frame. A few changes in a row show at once.
    static constexpr float kListShowsPerSecond = 2.0f;
    static constexpr float kListShowsInARow = 3.0f;

    static CCScene* scene();
    MultiPlayerNode();
    ~MultiPlayerNode() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // Buttons.
    void menuCB(Object* sender);
    void startRaceCB(Object* sender);
    void acceptRaceChallenge(Object* sender);
    void hostCB(Object* sender);
    void joinCB(Object* sender);
    void cancelCB(Object* sender);

    // Session manager (setup delegate).
    void peerRequestedConnection(const std::string& peerID, const std::string& displayName) override;
    void addAvailableServerToServerList(const std::string& peerID, const std::string& displayName) override;
    void removeServerFromServerList(const std::string& peerID, const std::string& displayName) override;
    void peerDeniedConnection(const std::string& displayName) override;
    void connectionRequestFailed(const std::string& displayName) override;
    std::string racerName(const std::string& peerID, const std::string& displayName) const;
    void challengeExpired(const std::string& peerID, const std::string& displayName, const std::string& why) override;
    void peerAcceptedConnection(const std::string& peerID, const std::string& displayName) override;

    // Picker.
    int numberOfComponentsInPickerView(host::PickerView*) override { return 1; }
    int numberOfRowsInComponent(host::PickerView* picker, int component) override;
    std::string titleForRow(host::PickerView* picker, int row, int component) override;
    void didSelectRow(host::PickerView*, int, int) override {}

    void reset(float dt);
    // Once a frame: the list and what the screen says about it, as the list
    // is then, when it changed (at the pace above).
    void showRacerList(float dt);
    void removegenericMessage(float dt = 0);
    void startHostingRace();

    // What shows.
    void showGenericMessage(bool show);
    void showNetworkErrorMessage(bool show);
    void showConnectingMessage(bool show);
    void showHostOrJoinMessage(bool show);
    void showSelectChallengerInstructions(bool show);
    bool isShowingGenericMessage() const;
    void showAcceptChallengeMessage(bool show);
    void setStartRaceAndCancelButtonsEnabled(bool enabled);
    void setYesAndNoButtonsEnabled(bool enabled);
    void setHostAndJoinButtonsEnabled(bool enabled);

    host::PickerView* serverPicker() const { return serverPicker_; }
    void setServerPicker(host::PickerView* picker) { serverPicker_ = picker; }
    const std::vector<Racer>& availableServers() const { return availableServers_; }
    bool isWaitingForPlayerToAcceptConnection() const { return isWaitingForPlayerToAcceptConnection_; }
    bool isHostingRace() const { return isHostingRace_; }
    bool isJoiningRace() const { return isJoiningRace_; }
    SoundMenuItem* startRace() const { return startRace_; }
    SoundMenuItem* yesBtn() const { return yesBtn_; }
    SoundMenuItem* noBtn() const { return noBtn_; }
    SoundMenuItem* hostGame() const { return hostGame_; }
    SoundMenuItem* joinGame() const { return joinGame_; }
    const std::array<ShadowedLabel, 2>& genericMessage() const { return genericMessage_; }
    const std::array<ShadowedLabel, 7>& networkErrorMessage() const { return networkErrorMessage_; }
    const ShadowedLabel& selectChallengerMessage() const { return selectChallengerMessage_; }
    const std::array<ShadowedLabel, 5>& hostOrJoinMessage() const { return hostOrJoinMessage_; }
    const ShadowedLabel& acceptChallengeMessage() const { return acceptChallengeMessage_; }

protected:
    // The application delegate's session manager (a test may give another).
    virtual TolvaneGameKitManager* manager() const;

private:
    void initGradient();
    void initMenu();
    void initBackButton();
    void initServerPicker();
    host::PickerView* newPickerViewWithRect(const CGRect& rect);
    void initgenericMessage();
    void initHostOrPlayInstructions();
    void initSelectChallengerMessage();
    void initNetworkNotAvailableErrorMessage();
    void initAcceptChallengeMessage();
    ShadowedLabel addLabel(const std::string& text, float size, CGPoint anchor, CGPoint position, CGPoint shadowPosition);
    void setPickerHidden(bool hidden);
    void takePickerOffView();
    void leaveSetupDelegate();
    void stopObservingTheApplication();
    void startAfresh();
    void showNobody();
    void showRacersOrNone();
    void showRacerListNow();
    bool isBusyWithAChallenge() const;

    bool isIPAD_ = false;
    CGPoint screenSize_ = CGPointZero;
    RefPtr<SoundMenuItem> startRace_, yesBtn_, noBtn_, hostGame_, joinGame_;
    RefPtr<host::PickerView> serverPicker_;
    std::vector<Racer> availableServers_;
    // The peer ids of the picker's rows as last shown, and whether the list
    // changed since.
    std::vector<std::string> listedIDs_;
    bool listChanged_ = false;
    // How many showings of the list may come now (kListShowsInARow at most).
    float listShowCredit_ = kListShowsInARow;
    bool isWaitingForPlayerToAcceptConnection_ = false;
    bool isHostingRace_ = false;
    bool isJoiningRace_ = false;
    bool alreadyRemovedServerPickerFromSuperView_ = false;
    // Whose request the prompt shows.
    std::string promptName_;
    std::string promptPeerID_;
    host::NotificationCenter::ObserverId resignObserver_ = 0;
    host::NotificationCenter::ObserverId activeObserver_ = 0;

    std::array<ShadowedLabel, 2> genericMessage_;
    std::array<ShadowedLabel, 7> networkErrorMessage_;
    ShadowedLabel selectChallengerMessage_;
    std::array<ShadowedLabel, 5> hostOrJoinMessage_;
    ShadowedLabel acceptChallengeMessage_;
};
