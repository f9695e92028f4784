/*
 * Declares a menu item that wraps a label, plus two kinds that make the label themselves from a
 * string, one from a character map and one from a font. The factories take the class to create as
 * a template argument and run the matching virtual init on the new object, so a subclass can
 * change the setup by overriding an init. An item gets either a target with a selector or a block
 * as its callback. The base class handles the label, zoom and colours for both text kinds.
 */
#pragma once

#include "CCMenuItem.h"
#include "CCProtocols.h"

#include <string>

// An item showing a label (any label kind: a node with a text and a colour);
// it grows while selected and greys out while disabled. The label is a child
// of the item.
class CCMenuItemLabel : public CCMenuItem, public CCRGBAProtocol {
public:
    // T has to be named by the caller, and the constraint admits only this class and those derived
    // from it.
    template <std::derived_from<CCMenuItemLabel> T>
    static T* itemWithLabel(CCNode* label, Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) { return i->initWithLabel(label, target, selector); });
    }
    template <std::derived_from<CCMenuItemLabel> T>
    static T* itemWithLabel(CCNode* label, Block block)
    {
        // The block is moved rather than copied, so the init can receive its captures only once.
        return made<T>([&](T* i) { return i->initWithLabel(label, std::move(block)); });
    }
    // Makes an item without a callback; the three arguments select the target form, not the block
    // form.
    template <std::derived_from<CCMenuItemLabel> T>
    static T* itemWithLabel(CCNode* label) { return itemWithLabel<T>(label, nullptr, CCMenuItemSelector()); }
    virtual bool initWithLabel(CCNode* label, Object* target, CCMenuItemSelector selector);
    virtual bool initWithLabel(CCNode* label, Block block);

    CCNode* label() const { return label_; }
    // Swaps the label and resizes the item to it; passing the current label does nothing, not even
    // a resize. The new label must not have a parent.
    virtual void setLabel(CCNode* label);
    // Has an effect on the text only if the label implements CCLabelProtocol; the item's size is
    // refreshed from the label either way.
    virtual void setString(const std::string& text);

    ccColor3B disabledColor() const { return disabledColor_; }
    // Only stored here: an item that is already disabled keeps its present colour, and the new one
    // shows the next time it is disabled.
    void setDisabledColor(ccColor3B color) { disabledColor_ = color; }

    // This is the label's colour at the moment, so a disabled item reports its disabled colour.
    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    GLubyte opacity() const override;
    void setOpacity(GLubyte opacity) override;

    // Stops every action on the item, not just the zoom, and restores the scale before the
    // callback runs, so a callback can start actions of its own.
    void activate() override;
    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

    // Tag of the zoom action run while selecting and deselecting.
    static constexpr int kZoomActionTag = static_cast<int>(0xC0C05002);

protected:
    // Not retained by this pointer: the list of children keeps the label alive. Replace it through
    // setLabel, as removing it with removeChild would leave the pointer behind.
    CCNode* label_ = nullptr;  // a child
    // The label's colour from just before it was disabled, put back on enabling.
    ccColor3B colorBackup_ = ccc3(255, 255, 255);
    ccColor3B disabledColor_ = ccc3(126, 126, 126);
    // The scale to return to after a zoom; 1 until selected() records another.
    float originalScale_ = 1.0f;
};

// A label item showing a character-map label.
class CCMenuItemAtlasFont : public CCMenuItemLabel {
public:
    template <std::derived_from<CCMenuItemAtlasFont> T>
    static T* itemFromString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                             char startCharMap)
    {
        return itemFromString<T>(value, charMapFile, itemWidth, itemHeight, startCharMap, nullptr, CCMenuItemSelector());
    }
    template <std::derived_from<CCMenuItemAtlasFont> T>
    static T* itemFromString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                             char startCharMap, Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) {
            return i->initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, target, selector);
        });
    }
    template <std::derived_from<CCMenuItemAtlasFont> T>
    static T* itemFromString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                             char startCharMap, Block block)
    {
        return made<T>([&](T* i) {
            return i->initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, std::move(block));
        });
    }
    // False when the character map gives no label; the value must not be empty. The block form
    // below relies on this one for the label.
    virtual bool initFromString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                int itemHeight, char startCharMap, Object* target, CCMenuItemSelector selector);
    virtual bool initFromString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                int itemHeight, char startCharMap, Block block);
};

// A label item showing a system-font label in the class-wide font and size.
class CCMenuItemFont : public CCMenuItemLabel {
public:
    // Size and name are shared by the whole class, so set them before making the items they are
    // meant for.
    static void setFontSize(int size);
    static int fontSize();
    static void setFontName(const std::string& name);
    // Refers to the shared setting itself, so a held reference sees later changes; copy it to keep
    // and restore a font.
    static const std::string& fontName();

    template <std::derived_from<CCMenuItemFont> T>
    static T* itemFromString(const std::string& value) { return itemFromString<T>(value, nullptr, CCMenuItemSelector()); }
    template <std::derived_from<CCMenuItemFont> T>
    static T* itemFromString(const std::string& value, Object* target, CCMenuItemSelector selector)
    {
        return made<T>([&](T* i) { return i->initFromString(value, target, selector); });
    }
    template <std::derived_from<CCMenuItemFont> T>
    static T* itemFromString(const std::string& value, Block block)
    {
        return made<T>([&](T* i) { return i->initFromString(value, std::move(block)); });
    }
    // Uses the shared font name and size in force at the call, and returns false when no label can
    // be made from them.
    virtual bool initFromString(const std::string& value, Object* target, CCMenuItemSelector selector);
    virtual bool initFromString(const std::string& value, Block block);
};

