#pragma once

#include "Object.h"

#include <GLES/gl.h>
#include <cstdint>
#include <optional>
#include <string>

// The GL's limits and extensions and the system version, asked once when the
// first caller needs them (after the GL view's context is current), and read
// by textures, the texture cache, PVR files, labels and the view.
class CCConfiguration : public Object {
public:
    static CCConfiguration* sharedConfiguration();
    // Destroys the shared instance; the next sharedConfiguration() asks again.
    static void purgeSharedConfiguration();

    // What the GL and the system report. Tests set any of these before the
    // shared instance is made to stand in for a different device; an unset
    // field is asked of the live GL (or the system).
    struct Facts {
        std::optional<std::string> extensions;
        std::optional<GLint> maxTextureSize;
        std::optional<GLint> maxModelviewStackDepth;
        std::optional<GLint> maxSamples;
        std::optional<std::string> systemVersion;
    };
    static void setFactsForTesting(const Facts& facts);
    static void clearFactsForTesting();

    CCConfiguration();
    ~CCConfiguration() override;

    bool init();

    bool checkForGLExtension(const std::string& name) const;

    GLint maxTextureSize() const { return maxTextureSize_; }
    GLint maxModelviewStackDepth() const { return maxModelviewStackDepth_; }
    bool supportsNPOT() const { return supportsNPOT_; }
    bool supportsPVRTC() const { return supportsPVRTC_; }
    bool supportsBGRA8888() const { return supportsBGRA8888_; }
    bool supportsDiscardFramebuffer() const { return supportsDiscardFramebuffer_; }
    uint32_t OSVersion() const { return OSVersion_; }

    // The system version text read as one byte per component ("4.3.1" gives
    // 0x04030100); components past the fourth add nothing.
    static uint32_t versionFromString(const std::string& text);
    // The extension string as the GL returned it when the instance was made.
    static const std::string& glExtensions();

private:
    GLint maxTextureSize_ = 0;
    GLint maxModelviewStackDepth_ = 0;
    bool supportsPVRTC_ = false;
    bool supportsNPOT_ = false;
    bool supportsBGRA8888_ = false;
    bool supportsDiscardFramebuffer_ = false;
    uint32_t OSVersion_ = 0;
    GLint maxSamplesAllowed_ = 0;
};
