// The host's waiting panel of a two-player race (over the race until the
// challenger has loaded the track and the first start light takes it away)
// and the connection prompt with its "Yes" and "No" answers.

#include "GameHUD.h"

#include "CCLabelBMFont.h"
#include "CCMenu.h"
#include "GameConfiguration.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "SoundMenuItem.h"
#include "Support/GameAppDelegate.h"
#include "TabletLayout.h"

#include <algorithm>
#include <cmath>

namespace {

PlistDictionary* waitingSection()
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    return cfgDict(app ? app->hudConfig() : nullptr, "waitingForPlayerToJoin");
}

// A colour component as an integer, kept to 0-255.
GLubyte component(PlistDictionary* d, const std::string& key)
{
    const float v = cfgFloat(d, key);
    return GLubyte(std::isfinite(v) ? std::clamp(int(std::trunc(v)), 0, 255) : 0);
}

ccColor4B colour(PlistDictionary* d, const std::string& prefix)
{
    return {component(d, prefix + "_r"), component(d, prefix + "_g"), component(d, prefix + "_b"),
            component(d, prefix + "_a")};
}

}  // namespace

void GameHUD::initWaitingForPlayerToJoinText()
{
    PlistDictionary* c = waitingSection();
    messageTextLine_.clear();
    messageLineCount_ = 0;
    if (cfgBool(c, "enabled")) {
        screenGradient_ = GradientLayer::layerWithColor(ccColor4B{0, 0, 0, 0});
        if (screenGradient_) {
            // The panel has a phone place only: the tablet shows it, with its
            // lines, twice as large where the phone's screen, doubled and
            // centred, has it, reaching the window's edges where it reaches
            // the phone screen's (`margin`, in the panel's points, left and
            // below; its lines keep their places).
            const float x = cfgFloat(c, "x"), y = cfgFloat(c, "y");
            const float w = std::max(0.0f, cfgFloat(c, "width")), h = std::max(0.0f, cfgFloat(c, "height"));
            const CGPoint edge = tablet::centredPoint(CGPointZero);
            const float k = tablet::scale();
            CGPoint margin = CGPointZero, far = CGPointZero;
            if (tablet::active()) {
                if (x <= 0) margin.x = edge.x / k;
                if (y <= 0) margin.y = edge.y / k;
                if (x + w >= tablet::kPhoneWidth) far.x = edge.x / k;
                if (y + h >= tablet::kPhoneHeight) far.y = edge.y / k;
            }
            const CGPoint at = tablet::centredPoint(CGPointMake(x, y));
            screenGradient_->setPosition(CGPointMake(at.x - margin.x * k, at.y - margin.y * k));
            screenGradient_->setAnchorPoint(CGPointZero);
            screenGradient_->setScale(k);
            screenGradient_->setBottomColor(colour(c, "bottomColor"), colour(c, "topColor"));
            screenGradient_->changeWidth(w + margin.x + far.x);
            screenGradient_->changeHeight(h + margin.y + far.y);
            PlistArray* lines = cfgArray(c, "messageTextLines");
            const std::size_t count = lines ? lines->count() : 0;
            for (std::size_t i = 0; i < count; ++i) {
                PlistDictionary* line = lines->dictionaryAtIndex(i);
                CCLabelBMFont* label =
                    CCLabelBMFont::labelWithString<CCLabelBMFont>(cfgString(line, "text"), "chalkboard.fnt");
                if (!label) continue;
                label->setScale(cfgFloat(line, "fontSize") / 32);
                label->setAnchorPoint(CGPointMake(cfgFloat(line, "anchor_x"), cfgFloat(line, "anchor_y")));
                label->setPosition(CGPointMake(cfgFloat(line, "x") + margin.x, cfgFloat(line, "y") + margin.y));
                label->setColor({component(line, "fontColor_r"), component(line, "fontColor_g"),
                                 component(line, "fontColor_b")});
                screenGradient_->addChild(label, 2);
                messageTextLine_.emplace_back(label);
            }
            messageLineCount_ = unsigned(messageTextLine_.size());
            addChild(screenGradient_, 10);
            // The sheet's pictures (the pads' hints, the dial) are drawn over
            // every other child of this layer, the panel too: they wait
            // hidden under it and come back with it gone.
            if (CCNode* batch = getChildByTag(kBatchTag)) batch->setVisible(false);
        }
    }
    indexOfAcceptConnectionPromptText_ = unsigned(cfgBounded(c, configrange::kIndexOfAcceptConnectionPromptText));

    connectionMenuDictionary_.clear();
    PlistArray* buttons = cfgArray(c, "buttons");
    const std::size_t count = buttons ? buttons->count() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        SoundMenuItem* item =
            addConfiguredButton(buttons->dictionaryAtIndex(i), CC_SELECTOR(&GameHUD::connectionSetupCallback), 22);
        if (item) connectionMenuDictionary_.emplace_back(item->buttonName(), item);
    }
    showMenu(false, connectionMenuDictionary_, {});
    if (indexOfAcceptConnectionPromptText_ < messageTextLine_.size())
        messageTextLine_[indexOfAcceptConnectionPromptText_]->setVisible(false);
}

void GameHUD::hideWaitingPanel()
{
    if (screenGradient_) screenGradient_->setVisible(false);
    for (CCNode* line : messageTextLine_) {
        if (line) line->setVisible(false);
    }
    if (CCNode* batch = getChildByTag(kBatchTag)) batch->setVisible(true);
}

void GameHUD::setConnectionRequestPromptText(const std::string& text)
{
    // An index at or past the lines (or no panel at all) names no line.
    if (indexOfAcceptConnectionPromptText_ >= messageTextLine_.size()) return;
    CCNode* line = messageTextLine_[indexOfAcceptConnectionPromptText_];
    if (auto* label = dynamic_cast<CCLabelBMFont*>(line)) label->setString(text);
    line->setVisible(true);
}

void GameHUD::peerRequestedConnection(const std::string&, const std::string& displayName)
{
    setConnectionRequestPromptText("Race " + displayName + "?");
    showMenu(false);
    showMenu(true, connectionMenuDictionary_, {});
}

void GameHUD::connectionSetupCallback(Object* sender)
{
    if (auto* item = dynamic_cast<SoundMenuItem*>(sender)) {
        if (item->buttonName() == "Yes")
            sessionAcceptConnection();
        else if (item->buttonName() == "No")
            sessionDenyConnection();
    }
    showMenu(false, connectionMenuDictionary_, {});
    if (screenGradient_ && indexOfAcceptConnectionPromptText_ < messageTextLine_.size())
        messageTextLine_[indexOfAcceptConnectionPromptText_]->setVisible(false);
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    if (app && app->isPaused()) showMenu(true);
}
