/*
 * Gathers the system version, GL limits and extension support once and keeps them for later
 * callers. The first sharedConfiguration call creates the instance and runs init, which takes a
 * value from the test facts where one is set and otherwise asks the system or the GL. The
 * extension text is stored before the checks that search it. It lives beside the instance rather
 * than in it, so it outlasts a purge until the next init replaces it.
 */
#include "CCConfiguration.h"

#include "Assert.h"
#include "Log.h"

#include "HostDevice.h"

#include <GLES/glext.h>

#include <cstdlib>

namespace {

CCConfiguration* sharedInstance = nullptr;
std::string gExtensions;
std::optional<CCConfiguration::Facts> gTestFacts;

}  // namespace

CCConfiguration* CCConfiguration::sharedConfiguration()
{
    if (!sharedInstance) {
        auto* configuration = new CCConfiguration;
        // Stored only after construction, because the constructor asserts that no shared instance
        // exists yet.
        sharedInstance = configuration;
        configuration->init();
    }
    return sharedInstance;
}

void CCConfiguration::purgeSharedConfiguration()
{
    if (!sharedInstance) return;
    CCConfiguration* old = sharedInstance;
    // Cleared before the release, so the next call makes a new instance even if something still
    // holds the old one; the destructor clears the pointer only when it is its own.
    sharedInstance = nullptr;
    old->release();
}

void CCConfiguration::setFactsForTesting(const Facts& facts) { gTestFacts = facts; }

void CCConfiguration::clearFactsForTesting() { gTestFacts.reset(); }

CCConfiguration::CCConfiguration()
{
    CCAssert(sharedInstance == nullptr, "Attempted to allocate a second instance of a singleton.");
}

CCConfiguration::~CCConfiguration()
{
    if (sharedInstance == this) sharedInstance = nullptr;
}

uint32_t CCConfiguration::versionFromString(const std::string& text)
{
    static const uint32_t weights[4] = {1u << 24, 1u << 16, 1u << 8, 1u};
    uint32_t version = 0;
    std::size_t start = 0;
    for (int component = 0; component < 4; ++component) {
        const std::size_t dot = text.find('.', start);
        const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Each component is read as an integer from its leading digits.
        version += static_cast<uint32_t>(std::atoi(piece.c_str())) * weights[component];
        // A shorter text leaves the lower bytes 0: "4.3" gives 0x04030000. A piece without leading
        // digits counts as 0.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return version;
}

const std::string& CCConfiguration::glExtensions() { return gExtensions; }

bool CCConfiguration::init()
{
    const Facts facts = gTestFacts.value_or(Facts{});

    OSVersion_ = versionFromString(facts.systemVersion ? *facts.systemVersion : host::systemVersion());

    if (facts.extensions) {
        gExtensions = *facts.extensions;
    } else {
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        // glGetString returns null on failure, and a std::string cannot be assigned from a null
        // pointer.
        gExtensions = text ? reinterpret_cast<const char*>(text) : "";
    }

    if (facts.maxTextureSize) maxTextureSize_ = *facts.maxTextureSize;
    else glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    if (facts.maxModelviewStackDepth) maxModelviewStackDepth_ = *facts.maxModelviewStackDepth;
    else glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxModelviewStackDepth_);

    // This test comes first, so below major version 4 the sample count is 0 even when the facts
    // supply one: "3.2" gives 0x03020000, less than 0x04000000.
    if (OSVersion_ < (4u << 24)) {
        maxSamplesAllowed_ = 0;
    } else if (facts.maxSamples) {
        maxSamplesAllowed_ = *facts.maxSamples;
    } else if (checkForGLExtension("GL_APPLE_framebuffer_multisample") ||
               checkForGLExtension("GL_EXT_multisampled_render_to_texture")) {
        // The query is only defined with a multisample extension; asking
        // without one is a GL error on every start-up.
        glGetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamplesAllowed_);
    } else {
        maxSamplesAllowed_ = 0;
    }

    supportsPVRTC_ = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    supportsNPOT_ = checkForGLExtension("GL_APPLE_texture_2D_limited_npot");
    supportsBGRA8888_ = checkForGLExtension("GL_IMG_texture_format_BGRA8888") ||
                        checkForGLExtension("GL_APPLE_texture_format_BGRA8888");
    supportsDiscardFramebuffer_ = checkForGLExtension("GL_EXT_discard_framebuffer");

    // An error is only logged; init still returns true.
    const GLenum error = glGetError();
    if (error) CCLog("OpenGL error 0x%04X in %s\n", error, __PRETTY_FUNCTION__);
    return true;
}

bool CCConfiguration::checkForGLExtension(const std::string& name) const
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = gExtensions.find(' ', start);
        const std::size_t end = blank == std::string::npos ? gExtensions.size() : blank;
        // The whole word between blanks must match, so GL_EXT_discard is not found in
        // GL_EXT_discard_framebuffer.
        if (gExtensions.compare(start, end - start, name) == 0 && end - start == name.size()) return true;
        if (blank == std::string::npos) return false;
        start = blank + 1;
    }
}
