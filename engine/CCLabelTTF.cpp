#include "CCLabelTTF.h"

#include "Assert.h"
#include "CCTexture2D.h"
#include "ClassName.h"
#include "ContentScaleFactor.h"
#include "Log.h"
#include "RefPtr.h"

CCLabelTTF::~CCLabelTTF() = default;

bool CCLabelTTF::init()
{
    CCAssert(false, "CCLabelTTF: Init not supported. Use initWithString");
    return false;
}

bool CCLabelTTF::initWithString(const std::string& string, const CGSize& dimensions, int alignment,
                                const std::string& fontName, float fontSize)
{
    if (!CCSprite::init()) return false;
    const float scale = ccContentScaleFactor();
    dimensions_ = CGSizeMake(dimensions.width * scale, dimensions.height * scale);
    alignment_ = alignment;
    fontName_ = fontName;
    fontSize_ = fontSize * scale;
    setString(string);
    return true;
}

bool CCLabelTTF::initWithString(const std::string& string, const std::string& fontName, float fontSize)
{
    return initWithString(string, CGSizeZero, 0, fontName, fontSize);
}

void CCLabelTTF::setString(const std::string& string)
{
    // The text it shows already keeps its texture: a label set again and
    // again to what it says (a menu shown over and over, a screen redrawn
    // from its state) renders nothing.
    if (string == string_ && showsItsText()) return;
    string_ = string;
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    const bool made = dimensions_.width == 0 && dimensions_.height == 0
                          ? texture->initWithString(string_, fontName_, fontSize_)
                          : texture->initWithString(string_, dimensions_, alignment_, fontName_, fontSize_);
    // The whole picture, where a frame shown before may have moved it.
    unflippedOffsetPositionFromCenter_ = CGPointZero;
    if (!made) {
        // Unknown font or nothing to show: no texture, nothing drawn.
        textPicture_ = nullptr;
        setTexture(nullptr);
        setTextureRect(CGRectZero);
        return;
    }
    textPicture_ = texture;
    setTexture(texture.get());
    const CGSize size = texture->contentSize();
    setTextureRect(CGRectMake(0, 0, size.width, size.height));
}

// The texture its text was rendered into, whole, unturned and in place: not
// another texture, part of it or a frame given since (setTexture,
// setTextureRect, setDisplayFrame).
bool CCLabelTTF::showsItsText() const
{
    if (!textPicture_ || texture() != textPicture_) return false;
    const CGSize size = textPicture_->contentSize();
    return CGRectEqualToRect(textureRect(), CGRectMake(0, 0, size.width, size.height)) && !textureRectRotated() &&
           CGSizeEqualToSize(contentSize(), size) && CGPointEqualToPoint(unflippedOffsetPositionFromCenter_, CGPointZero);
}

std::string CCLabelTTF::description() const
{
    return stringWithFormat("<%s = %08lX | FontName = %s, FontSize = %.1f>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), fontName_.c_str(),
                            static_cast<double>(fontSize_));
}
