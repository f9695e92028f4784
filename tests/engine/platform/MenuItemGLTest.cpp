// Menu items over real labels and images: character maps and image files
// written by the test, the bundle's fonts, drawn and read back.

#include "CCActionManager.h"
#include "CCLabelAtlas.h"
#include "CCLabelTTF.h"
#include "CCMenuItemLabel.h"
#include "CCScheduler.h"
#include "TextTestSupport.h"

namespace {

using namespace texturetest;

// The tests centre an item at half its content size, which puts its lower left corner at the frame
// buffer's origin. Probe coordinates can therefore be read directly as positions inside the item.
class MenuItemGLTest : public NodeDrawingGLTest {
protected:
    void releaseShared() override
    {
        // The font name and size belong to the class, not to an item, so values set by one test
        // would carry over into later ones in the same process. These are the values
        // FontItemsUseTheClassWideFontWhenMade expects to find at its start.
        CCMenuItemFont::setFontName("Marker Felt");
        CCMenuItemFont::setFontSize(32);
        // Activating a label item stops its actions: the shared action
        // manager and scheduler exist from then on.
        CCActionManager::purgeSharedManager();
        CCScheduler::purgeSharedScheduler();
    }

    // A w x h opaque PNG of one colour.
    std::string image(const std::string& name, int w, int h, RGBA c)
    {
        std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(h));
        // Four bytes a pixel, in the order red, green, blue, alpha: a 30 x 20 image becomes 20
        // rows of 120 bytes.
        for (auto& row : rows)
            for (int x = 0; x < w; ++x)
                row.insert(row.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                       static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.a)});
        return write(name, makePNG(w, h, 6, 8, rows));
    }

    void show(CCNode* node)
    {
        // Several tests show an item more than once, so the previous picture has to go first, or a
        // probe could read a pixel left over from it.
        clear();
        // visit() applies the node's position and draws its children too; draw() alone would do
        // neither.
        node->visit();
    }

};

TEST_F(MenuItemGLTest, ImageItemShowsTheImageOfItsState)
{
    image("normal.png", 30, 20, {0, 255, 0, 255});
    image("selected.png", 30, 20, {0, 0, 255, 255});
    image("disabled.png", 30, 20, {255, 0, 0, 255});
    int clicks = 0;
    CCMenuItemImage* item = CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("normal.png", "selected.png", "disabled.png",
                                                                 [&](Object*) { ++clicks; });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->contentSize(), CGSizeMake(30, 20));
    // A 30 x 20 item centred here covers x 0 to 30 and y 0 to 20, so the probe at (5, 5) is inside
    // it and the one at (31, 5) just past its right edge.
    item->setPosition(CGPointMake(15, 10));  // its anchor is the centre

    show(item);
    EXPECT_TRUE(near(probe(5, 5), {0, 255, 0, 255}));
    EXPECT_TRUE(near(probe(31, 5), {0, 0, 0, 0}));
    item->selected();
    show(item);
    EXPECT_TRUE(near(probe(5, 5), {0, 0, 255, 255}));
    item->unselected();
    item->setIsEnabled(false);
    show(item);
    EXPECT_TRUE(near(probe(25, 15), {255, 0, 0, 255}));
    // Activating a disabled item must not reach the callback. The same call after enabling it
    // counts one click, which shows that the callback was connected all along.
    item->activate();
    EXPECT_EQ(clicks, 0);
    item->setIsEnabled(true);
    item->activate();
    EXPECT_EQ(clicks, 1);

    // Without a selected image the normal one stays while selected.
    CCMenuItemImage* plain = CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("normal.png", "");
    ASSERT_NE(plain, nullptr);
    plain->setPosition(CGPointMake(15, 10));
    plain->selected();
    show(plain);
    EXPECT_TRUE(near(probe(5, 5), {0, 255, 0, 255}));
}

TEST_F(MenuItemGLTest, ImageItemsFromMissingFilesAreRefused)
{
    image("normal.png", 30, 20, {0, 255, 0, 255});
    // The shared caches and normal.png's texture exist before the count.
    ASSERT_NE(CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("normal.png", "normal.png"), nullptr);
    // Frees the autoreleased item made above before counting. Otherwise the later drain would free
    // it and the two counts would differ even with nothing leaked.
    ReleasePool::drain();
    const long before = Object::liveObjects();
    // The missing file takes each of the three places in turn, so sprites already made for the
    // other images would show up in the count if a refusal left them behind.
    EXPECT_EQ(CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("absent.png", "normal.png"), nullptr);
    EXPECT_EQ(CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("normal.png", "absent.png"), nullptr);
    EXPECT_EQ(CCMenuItemImage::itemFromNormalImage<CCMenuItemImage>("normal.png", "normal.png", "absent.png"), nullptr);
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), before);
}

TEST_F(MenuItemGLTest, AtlasFontItemShowsItsCharacters)
{
    // Ten 16 x 24 cells, '0' to '9', white.
    image("digits.png", 160, 24, {255, 255, 255, 255});
    std::vector<std::string> seen;
    CCMenuItemAtlasFont* item = CCMenuItemAtlasFont::itemFromString<CCMenuItemAtlasFont>(
        "123", "digits.png", 16, 24, '0', [&](Object* sender) {
            // The text is read from the label at the time of the click, so it is the string set
            // last, not the one the item was made with.
            seen.push_back(dynamic_cast<CCLabelAtlas*>(static_cast<CCMenuItemLabel*>(sender)->label())->string());
        });
    ASSERT_NE(item, nullptr);
    // Three characters of 16 x 24 give 48 x 24; the five set next give 5 * 16 = 80.
    EXPECT_EQ(item->contentSize(), CGSizeMake(48, 24));
    item->setString("12345");
    EXPECT_EQ(item->contentSize(), CGSizeMake(80, 24));
    item->setPosition(CGPointMake(40, 12));
    show(item);
    EXPECT_TRUE(near(probe(2, 2), {255, 255, 255, 255}));
    // This pixel lies in the fifth cell, x 64 to 80, so it is white only if the longer string is
    // really drawn.
    EXPECT_TRUE(near(probe(78, 22), {255, 255, 255, 255}));
    EXPECT_TRUE(near(probe(81, 2), {0, 0, 0, 0}));
    item->activate();
    EXPECT_EQ(seen, std::vector<std::string>{"12345"});

    EXPECT_EQ(CCMenuItemAtlasFont::itemFromString<CCMenuItemAtlasFont>("1", "absent.png", 16, 24, '0'), nullptr);
}

TEST_F(MenuItemGLTest, FontItemsUseTheClassWideFontWhenMade)
{
    host::setBundlePath(texttest::assetsPath());
    EXPECT_EQ(CCMenuItemFont::fontName(), "Marker Felt");
    EXPECT_EQ(CCMenuItemFont::fontSize(), 32);
    // Made before the class-wide font changes and examined after it, to show that an existing item
    // keeps the font it was made with.
    CCMenuItemFont* before = CCMenuItemFont::itemFromString<CCMenuItemFont>("Play");
    CCMenuItemFont::setFontName("Helvetica");
    CCMenuItemFont::setFontSize(20);
    CCMenuItemFont* after = CCMenuItemFont::itemFromString<CCMenuItemFont>("Play");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    auto* oldLabel = dynamic_cast<CCLabelTTF*>(before->label());
    auto* newLabel = dynamic_cast<CCLabelTTF*>(after->label());
    ASSERT_NE(oldLabel, nullptr);
    ASSERT_NE(newLabel, nullptr);
    EXPECT_EQ(oldLabel->fontName(), "Marker Felt");
    EXPECT_EQ(oldLabel->fontSize(), 32.0f);
    EXPECT_EQ(newLabel->fontName(), "Helvetica");
    EXPECT_EQ(newLabel->fontSize(), 20.0f);

    // The text is drawn inside the item, which is as large as its label.
    EXPECT_EQ(after->contentSize(), newLabel->contentSize());
    EXPECT_GT(after->contentSize().width, 20);
    after->setPosition(CGPointMake(after->contentSize().width / 2, after->contentSize().height / 2));
    show(after);
    // The whole frame buffer is searched, not just the item's area, so ink that spills over the
    // right or top edge is found as well.
    const texttest::Box ink = texttest::inkBox(0, 0, kSize, kSize);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.maxX, static_cast<int>(after->contentSize().width));
    EXPECT_LE(ink.maxY, static_cast<int>(after->contentSize().height));
}

} // namespace
