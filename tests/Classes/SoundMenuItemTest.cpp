/*
 * Presses, titles, disables and animates menu buttons, then checks what they show and what they
 * play. Sound goes to a loopback device, so a click is judged by the frequency and loudness of
 * rendered samples. drain() renders the rest of one click before the next is measured; without it
 * the two would mix. Buttons whose methods are called directly need no scene, while those that
 * animate or take touches are added to it and moved on with frame(). The audio device and the
 * application delegate are process-wide, so they are put back after use.
 */
#include "WidgetTestSupport.h"
#include "audio/AudioTestSupport.h"

#include "CCAction.h"
#include "CCLabelBMFont.h"
#include "CCLabelTTF.h"
#include "CCMenu.h"
#include "CDAudioManager.h"
#include "HostAudio.h"
#include "HostAudioSession.h"
#include "HostFiles.h"
#include "PlistDictionary.h"
#include "SoundMenuItem.h"
#include "Support/GameAppDelegate.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using widget_test::WidgetFixture;

// A menu target that counts how often its selector is called; the sender is ignored.
struct Presses : Object {
    int count = 0;
    void pressed(Object*) { ++count; }
};

// A node's drawn rectangle in GL points.
CGRect drawnBox(CCNode* node)
{
    // Both corners pass through all the transforms above the node, so the scale of the button
    // holding a picture counts too: a 100 x 40 picture in a button halved both ways measures 50 x
    // 20. The smaller corner and the absolute differences keep the size positive for a mirrored
    // node.
    const CGSize size = node->contentSize();
    const CGPoint a = node->convertToWorldSpace(CGPointZero);
    const CGPoint b = node->convertToWorldSpace(CGPointMake(size.width, size.height));
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Buttons over solid frames (normal 100 x 40, pressed 96 x 38), with a
// bundle holding the title fonts and two click sounds: 441 Hz on press,
// 882 Hz on release, played on the loopback device.
class SoundMenuItemTest : public WidgetFixture {
protected:
    void SetUp() override
    {
        WidgetFixture::SetUp();
        // The link targets are made absolute because a relative one would be resolved from the
        // temporary bundle's folder.
        for (const char* file : {"chalkboard.fnt", "chalkboard.png", "fonts"})
            std::filesystem::create_symlink(std::filesystem::absolute(director_test::assetsFolder() + "/" + file),
                                            bundle_.file(file));
        // Each click lasts a fifth of a second, so the half second that drain() renders outlasts
        // it. The frequencies lie an octave apart, which tells press from release.
        audiotest::writeWav(bundle_.file("buttonPress1.m4v"), audiotest::sine(audiotest::kRate / 5, 441.0));
        audiotest::writeWav(bundle_.file("buttonPress2.m4v"), audiotest::sine(audiotest::kRate / 5, 882.0));
        host::setBundlePath(bundle_.path());
        host::AudioSession::shared().reset();
        // Chosen before the first sound is played, so that the clicks can be rendered and measured
        // here.
        host::selectLoopbackAudioDevice(audiotest::kRate);
        addFrame("normal.png", 100, 40, 0x00FF00FF);
        addFrame("pressed.png", 96, 38, 0x0000FFFF);
        addFrame("off.png", 100, 40, 0x808080FF);
        // Shifting the value by 0, 1 or 2 bits gives three different colours and leaves the low
        // byte, the alpha, at FF, so each icon is opaque.
        for (int i = 0; i < 3; ++i) addFrame("icon" + std::to_string(i) + ".png", 16, 16, 0xFF000FFFu >> i);
    }
    void TearDown() override
    {
        // Only a test that needs a configured application makes one, hence the check for null.
        if (app_) {
            app_->release();
            app_ = nullptr;
        }
        WidgetFixture::TearDown();
        host::selectDefaultAudioDevice();
        host::AudioSession::shared().reset();
    }
    SoundMenuItem* button(const std::string& disabled = "")
    {
        // With a null target and an empty selector the button still clicks and moves its title,
        // but calls nobody.
        SoundMenuItem* b = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>("normal.png", "pressed.png", disabled, nullptr,
                                                                        CCMenuItemSelector());
        EXPECT_NE(b, nullptr);
        return b;
    }
    host::AudioOutput* output() const { return CDAudioManager::sharedManager()->soundEngine()->openALContext(); }
    // What the device plays next, after the start of the block.
    audiotest::Block heard() { return audiotest::steady(output(), 4410); }
    // Lets whatever plays run out.
    void drain() { audiotest::render(output(), audiotest::kRate / 2); }

    audiotest::TempDir bundle_;
    GameAppDelegate* app_ = nullptr;
};

TEST_F(SoundMenuItemTest, PressAndReleaseClickThroughTheAudioEngineAtATenthOfFullGain)
{
    SoundMenuItem* b = button();
    b->selected();
    const audiotest::Block press = heard();
    // Without this the tail of the press would sound into the release and spoil its measured
    // frequency.
    drain();
    b->unselected();
    const audiotest::Block release = heard();
    drain();
    EXPECT_NEAR(press.frequency(), 441.0, 15.0);
    EXPECT_NEAR(release.frequency(), 882.0, 25.0);

    // The same sound played at full gain is ten times as loud.
    SimpleAudioEngine::sharedEngine()->playEffect("buttonPress1.m4v", 1.0f, 0.0f, 1.0f);
    const audiotest::Block full = heard();
    // A nearly silent reference would make the ratios below meaningless, so the test stops here in
    // that case.
    ASSERT_GT(full.rms(), 0.01);
    EXPECT_NEAR(press.rms() / full.rms(), 0.1, 0.01);
    EXPECT_NEAR(press.rms(true) / full.rms(true), 0.1, 0.01) << "centred: both sides alike";
    // The release is set against the press sound at full gain. That works because the same
    // function wrote both files and only the frequency differs.
    EXPECT_NEAR(release.rms() / full.rms(), 0.1, 0.01);
}

TEST_F(SoundMenuItemTest, TitlesIconsAndTheirPressedPositions)
{
    // What sets the three ways of titling apart: only a choice of frames tints the label and lifts
    // the icon by a point while pressed, from (10, 12) to (10, 13). With a single icon, the icon
    // stays where it is and the label keeps its own colour.
    struct Case {
        const char* name;
        std::vector<std::string> icons;  // none, one frame, or a choice of frames
        CGPoint iconSelected;            // the icon's pressed position for offset (10, 12)
        bool tinted;
    } const cases[] = {
        {"no icon", {}, {10, 12}, false},
        {"one icon", {"icon1.png"}, {10, 12}, false},
        {"icon frames", {"icon0.png", "icon1.png", "icon2.png"}, {10, 13}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMenuItem* b = button();
        b->setFontColor(ccc3(10, 20, 30));
        b->setFontSize(16);
        // The offsets end up in the title's position: 100 / 2 - 5 + 3 = 48 across and 40 / 2 - 2 =
        // 18 up. The 5 is taken off across only.
        b->setTextOffsetX(3);
        b->setTextOffsetY(-2);
        // The argument's type picks the overload: a string names one icon, a vector offers a
        // choice of frames. A list of one is therefore passed as its string, or it would be
        // treated as a choice.
        if (c.icons.size() == 1) b->setButtonTitle("Menu", c.icons[0], CGPointMake(10, 12));
        else if (c.icons.empty()) b->setButtonTitle("Menu", std::string(), CGPointMake(10, 12));
        else b->setButtonTitle("Menu", c.icons, CGPointMake(10, 12));
        auto* label = dynamic_cast<CCLabelBMFont*>(b->getChildByTag(SoundMenuItem::kTitleTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->string(), "Menu");
        EXPECT_EQ(b->buttonTittle(), "Menu");
        // A font size of 16 gives half scale, so this bitmap font counts as 32 points at full
        // scale.
        EXPECT_FLOAT_EQ(label->scale(), 0.5f);
        EXPECT_EQ(label->zOrder(), 2);
        EXPECT_EQ(label->color() == ccc3(10, 20, 30), c.tinted);
        // Centre less 5 plus the offsets; one point up while pressed.
        EXPECT_EQ(label->position(), CGPointMake(48, 18));
        CCNode* icon = b->getChildByTag(SoundMenuItem::kIconTag);
        EXPECT_EQ(icon != nullptr, !c.icons.empty());
        b->selected();
        EXPECT_EQ(label->position(), CGPointMake(48, 19));
        if (icon) {
            EXPECT_EQ(icon->zOrder(), 3);
            EXPECT_EQ(icon->position(), c.iconSelected);
        }
        b->unselected();
        EXPECT_EQ(label->position(), CGPointMake(48, 18));
        if (icon) {
            EXPECT_EQ(icon->position(), CGPointMake(10, 12));
        }
    }
    drain();
}

TEST_F(SoundMenuItemTest, EdgeCasesOfTitlesIconsAndTheDisabledState)
{
    // A second title with another icon only changes the text.
    SoundMenuItem* b = button("off.png");
    b->setButtonTitle("Play", "icon0.png", CGPointZero);
    CCNode* icon = b->getChildByTag(SoundMenuItem::kIconTag);
    b->setButtonTitle("Again", "icon2.png", CGPointMake(50, 50));
    EXPECT_EQ(b->getChildByTag(SoundMenuItem::kIconTag), icon);
    EXPECT_EQ(icon->position(), CGPointZero);
    // The third image comes from "off.png". Had the second title added its own icon, the count
    // would be 6.
    EXPECT_EQ(b->children()->count(), 3u + 2u) << "three images, the title and the first icon";
    EXPECT_EQ(dynamic_cast<CCLabelBMFont*>(b->getChildByTag(SoundMenuItem::kTitleTag))->string(), "Again");
    EXPECT_EQ(b->buttonTittle(), "Again");

    // Disabled hides the title, unless it is to keep it.
    CCNode* title = b->getChildByTag(SoundMenuItem::kTitleTag);
    struct Case {
        bool keep;
        bool visibleWhenDisabled;
    } const keeps[] = {{false, false}, {true, true}};
    // Both rounds use the same button, so each enables it again at its end, and the title has to
    // come back whichever way the setting stands.
    for (const Case& c : keeps) {
        b->setKeepTextWhenDisabled(c.keep);
        b->setIsEnabled(false);
        EXPECT_EQ(title->visible(), c.visibleWhenDisabled) << c.keep;
        EXPECT_TRUE(b->disabledImage()->visible());
        b->setIsEnabled(true);
        EXPECT_TRUE(title->visible());
    }

    // Disabled while pressed: the release clicks but the title stays up.
    b->setKeepTextWhenDisabled(false);
    b->selected();
    // The press is played out first, so what is heard after the release can only be the release
    // click.
    drain();
    b->setIsEnabled(false);
    b->unselected();
    EXPECT_NEAR(heard().frequency(), 882.0, 25.0);
    EXPECT_EQ(title->position(), b->labelPositionSelected());
    drain();

    // A frame number at the count of icon frames changes nothing.
    SoundMenuItem* choice = button();
    choice->setButtonTitle("Pick", std::vector<std::string>{"icon0.png", "icon1.png", "icon2.png"}, CGPointZero);
    auto* sprite = choice->iconSprite();
    ASSERT_NE(sprite, nullptr);
    auto frameOf = [&](int i) { return CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("icon" + std::to_string(i) + ".png"); };
    EXPECT_TRUE(sprite->isFrameDisplayed(frameOf(0)));
    // Frames count from 0: of three, 2 is the last valid number and 3 the first one out of range.
    choice->setIconDisplayFrameNumber(2);
    EXPECT_TRUE(sprite->isFrameDisplayed(frameOf(2)));
    choice->setIconDisplayFrameNumber(3);
    EXPECT_TRUE(sprite->isFrameDisplayed(frameOf(2)));

    // Unknown frames give no image and no icon, never a failure.
    SoundMenuItem* unknown = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>("nothing.png", "pressed.png", nullptr,
                                                                          CCMenuItemSelector());
    // A missing frame costs the button only that picture; the button itself still has to be made.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->normalImage(), nullptr);
    unknown->setButtonTitle("X", std::vector<std::string>{"nothing.png"}, CGPointZero);
    EXPECT_EQ(unknown->iconSprite(), nullptr);
}

TEST_F(SoundMenuItemTest, GrowAndShrinkPlaysOnceForTwoQuickReleases)
{
    SoundMenuItem* b = button();
    // In cocos2d an action advances only on a node in the running scene, so this button has to be
    // added to it, unlike those above.
    scene->addChild(b);
    frame();
    b->unselected();
    EXPECT_EQ(b->normalImage()->numberOfRunningActions(), 0) << "only after the set-up";
    b->setupButtonGrowShrinkAction();
    EXPECT_TRUE(b->hasFastGrid());
    CCNode* image = b->normalImage();
    b->unselected();
    EXPECT_EQ(image->numberOfRunningActions(), 1);
    for (int i = 0; i < 18; ++i) frame();  // 0.3 s: shrinking again
    // Kept for comparison: if the second release started the play over, the picture would grow
    // from here instead of going on shrinking.
    const float midway = image->scale();
    EXPECT_GT(midway, 1.0f);
    EXPECT_LT(midway, 1.2f);
    b->unselected();  // the second release does not restart it
    frame();
    EXPECT_LT(image->scale(), midway);
    // Together with the frames before, this makes 18 + 1 + 12 = 31 since the first release, a
    // little over half a second and enough for the play to end.
    for (int i = 0; i < 12; ++i) frame();
    EXPECT_EQ(image->numberOfRunningActions(), 0);
    EXPECT_FLOAT_EQ(image->scale(), 1.0f);
    b->unselected();  // over: the next release plays it again
    frame();
    frame();
    EXPECT_GT(image->scale(), 1.0f);
    drain();
}

// The grow-and-shrink plays on the picture and leaves it at the size it was
// built at, whatever the button's own scale (the tablet doubles some) and
// the picture's; taps keep answering over what the button draws.
TEST_F(SoundMenuItemTest, GrowAndShrinkReturnsEveryButtonToItsOwnSize)
{
    // buttonX and buttonY scale the button, picture the image inside it. scaledAfterSetUp applies
    // the button's scale only after the animation is set up, which would show a set-up that had
    // stored the earlier scale.
    struct Case {
        const char* what;
        float buttonX, buttonY, picture;
        bool scaledAfterSetUp;
    };
    for (Case c : {Case{"as built", 1, 1, 1, false}, Case{"doubled, as on the tablet", 2, 2, 1, false},
                   Case{"halved", 0.5f, 0.5f, 1, false}, Case{"stretched", 1.5f, 0.75f, 1, false},
                   Case{"doubled after the set-up", 2, 2, 1, true}, Case{"a picture of its own scale", 2, 2, 0.5f, false}}) {
        SCOPED_TRACE(c.what);
        // The RefPtr keeps the target alive over all the frames below; being autoreleased alone
        // would not ensure that.
        RefPtr<Presses> presses(autoreleased(new Presses));
        SoundMenuItem* b = SoundMenuItem::itemFromNormalSpriteFrameName<SoundMenuItem>(
            "normal.png", "pressed.png", presses.get(), CC_SELECTOR(&Presses::pressed));
        ASSERT_NE(b, nullptr);
        CCNode* picture = b->normalImage();
        // Set before the animation is set up, as this is the size each play has to return to.
        picture->setScale(c.picture);
        auto scaleButton = [&] {
            b->setScaleX(c.buttonX);
            b->setScaleY(c.buttonY);
        };
        if (!c.scaledAfterSetUp) scaleButton();
        b->setupButtonGrowShrinkAction();
        if (c.scaledAfterSetUp) scaleButton();
        CCMenu* menu = CCMenu::menuWithItems<CCMenu>({b});
        menu->setPosition(CGPointMake(240, 160));
        scene->addChild(menu);
        frame();
        // Measured at rest, before the first tap, as the size to come back to. The stretched
        // button gives 100 * 1.5 by 40 * 0.75, so 150 x 30; the half-size picture in a doubled
        // button gives 100 x 40 again.
        const CGRect built = drawnBox(picture);
        const CGPoint middle = CGPointMake(CGRectGetMidX(built), CGRectGetMidY(built));
        // Three taps on the same button, since a small error left by each play would add up.
        for (int tap = 1; tap <= 3; ++tap) {
            SCOPED_TRACE(tap);
            touch(host::TouchPhase::Began, middle.x, middle.y);
            frame();
            touch(host::TouchPhase::Ended, middle.x, middle.y);
            float peak = 0;
            // Thirty frames, half a second, cover the whole play, and the largest scale seen on
            // the way is taken as its peak.
            for (int i = 0; i < 30; ++i) {
                frame();
                peak = std::max(peak, picture->scaleX());
            }
            EXPECT_EQ(presses->count, tap);
            // The peak is relative to the picture's own scale, so 0.5 has to reach 0.6. The
            // tolerance allows for a top that falls between two frames.
            EXPECT_NEAR(peak, 1.2f * c.picture, 0.02f * c.picture);
            EXPECT_EQ(picture->numberOfRunningActions(), 0);
            EXPECT_FLOAT_EQ(picture->scaleX(), c.picture);
            EXPECT_FLOAT_EQ(picture->scaleY(), c.picture);
            const CGRect now = drawnBox(picture);
            // The picture's scale could be right while the button's had changed; the drawn size
            // takes in both.
            EXPECT_NEAR(now.size.width, built.size.width, 0.01f);
            EXPECT_NEAR(now.size.height, built.size.height, 0.01f);
        }
        // A picture that fills its button answers up to its drawn edges and
        // not beyond them.
        if (c.picture == 1) {
            // On the doubled button the picture is drawn 200 x 80. A tap one point inside the
            // corner must press and one a point beyond must not, so after the three taps above the
            // count has to be 4. The half-size picture is skipped because it does not fill its
            // button.
            const CGRect drawn = drawnBox(picture);
            const CGPoint inner = CGPointMake(drawn.origin.x + drawn.size.width - 1, drawn.origin.y + drawn.size.height - 1);
            const CGPoint outer = CGPointMake(drawn.origin.x + drawn.size.width + 1, drawn.origin.y + drawn.size.height + 1);
            for (CGPoint at : {inner, outer}) {
                touch(host::TouchPhase::Began, at.x, at.y);
                frame();
                touch(host::TouchPhase::Ended, at.x, at.y);
                frame();
            }
            EXPECT_EQ(presses->count, 4) << "inside its top right corner only";
        }
        // Removing the menu with cleanup also stops the animation the last tap started, and leaves
        // the next case's button alone in the scene.
        scene->removeChild(menu, true);
        drain();
    }
}

TEST_F(SoundMenuItemTest, SystemFontTitleHasAShadowAndDefaultsComeFromTheMenuSection)
{
    // The application has to hold the menu section before the button is made, because the button
    // takes its defaults from there.
    app_ = new GameAppDelegate;
    host::setApplicationDelegate(app_);
    RefPtr<PlistDictionary> menu(autoreleased(new PlistDictionary));
    menu->setReal(20, "fontSize");
    menu->setInteger(256 + 1, "shadowColor_r");  // only the low byte counts
    menu->setInteger(2, "shadowColor_g");
    menu->setInteger(3, "shadowColor_b");
    menu->setInteger(200, "textColor_r");
    menu->setInteger(210, "textColor_g");
    menu->setInteger(220, "textColor_b");
    app_->setMenuConfig(menu);

    SoundMenuItem* b = button();
    EXPECT_FLOAT_EQ(b->fontSize(), 20);
    // The section names no font, so this is the button's own fallback.
    EXPECT_EQ(b->fontName(), "Helvetica");
    // The red was given as 257, which is 0x101; its low byte is 1.
    EXPECT_EQ(b->shadowColor(), ccc3(1, 2, 3));
    EXPECT_EQ(b->fontColor(), ccc3(200, 210, 220));
    b->setButtonTitleTTF("Options");
    auto* label = dynamic_cast<CCLabelTTF*>(b->getChildByTag(SoundMenuItem::kTitleTag));
    auto* shadow = dynamic_cast<CCLabelTTF*>(b->getChildByTag(SoundMenuItem::kShadowTag));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_NE(label->texture(), nullptr) << "Helvetica comes from the bundle's font table";
    EXPECT_EQ(label->color(), ccc3(200, 210, 220));
    EXPECT_EQ(shadow->color(), ccc3(1, 2, 3));
    EXPECT_EQ(shadow->zOrder(), 1);
    EXPECT_EQ(label->position(), CGPointMake(45, 20));
    // The shadow sits one point right of and above the title, and its lower z order draws it
    // underneath.
    EXPECT_EQ(shadow->position(), CGPointMake(46, 21));
    // Pressed, by how much the pressed image is smaller: (100 - 96, 40 - 38).
    b->selected();
    // A system-font title shifts by the difference in image size, (4, 2), from (45, 20) to (49,
    // 22), and the shadow goes with it. A bitmap-font title only moves up one point.
    EXPECT_EQ(label->position(), CGPointMake(49, 22));
    EXPECT_EQ(shadow->position(), CGPointMake(50, 23));
    b->unselected();
    b->setButtonTitleTTF("Back");
    EXPECT_EQ(label->string(), "Back");
    EXPECT_EQ(shadow->string(), "Back");
    // The same title again keeps the pictures it has.
    const CCTexture2D* text = label->texture();
    const CCTexture2D* shade = shadow->texture();
    b->setButtonTitleTTF("Back");
    b->setButtonTitle("Back");
    // The textures are compared by address: a title drawn anew would bring another texture, even
    // with the same text.
    EXPECT_EQ(label->texture(), text);
    EXPECT_EQ(shadow->texture(), shade);
    drain();
    // Taken back here because TearDown releases app_, and the process-wide pointer should not be
    // left naming it.
    host::setApplicationDelegate(nullptr);
}

}  // namespace
