#include "CCLabelBMFont.h"

#include "CCSprite.h"
#include "CCTexture2D.h"
#include "HostText.h"
#include "Log.h"

#include <algorithm>
#include <unordered_map>

CCBMFontConfiguration* fntConfigurationForFile(const std::string& fntFile) { return FNTConfigLoadFile(fntFile); }

namespace {

// The string in 16-bit code units, the units the layout counts and indexes
// (a character beyond U+FFFF is two units, neither of which the table holds).
std::u16string codeUnits(const std::string& utf8)
{
    std::u16string out;
    for (char32_t c : host::decodeUTF8(utf8)) {
        if (c > 0xFFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

}  // namespace

CCLabelBMFont::~CCLabelBMFont() = default;

bool CCLabelBMFont::initWithString(const std::string& string, const std::string& fntFile)
{
    configuration_ = nullptr;
    CCBMFontConfiguration* configuration = fntConfigurationForFile(fntFile);
    if (!configuration) {
        // A missing or damaged font file: the label is refused, not the game.
        CCLog("Error creating config for BitmapFontAtlas: %s", fntFile.c_str());
        return false;
    }
    if (configuration->atlasName().empty()) {
        CCLog("Error creating config for BitmapFontAtlas: %s names no page image", fntFile.c_str());
        return false;
    }
    configuration_ = configuration;

    if (!CCSpriteBatchNode::initWithFile(configuration_->atlasName(),
                                         static_cast<unsigned>(codeUnits(string).size())) ||
        !texture())
        return false;

    opacity_ = 255;
    color_ = ccWHITE;
    setContentSizeInPixels(CGSizeZero);
    opacityModifyRGB_ = texture()->hasPremultipliedAlpha();
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    setString(string);
    return true;
}

void CCLabelBMFont::purgeCachedData() { FNTConfigRemoveCache(); }

void CCLabelBMFont::setString(const std::string& string)
{
    string_ = string;
    if (children_)
        for (unsigned i = 0; i < children_->count(); ++i)
            if (auto* child = dynamic_cast<CCNode*>(children_->objectAtIndex(i))) child->setVisible(false);
    createFontChars();
}

int CCLabelBMFont::kerningAmountForFirst(uint16_t first, uint16_t second) const
{
    return configuration_ ? configuration_->kerningAmount(first, second) : 0;
}

void CCLabelBMFont::createFontChars()
{
    if (!configuration_) return;
    const std::u16string text = codeUnits(string_);
    const std::size_t n = text.size();
    if (n == 0) return;
    const int H = static_cast<int>(configuration_->commonHeight());

    // A line feed at the very end opens no line.
    int lines = 1;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (text[i] == u'\n') ++lines;

    const int totalHeight = H * lines;
    int penX = 0;
    int penY = H * lines - H;
    int longest = 0;
    uint16_t previous = 0xFFFF;
    // The sprites of an earlier string, by tag (the first child of each tag,
    // as getChildByTag finds it): looked up once each instead of a walk over
    // the children per character. Sprites made in this pass have tags below
    // the current one and are never looked up again.
    std::unordered_map<int, CCNode*> earlier;
    if (children_)
        for (Object* object : *children_) {
            auto* node = static_cast<CCNode*>(object);
            earlier.emplace(node->tag(), node);
        }

    for (std::size_t i = 0; i < n; ++i) {
        const uint16_t c = text[i];
        // Codes the table cannot hold (sign texts may come from a peer) are
        // skipped: no sprite shown, no advance.
        const _BMFontDef* d = configuration_->fontDef(c);
        if (!d) continue;
        if (c == u'\n') {
            penX = 0;
            penY -= H;
            continue;
        }
        const int k = kerningAmountForFirst(previous, c);
        const int tag = static_cast<int>(i);

        const auto found = earlier.find(tag);
        auto* sprite = found != earlier.end() ? dynamic_cast<CCSprite*>(found->second) : nullptr;
        if (!sprite) {
            RefPtr<CCSprite> made = autoreleased(new CCSprite);
            if (!made->initWithBatchNodeRectInPixels(this, d->rect)) continue;
            addChild(made.get(), 0, tag);
            sprite = made.get();
        } else {
            sprite->setTextureRectInPixels(d->rect, false, d->rect.size);
            sprite->setVisible(true);
            sprite->setOpacity(255);
        }

        const float x = static_cast<float>(penX + d->xOffset) + d->rect.size.width * 0.5f + static_cast<float>(k);
        const float y = static_cast<float>(penY + (H - d->yOffset)) - d->rect.size.height * 0.5f;
        sprite->setPositionInPixels(CGPointMake(x, y));

        penX += d->xAdvance + k;
        previous = c;

        // Colour before opacity: a partial opacity may change the colour.
        sprite->setOpacityModifyRGB(opacityModifyRGB_);
        sprite->setColor(color_);
        if (opacity_ != 255) sprite->setOpacity(opacity_);

        longest = std::max(longest, penX);
    }
    setContentSizeInPixels(CGSizeMake(static_cast<float>(longest), static_cast<float>(totalHeight)));
}

void CCLabelBMFont::setColor(ccColor3B color)
{
    color_ = color;
    if (!children_) return;
    for (unsigned i = 0; i < children_->count(); ++i)
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(children_->objectAtIndex(i))) rgba->setColor(color_);
}

void CCLabelBMFont::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    if (!children_) return;
    for (unsigned i = 0; i < children_->count(); ++i)
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(children_->objectAtIndex(i))) rgba->setOpacity(opacity_);
}

void CCLabelBMFont::setOpacityModifyRGB(bool modify)
{
    opacityModifyRGB_ = modify;
    if (!children_) return;
    for (unsigned i = 0; i < children_->count(); ++i)
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(children_->objectAtIndex(i)))
            rgba->setOpacityModifyRGB(opacityModifyRGB_);
}

void CCLabelBMFont::setAnchorPoint(CGPoint anchorPoint)
{
    if (anchorPoint == anchorPoint_) return;
    CCNode::setAnchorPoint(anchorPoint);
    createFontChars();
}
