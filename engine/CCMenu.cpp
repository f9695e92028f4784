#include "CCMenu.h"

#include "Assert.h"
#include "CCTouchDispatcher.h"
#include "DirectorLink.h"
#include "HostDevice.h"

#include <cmath>

namespace {

// max(current, size) compared in float, kept as an unsigned integer.
unsigned int widerOf(unsigned int current, float size)
{
    return (current >= size || std::isnan(size)) ? current : static_cast<unsigned int>(size);
}

std::vector<CCMenuItem*> itemsOf(CCArray* children)
{
    std::vector<CCMenuItem*> items;
    if (!children) return items;
    for (Object* o : *children) items.push_back(static_cast<CCMenuItem*>(o));
    return items;
}

} // namespace

bool CCMenu::init()
{
    CCAssert(false, "CCMenu: Init not supported.");
    return false;
}

bool CCMenu::initWithItems(std::initializer_list<CCMenuItem*> items)
{
    return initWithItems(std::vector<CCMenuItem*>(items));
}

bool CCMenu::initWithItems(const std::vector<CCMenuItem*>& items)
{
    if (!CCLayer::init()) return false;
    setIsTouchEnabled(true);

    const CGSize s = director_link::winSize();
    setIsRelativeAnchorPoint(false);
    anchorPoint_ = CGPointMake(0.5f, 0.5f);
    setContentSize(s);

    // The director keeps the status bar turned with the device.
    const int orientation = host::statusBarOrientation();
    const CGRect bar = host::statusBarFrame();
    const float thickness = (orientation == 3 || orientation == 4) ? bar.size.width : bar.size.height;
    setPosition(CGPointMake(s.width / 2, (s.height - thickness) / 2));

    int z = 0;
    for (CCMenuItem* item : items) {
        if (!item) break;
        addChild(item, z++);
    }
    selectedItem_ = nullptr;
    state_ = kCCMenuStateWaiting;
    return true;
}

void CCMenu::addChild(CCNode* child, int z, int tag)
{
    CCAssert(dynamic_cast<CCMenuItem*>(child) != nullptr, "Menu only supports MenuItem objects as children");
    CCLayer::addChild(child, z, tag);
}

void CCMenu::forgetSelection(CCNode* leaving)
{
    if (!selectedItem_ || (leaving && leaving != selectedItem_)) return;
    CCMenuItem* item = selectedItem_;
    selectedItem_ = nullptr;
    // Only a finger still on it needs letting go; after a touch has ended the
    // last selected item is merely remembered.
    if (state_ == kCCMenuStateTrackingTouch) item->unselected();
}

void CCMenu::removeChild(CCNode* child, bool cleanup)
{
    if (child && child->parent() == this) forgetSelection(child);
    CCLayer::removeChild(child, cleanup);
}

void CCMenu::removeAllChildrenWithCleanup(bool cleanup)
{
    forgetSelection(nullptr);
    CCLayer::removeAllChildrenWithCleanup(cleanup);
}

// ---- touches ---------------------------------------------------------------

void CCMenu::registerWithTouchDispatcher()
{
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kCCMenuTouchPriority, true);
}

CCMenuItem* CCMenu::itemForTouch(host::Touch* touch)
{
    const CGPoint p = director_link::convertToGL(touch->locationInView(nullptr));
    if (!children_) return nullptr;
    for (Object* o : *children_) {
        auto* item = static_cast<CCMenuItem*>(o);
        if (!item->visible() || !item->isEnabled()) continue;
        const CGPoint local = item->convertToNodeSpace(p);
        CGRect r = item->rect();
        r.origin = CGPointZero;
        if (CGRectContainsPoint(r, local)) return item;
    }
    return nullptr;
}

bool CCMenu::ccTouchBegan(host::Touch* touch, host::TouchEvent*)
{
    // One finger at a time; the menu's own flag only, not its parents'. A
    // menu off the running tree, or with touches switched off, takes
    // nothing, whoever asks (its own override may have done either before
    // calling this).
    if (state_ != kCCMenuStateWaiting || !visible_ || !isRunning_ || !isTouchEnabled_) return false;
    selectedItem_ = itemForTouch(touch);
    if (selectedItem_) selectedItem_->selected();
    // selected() may have taken the item away.
    if (!selectedItem_) return false;
    state_ = kCCMenuStateTrackingTouch;
    return true;
}

void CCMenu::ccTouchMoved(host::Touch* touch, host::TouchEvent*)
{
    CCAssert(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchMoved] -- invalid state");
    CCMenuItem* current = itemForTouch(touch);
    if (current == selectedItem_) return;
    if (selectedItem_) selectedItem_->unselected();
    selectedItem_ = current;
    if (selectedItem_) selectedItem_->selected();
}

void CCMenu::ccTouchEnded(host::Touch*, host::TouchEvent*)
{
    CCAssert(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchEnded] -- invalid state");
    if (selectedItem_) {
        RefPtr<CCMenuItem> item(selectedItem_);
        item->unselected();
        // Not when unselected() took it out of the menu. One tap acts per
        // frame: more taps on the item that the same frame brings (queued
        // behind the first in a slow frame) would act again before the
        // first one's answer is on the screen (a page opened three times,
        // a track saved and then asked to overwrite itself).
        const uint64_t frame = director_link::frameCount();
        if (selectedItem_ == item && item->tappedInFrame() != frame) {
            item->setTappedInFrame(frame);
            item->activate();
        }
    }
    state_ = kCCMenuStateWaiting;
}

void CCMenu::ccTouchCancelled(host::Touch*, host::TouchEvent*)
{
    CCAssert(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchCancelled] -- invalid state");
    if (selectedItem_) selectedItem_->unselected();
    state_ = kCCMenuStateWaiting;
}

void CCMenu::letGoOfTouches()
{
    forgetSelection(nullptr);
    state_ = kCCMenuStateWaiting;
}

void CCMenu::setIsTouchEnabled(bool enabled)
{
    // Switched off, the menu loses its claim on the touch it tracks: it lets
    // go of it, or it would wait for that touch's end for good.
    if (!enabled) letGoOfTouches();
    CCLayer::setIsTouchEnabled(enabled);
}

void CCMenu::onExit()
{
    // Leaving, the menu lets go of the touch it tracks (the dispatcher drops
    // its claim with it) and forgets its last item: shown again, it answers
    // as a new menu would. An override that had it put back on a running
    // tree leaves it as it is.
    if (leavesNow()) letGoOfTouches();
    CCLayer::onExit();
}

// ---- layout ----------------------------------------------------------------

void CCMenu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(5);
}

void CCMenu::alignItemsVerticallyWithPadding(float padding)
{
    const std::vector<CCMenuItem*> items = itemsOf(children_);
    float height = -padding;
    for (CCMenuItem* item : items) height += item->contentSize().height * item->scaleY() + padding;

    float y = height / 2.0f;
    for (CCMenuItem* item : items) {
        const float h = item->contentSize().height * item->scaleY();
        item->setPosition(CGPointMake(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(5);
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding)
{
    const std::vector<CCMenuItem*> items = itemsOf(children_);
    float width = -padding;
    for (CCMenuItem* item : items) width += item->contentSize().width * item->scaleX() + padding;

    float x = -width / 2.0f;
    for (CCMenuItem* item : items) {
        const float w = item->contentSize().width * item->scaleX();
        item->setPosition(CGPointMake(x + w / 2.0f, 0));
        x += w + padding;
    }
}

void CCMenu::alignItemsInColumns(std::initializer_list<unsigned int> rows)
{
    alignItemsInColumns(std::vector<unsigned int>(rows));
}

void CCMenu::alignItemsInColumns(const std::vector<unsigned int>& rows)
{
    const std::vector<CCMenuItem*> items = itemsOf(children_);

    // First pass: the total height, checking the numbers against the items.
    int height = -5;
    unsigned int row = 0, rowHeight = 0, columnsOccupied = 0, rowColumns = 0;
    for (CCMenuItem* item : items) {
        CCAssert(row < rows.size(), "Too many menu items for the amount of rows/columns.");
        rowColumns = rows[row];
        CCAssert(rowColumns != 0, "Can't have zero columns on a row");
        rowHeight = widerOf(rowHeight, item->contentSize().height);
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            height += static_cast<int>(rowHeight) + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }
    CCAssert(columnsOccupied == 0, "Too many rows/columns for available menu items.");

    // Second pass: place them, each row spread across the window's width.
    const CGSize win = director_link::winSize();
    row = 0;
    rowHeight = 0;
    rowColumns = 0;
    float w = 0, x = 0, y = static_cast<float>(height / 2);
    for (CCMenuItem* item : items) {
        if (rowColumns == 0) {
            rowColumns = rows[row];
            w = win.width / static_cast<float>(rowColumns + 1);
            x = w;
        }
        rowHeight = widerOf(rowHeight, item->contentSize().height);
        item->setPosition(CGPointMake(x - win.width / 2, y - item->contentSize().height / 2));
        x += w + 10;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            y -= static_cast<float>(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void CCMenu::alignItemsInRows(std::initializer_list<unsigned int> columns)
{
    alignItemsInRows(std::vector<unsigned int>(columns));
}

void CCMenu::alignItemsInRows(const std::vector<unsigned int>& columns)
{
    const std::vector<CCMenuItem*> items = itemsOf(children_);
    std::vector<unsigned int> columnWidths;
    std::vector<int> columnHeights;

    // First pass: each column's width and height, and the total width.
    int width = -10, columnHeight = -5;
    unsigned int column = 0, columnWidth = 0, rowsOccupied = 0, columnRows = 0;
    for (CCMenuItem* item : items) {
        CCAssert(column < columns.size(), "Too many menu items for the amount of rows/columns.");
        columnRows = columns[column];
        CCAssert(columnRows != 0, "Can't have zero rows on a column");
        columnWidth = widerOf(columnWidth, item->contentSize().width);
        columnHeight = static_cast<int>(static_cast<float>(columnHeight) + (item->contentSize().height + 5));
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += static_cast<int>(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }
    CCAssert(rowsOccupied == 0, "Too many rows/columns for available menu items.");

    // Second pass: place them column by column.
    const CGSize win = director_link::winSize();
    column = 0;
    columnWidth = 0;
    columnRows = 0;
    float x = static_cast<float>(-(width / 2)), y = 0;
    for (CCMenuItem* item : items) {
        if (columnRows == 0) {
            columnRows = columns[column];
            y = (static_cast<float>(columnHeights[column]) + win.height) / 2;
        }
        columnWidth = widerOf(columnWidth, item->contentSize().width);
        item->setPosition(CGPointMake(x + static_cast<float>(columnWidths[column] / 2), y - win.height / 2));
        y -= item->contentSize().height + 10;
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            x += static_cast<float>(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

// ---- colour ----------------------------------------------------------------

void CCMenu::setOpacity(GLubyte opacity)
{
    opacity_ = opacity;
    for (CCMenuItem* item : itemsOf(children_))
        if (auto* p = dynamic_cast<CCRGBAProtocol*>(item)) p->setOpacity(opacity);
}

void CCMenu::setColor(ccColor3B color)
{
    color_ = color;
    for (CCMenuItem* item : itemsOf(children_))
        if (auto* p = dynamic_cast<CCRGBAProtocol*>(item)) p->setColor(color);
}
