/*
 * Checks how a text font description becomes a configuration object, and how a cache keyed by file
 * name shares and drops such objects. The tests write small font files into the fixture's folder
 * and load them by bare name, either through the parsing factory or through the cached loader. A
 * refusal shows as a null result together with a captured log line that names the file. The cache
 * outlives a single test, so it is emptied between tests, and object identity is compared while a
 * reference keeps the old object alive.
 */
#include "CCBMFontConfiguration.h"
#include "CCDirector.h"
#include "Log.h"
#include "RefPtr.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

namespace {

using texturetest::GLTextureTest;

// Two tests write the same name, cached.fnt, so an entry left in the cache would hide the file
// that the later test writes.
class BMFontConfigurationTest : public GLTextureTest {
protected:
    void TearDown() override
    {
        // Emptied before the base teardown, so that cached configurations do not outlast what the
        // base fixture set up for them.
        FNTConfigRemoveCache();
        GLTextureTest::TearDown();
    }

    // Copies the text byte for byte, so the carriage returns of a CRLF sample reach the parser
    // unchanged.
    std::string fnt(const std::string& name, const std::string& text)
    {
        return write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// Enough to load on its own, with no char or kerning lines. The four padding values differ, so a
// mix-up of sides would show.
const char* const kHeader = "info face=\"Test\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
                            "aa=1 padding=1,2,3,4 spacing=1,1\n"
                            "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\n"
                            "page id=0 file=\"page.png\"\n";

TEST_F(BMFontConfigurationTest, ParsesFilesAndRefusesDamagedOnes)
{
    // The text is loaded under the given name. A refused case must also have that name in the log.
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
        const char* logged;  // a line containing this is logged ("" for none expected)
    };
    // Besides the line ends, this sample has runs of spaces between fields, a negative offset, one
    // kerning pair given twice (-2, then -7) and the same pair in reverse order.
    const std::string crlf =
        "info face=\"Test\" size=32\r\n"
        "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\r\n"
        "page id=0 file=\"page.png\"\r\n"
        "chars count=2\r\n"
        "char id=65   x=10    y=20    width=12    height=14    xoffset=1     yoffset=6     xadvance=13    page=0  chnl=0\r\n"
        "char id=86   x=30    y=20    width=11    height=14    xoffset=-1    yoffset=6     xadvance=12    page=0  chnl=0\r\n"
        "kernings count=3\r\n"
        "kerning first=65  second=86  amount=-2\r\n"
        "kerning first=65  second=86  amount=-7\r\n"
        "kerning first=86  second=65  amount=-1\r\n";
    // A bad char code costs that line alone: it is logged and the rest of the file still loads. A
    // bad page or common line refuses the whole file. A file without a page line is accepted.
    const Case cases[] = {
        {"crlf.fnt", crlf, true, ""},
        {"negative.fnt", std::string(kHeader) + "char id=-5 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"
                                                  "char id=65 x=10 y=20 width=12 height=14 xoffset=1 yoffset=6 xadvance=13\n",
         true, "CharID bigger than supported: -5"},
        {"huge.fnt", std::string(kHeader) + "char id=2048 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"
                                              "char id=99999999999 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"
                                              "char id=65 x=10 y=20 width=12 height=14 xoffset=1 yoffset=6 xadvance=13\n",
         true, "CharID bigger than supported: 2048"},
        {"nopage.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\n", true, ""},
        {"noquotes.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\npage id=0 file=page.png\n",
         false, "BitmapFontAtlas file could not be found"},
        {"escape.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\npage id=0 file=\"../page.png\"\n",
         false, "BitmapFontAtlas file could not be found"},
        {"pageone.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=1 packed=0\npage id=1 file=\"p.png\"\n",
         false, "BitmapFontAtlas only supports 1 page"},
        {"twopages.fnt", "common lineHeight=32 base=26 scaleW=256 scaleH=256 pages=2 packed=0\n", false,
         "only supports 1 page"},
        {"toolarge.fnt", "common lineHeight=32 base=26 scaleW=999999 scaleH=256 pages=1 packed=0\n", false,
         "page can't be larger than supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnt(c.name, c.text);
        // A fresh capture for each case, so a message from an earlier case cannot satisfy this
        // one.
        LogCapture log;
        RefPtr<CCBMFontConfiguration> config = CCBMFontConfiguration::configurationWithFNTFile<CCBMFontConfiguration>(c.name);
        ASSERT_EQ(config != nullptr, c.accepted);
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
            if (!c.accepted) {
                EXPECT_TRUE(log.contains(c.name));  // the message names the file
            }
        }
        // A refused file leaves no object to inspect.
        if (!config) continue;
        EXPECT_EQ(config->commonHeight(), 32u);
        // Codes outside the table have no definition; nothing else changed.
        EXPECT_EQ(config->fontDef(2048), nullptr);
        // 2047 is the last code in the table. The 2048 line in huge.fnt has an xadvance of 1, so
        // clamping its code into the table would give 1 here instead of 0.
        EXPECT_EQ(config->fontDef(2047)->xAdvance, 0);
    }

    RefPtr<CCBMFontConfiguration> valid = CCBMFontConfiguration::configurationWithFNTFile<CCBMFontConfiguration>("crlf.fnt");
    ASSERT_NE(valid, nullptr);
    // The page name in the file is relative; the result is joined to the folder the font file lies
    // in.
    EXPECT_EQ(valid->atlasName(), host::joinPath(dir_, "page.png"));
    const _BMFontDef* a = valid->fontDef('A');
    EXPECT_EQ(a->charID, 65u);
    EXPECT_TRUE(CGRectEqualToRect(a->rect, CGRectMake(10, 20, 12, 14)));
    EXPECT_EQ(a->xOffset, 1);
    EXPECT_EQ(a->yOffset, 6);
    EXPECT_EQ(a->xAdvance, 13);
    EXPECT_EQ(valid->fontDef('V')->xOffset, -1);
    EXPECT_EQ(valid->fontDef('B')->xAdvance, 0);  // no char line: all zero
    // Kerning: the first line for a pair stands; pairs are ordered.
    EXPECT_EQ(valid->kerningAmount('A', 'V'), -2);
    EXPECT_EQ(valid->kerningAmount('V', 'A'), -1);
    EXPECT_EQ(valid->kerningAmount('A', 'A'), 0);
    // Three kerning lines were read, but the repeated pair 65, 86 counts once, which leaves two.
    EXPECT_EQ(valid->kerningCount(), 2u);
    EXPECT_NE(valid->description().find("Kernings:2 | Image = " + host::joinPath(dir_, "page.png")),
              std::string::npos);

    // The values of a line are read by position, each as its leading number.
    RefPtr<CCBMFontConfiguration> info = autoreleased(new CCBMFontConfiguration);
    // Passes the info line alone, cut just before its line end.
    info->parseInfoArguments(std::string(kHeader).substr(0, std::string(kHeader).find('\n')));
    // padding=1,2,3,4 is taken in the order top, right, bottom, left.
    EXPECT_EQ(info->padding().top, 1);
    EXPECT_EQ(info->padding().right, 2);
    EXPECT_EQ(info->padding().bottom, 3);
    EXPECT_EQ(info->padding().left, 4);
}

TEST_F(BMFontConfigurationTest, MissingFileIsReportedByName)
{
    host::removeFile(host::joinPath(dir_, "absent-font.fnt"));  // the folder may be an earlier run's
    LogCapture log;
    EXPECT_EQ(CCBMFontConfiguration::configurationWithFNTFile<CCBMFontConfiguration>("absent-font.fnt"), nullptr);
    EXPECT_TRUE(log.contains("absent-font.fnt"));
    // The cached loader passes the refusal on as null.
    EXPECT_EQ(FNTConfigLoadFile("absent-font.fnt"), nullptr);
    // A refused file is not cached: once it appears it loads.
    fnt("absent-font.fnt", kHeader);
    EXPECT_NE(FNTConfigLoadFile("absent-font.fnt"), nullptr);
}

TEST_F(BMFontConfigurationTest, CacheSharesByNameUntilPurged)
{
    fnt("cached.fnt", kHeader);
    CCConfiguration::sharedConfiguration();  // lives beyond the test's objects
    // Taken after the shared configuration exists, since an object made later and kept would upset
    // the comparison at the end.
    const long before = Object::liveObjects();
    CCBMFontConfiguration* first = FNTConfigLoadFile("cached.fnt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FNTConfigLoadFile("cached.fnt"), first);
    // Keeps the first object alive across the purge. If it were freed, a new one could be placed
    // at the same address and the comparison below would mean nothing.
    RefPtr<CCBMFontConfiguration> held = first;
    ReleasePool::drain();
    FNTConfigRemoveCache();
    // Held elsewhere, it lives on; the cache parses the file anew.
    EXPECT_EQ(held->commonHeight(), 32u);
    CCBMFontConfiguration* second = FNTConfigLoadFile("cached.fnt");
    EXPECT_NE(second, held.get());
    held = nullptr;
    // The test's own reference, the cache and the release pool are emptied in turn, and then the
    // count must be back at its start.
    FNTConfigRemoveCache();
    ReleasePool::drain();
    EXPECT_EQ(Object::liveObjects(), before);
}

TEST_F(BMFontConfigurationTest, DirectorPurgeEmptiesTheCache)
{
    fnt("cached.fnt", kHeader);
    // Held for the same reason: a live object cannot share its address with the newly parsed one.
    RefPtr<CCBMFontConfiguration> held = FNTConfigLoadFile("cached.fnt");
    ASSERT_NE(held, nullptr);
    CCDirector::sharedDirector()->purgeCachedData();
    EXPECT_NE(FNTConfigLoadFile("cached.fnt"), held.get());
    // Takes the director down again so that it does not carry over into another test.
    CCDirector::purgeSharedDirector();
}

}  // namespace
