/*
 * Checks how CCConfiguration turns injected device facts into a version number, extension answers
 * and limits. Every case rebuilds the shared configuration through make(), which drops the old
 * instance, installs new facts and asks for the instance again, so an answer cannot come from an
 * earlier case. The pointer returned by one make() is not used after the next one.
 */
#include "CCConfiguration.h"

#include "Assert.h"

#include <gtest/gtest.h>

namespace {

// Drops both the shared instance and the injected facts after each test, so neither reaches a
// later test in the same process.
class ConfigurationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::clearFactsForTesting();
    }
    CCConfiguration* make(const std::string& extensions, const std::string& version)
    {
        // The purge comes first because an existing shared instance would keep answering from its
        // old facts.
        CCConfiguration::purgeSharedConfiguration();
        CCConfiguration::Facts facts;
        facts.extensions = extensions;
        facts.maxTextureSize = 1024;
        facts.maxModelviewStackDepth = 16;
        facts.maxSamples = 4;
        facts.systemVersion = version;
        CCConfiguration::setFactsForTesting(facts);
        return CCConfiguration::sharedConfiguration();
    }
};

TEST_F(ConfigurationTest, SystemVersionTakesOneBytePerComponent)
{
    struct Case {
        const char* text;
        uint32_t version;
    };
    const Case cases[] = {
        {"5.0", 5u << 24},
        {"4.3.1", (4u << 24) + (3u << 16) + (1u << 8)},
        {"4.3.3.1", (4u << 24) + (3u << 16) + (3u << 8) + 1},
        {"4.3.3.1.9", (4u << 24) + (3u << 16) + (3u << 8) + 1},
        {"3", 3u << 24},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCConfiguration::versionFromString(c.text), c.version) << c.text;
        // The same text also goes in as the system version, so the instance must report what the
        // parser returns.
        EXPECT_EQ(make("", c.text)->OSVersion(), c.version) << c.text;
    }
}

TEST_F(ConfigurationTest, ExtensionsMatchWholeWordsOnly)
{
    CCConfiguration* conf = make("GL_OES_framebuffer_object GL_EXT_discard_framebuffer GL_IMG_texture_format_BGRA8888 ", "4.3");
    EXPECT_TRUE(conf->checkForGLExtension("GL_EXT_discard_framebuffer"));
    EXPECT_TRUE(conf->checkForGLExtension("GL_OES_framebuffer_object"));
    // A prefix, an inner piece and a name with a trailing space all occur in the list as
    // substrings, so a plain substring search would accept them.
    EXPECT_FALSE(conf->checkForGLExtension("GL_EXT_discard"));
    EXPECT_FALSE(conf->checkForGLExtension("framebuffer"));
    EXPECT_FALSE(conf->checkForGLExtension("GL_EXT_discard_framebuffer "));
    EXPECT_EQ(CCConfiguration::glExtensions(),
              "GL_OES_framebuffer_object GL_EXT_discard_framebuffer GL_IMG_texture_format_BGRA8888 ");

    struct Case {
        const char* extensions;
        bool pvrtc, npot, bgra, discard;
    };
    // BGRA8888 is granted by either the APPLE or the IMG extension; the other flags are each tried
    // with one name.
    const Case cases[] = {
        {"", false, false, false, false},
        {"GL_IMG_texture_compression_pvrtc", true, false, false, false},
        {"GL_APPLE_texture_2D_limited_npot", false, true, false, false},
        {"GL_APPLE_texture_format_BGRA8888", false, false, true, false},
        {"GL_IMG_texture_format_BGRA8888 GL_EXT_discard_framebuffer", false, false, true, true},
    };
    for (const Case& c : cases) {
        CCConfiguration* conf2 = make(c.extensions, "4.3");
        EXPECT_EQ(conf2->supportsPVRTC(), c.pvrtc) << c.extensions;
        EXPECT_EQ(conf2->supportsNPOT(), c.npot) << c.extensions;
        EXPECT_EQ(conf2->supportsBGRA8888(), c.bgra) << c.extensions;
        EXPECT_EQ(conf2->supportsDiscardFramebuffer(), c.discard) << c.extensions;
        EXPECT_EQ(conf2->maxTextureSize(), 1024);
        EXPECT_EQ(conf2->maxModelviewStackDepth(), 16);
    }
}

TEST_F(ConfigurationTest, ASecondInstanceIsRefused)
{
    // The shared instance must exist first, since the constructor refuses only a second one.
    make("", "4.3");
    try {
        CCConfiguration second;
        FAIL() << "a second instance was made";
    } catch (const AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "Attempted to allocate a second instance of a singleton.");
    }
    EXPECT_NE(CCConfiguration::sharedConfiguration(), nullptr);
}

}  // namespace
