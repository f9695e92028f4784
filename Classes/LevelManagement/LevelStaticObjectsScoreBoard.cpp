// The board near the finish that lists the five best times of the run with
// the riders' names, under a title naming the track.

#include "LevelStaticObjects.h"

#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "GameConfiguration.h"
#include "GradientLayer.h"
#include "LevelContainer.h"
#include "Log.h"
#include "SelectLevelNode.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>

namespace {

// Builds one colour from four separate config keys, so "topColor" is read as topColor_r,
// topColor_g, topColor_b and topColor_a, each turned into a byte on its own.
ccColor4B colourOf(const PlistDictionary* d, const std::string& name)
{
    return {levelColorByte(cfgFloat(d, name + "_r")), levelColorByte(cfgFloat(d, name + "_g")),
            levelColorByte(cfgFloat(d, name + "_b")), levelColorByte(cfgFloat(d, name + "_a"))};
}

}  // namespace

// Builds the board in dependent steps: the sign is made first because its width places the panel,
// and the panel's position and scale then place the text lines. Panel, lines and sign are all
// separate children of levelContainer_, so nothing inherits the panel's transform and each line's
// place is worked out by hand. The lines are kept in scoreBoardLine_ for setPlace to rewrite
// later.
void LevelStaticObjects::addFinishLineScoreBoardAtWorldcoord(Vec3 at)
{
    GameAppDelegate* app = GameAppDelegate::sharedAppDelegate();
    PlistDictionary* config = cfgDict(app ? app->levelGroundConfig() : nullptr, "scoreBoard");
    // Leaving here, or when no panel can be made, touches none of the score board members, so they
    // keep the values they had before the call.
    if (!cfgBool(config, "enabled") || !levelContainer_) return;

    // The panel: a two-colour gradient of the configured size.
    GradientLayer* board = GradientLayer::layerWithColor(ccc4(0, 0, 0, 0));
    if (!board) return;
    board->setAnchorPoint(CGPointZero);
    board->setBottomColor(colourOf(config, "bottomColor"), colourOf(config, "topColor"));
    board->changeWidth(cfgFloat(config, "signDisplayRect_width"));
    board->changeHeight(cfgFloat(config, "signDisplayRect_height"));

    // The sign it stands on: its size places the panel.
    const float sx = cfgFloat(config, "scale_x"), sy = cfgFloat(config, "scale_y");
    const std::string signFrame = cfgString(config, "signSpriteFrameName");
    CCSpriteFrame* frame =
        signFrame.empty() ? nullptr : CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(signFrame);
    RefPtr<CCSprite> sign = frame ? CCSprite::spriteWithSpriteFrame<CCSprite>(frame) : nullptr;
    float signWidth = 0;
    if (sign) {
        sign->setAnchorPoint(CGPointMake(0.5f, 0));
        sign->setScaleX(sx);
        sign->setScaleY(sy);
        sign->setPosition(CGPointMake(at.x, at.y - 500));
        sign->setVertexZ(at.z);
        // Width as drawn, after scaling. It stays 0 when the frame is missing, and the board is
        // then still built, only without its sign.
        signWidth = sign->contentSize().width * sign->scaleX();
    } else {
        CCLog("level: score board sign frame \"%s\" is missing", signFrame.c_str());
    }

    levelContainer_->addChild(board, -1);
    board->setVertexZ(at.z + 35);
    // The panel is scaled 1.5 more than the sign on both axes, and the lines below reuse this sum:
    // a configured scale of 2 gives 3.5.
    board->setScaleX(sx + 1.5f);
    board->setScaleY(sy + 1.5f);
    // Half the sign's width and another 100 to the left of the given point: a sign 400 wide puts
    // the panel at at.x - 300, a missing sign at at.x - 100.
    board->setPosition(CGPointMake(at.x - 0.5f * signWidth - 100, at.y + 1000));
    scoreBoardPanel_ = board;

    // Both tables run from first to fifth place, and their position is the "place" that setPlace
    // takes, so their order must stay the same.
    static constexpr const ConfigRange* kScoreLines[5] = {
        &configrange::kFirstPlaceScoreArrayIndex, &configrange::kSecondPlaceScoreArrayIndex,
        &configrange::kThirdPlaceScoreArrayIndex, &configrange::kFourthPlaceScoreArrayIndex,
        &configrange::kFifthPlaceScoreArrayIndex};
    static constexpr const ConfigRange* kNameLines[5] = {
        &configrange::kFirstPlaceNameArrayIndex, &configrange::kSecondPlaceNameArrayIndex,
        &configrange::kThirdPlaceNameArrayIndex, &configrange::kFourthPlaceNameArrayIndex,
        &configrange::kFifthPlaceNameArrayIndex};
    for (int p = 0; p < 5; ++p) {
        // These indices must be read before the lines are made, since the loop below uses them to
        // tell a name line from the others.
        placeScoreArrayIndex_[p] = std::uint32_t(cfgBounded(config, *kScoreLines[p]));
        placeNameArrayIndex_[p] = std::uint32_t(cfgBounded(config, *kNameLines[p]));
    }
    PlistArray* lines = cfgArray(config, "scoreBoardLines");
    scoreBoardLineCount_ = lines ? static_cast<std::uint32_t>(lines->count()) : 0;
    scoreBoardLine_.clear();
    // After the clear, every entry starts out empty, so nothing from an earlier board remains. The
    // vector's size and scoreBoardLineCount_ are set together and must stay equal, because
    // setPlace checks only the count before indexing.
    scoreBoardLine_.resize(scoreBoardLineCount_);

    const CGPoint b = board->position();
    const float bsx = board->scaleX(), bsy = board->scaleY();
    for (std::uint32_t i = 0; i < scoreBoardLineCount_; ++i) {
        PlistDictionary* line = lines->dictionaryAtIndex(i);
        const std::string text = cfgString(line, "text");
        const float fontSize = cfgFloat(line, "fontSize");
        const bool isName = std::find(placeNameArrayIndex_.begin(), placeNameArrayIndex_.end(), i) !=
                            placeNameArrayIndex_.end();
        CCNode* node = nullptr;
        CCLabelProtocol* label = nullptr;
        // The panel sits 1000 above the given point, so a line with y 0 lands at at.y + 1000 -
        // 1700 = at.y - 700; a name line is raised by 10 more.
        float y = cfgFloat(line, "y") * bsy + b.y - 1700;
        if (isName) {
            // Riders' names may hold any character: the system font draws them.
            CCLabelTTF* ttf = CCLabelTTF::labelWithString<CCLabelTTF>(text, "Helvetica", fontSize);
            if (ttf) {
                ttf->setScaleX(bsx);
                ttf->setScaleY(bsy);
                ttf->setColor(ccc3(levelColorByte(cfgFloat(line, "fontColor_r")),
                                   levelColorByte(cfgFloat(line, "fontColor_g")),
                                   levelColorByte(cfgFloat(line, "fontColor_b"))));
            }
            node = ttf;
            label = ttf;
            y += 10;
        } else {
            CCLabelBMFont* bm = CCLabelBMFont::labelWithString<CCLabelBMFont>(text, "chalkboard.fnt");
            if (bm) {
                // The bitmap font has a fixed size, so the font size becomes part of the scale: 64
                // draws at twice the panel's scale, 32 at exactly that scale. The system font
                // above is created at its size and needs the panel's scale alone.
                bm->setScaleX(fontSize * bsx / 32);
                bm->setScaleY(fontSize * bsy / 32);
                bm->setColor(ccc3(levelColorByte(cfgFloat(line, "fontColor_r")),
                                  levelColorByte(cfgFloat(line, "fontColor_g")),
                                  levelColorByte(cfgFloat(line, "fontColor_b"))));
            }
            node = bm;
            label = bm;
        }
        // A label that could not be made leaves its entry empty instead of removing it, so later
        // lines keep the indices the config gave them.
        if (!node) continue;
        node->setPosition(CGPointMake(cfgFloat(line, "x") * bsx + b.x, y));
        node->setAnchorPoint(CGPointMake(cfgFloat(line, "anchor_x"), cfgFloat(line, "anchor_y")));
        // This puts the text 100 in front of the panel, which is at at.z + 35.
        node->setVertexZ(at.z + 135);
        levelContainer_->addChild(node, -1);
        // Both fields refer to the same object: one as a node in the scene, the other through the
        // interface that changes its text.
        scoreBoardLine_[i] = {node, label};
    }

    // The title names the track; a terrain without a name gives an empty one.
    if (scoreBoardLineCount_ > 0 && scoreBoardLine_[0].label) {
        PlistArray* names = cfgArray(app ? app->levelStructureConfig() : nullptr, "terrainNames");
        // A negative terrain is raised to 0 before the cast, which would otherwise turn it into a
        // huge index.
        const auto terrain = static_cast<std::size_t>(std::max(currentTerrain_, 0));
        const std::string name = names && terrain < names->count() ? names->stringAtIndex(terrain) : "";
        scoreBoardLine_[0].label->setString(
            stringWithFormat("%s %d Race Times", name.c_str(), static_cast<int>(SelectLevelNode::getLevelNumber()) + 1));
    }

    if (sign) {
        // Of the board's parts only the sign joins the track sprites, so setTrackSpriteAlpha does
        // not fade the panel or the text.
        addSpriteToTrackSpriteArray(sign);
        levelContainer_->addChild(sign, -1);
    }
}

// Writes one result into the lines chosen by the config. Places count from 0 for the best time,
// and 5 or more is ignored. The time is plain seconds with two decimals, so 83.456 shows as 83.46.
// Time and name are checked separately, so one missing line does not hold back the other.
void LevelStaticObjects::setPlace(unsigned place, float seconds, const std::string& name)
{
    if (place >= 5) return;
    const std::uint32_t scoreLine = placeScoreArrayIndex_[place], nameLine = placeNameArrayIndex_[place];
    if (scoreLine < scoreBoardLineCount_ && scoreBoardLine_[scoreLine].label)
        scoreBoardLine_[scoreLine].label->setString(stringWithFormat("%.2f", seconds));
    if (nameLine < scoreBoardLineCount_ && scoreBoardLine_[nameLine].label)
        scoreBoardLine_[nameLine].label->setString(name);
}

CCNode* LevelStaticObjects::scoreBoardLineNode(std::uint32_t i) const
{
    // Null means either an index past the end or a line whose label could not be made.
    return i < scoreBoardLine_.size() ? scoreBoardLine_[i].node.get() : nullptr;
}

std::string LevelStaticObjects::scoreBoardLineText(std::uint32_t i) const
{
    // A missing line and a line with no text both give an empty string.
    return i < scoreBoardLine_.size() && scoreBoardLine_[i].label ? scoreBoardLine_[i].label->string() : "";
}
