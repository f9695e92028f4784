/*
 * Looks up nodes of the running scene by the text they show, and works out where a touch on a menu
 * item has to land. Both lookups share one depth-first search that starts from the current scene
 * on each call. Nothing is kept between calls, and the returned item is a borrowed pointer.
 */
#include "SceneReader.h"

#include "CCDirector.h"
#include "CCLabelProtocol.h"
#include "CCMenuItem.h"
#include "CCScene.h"

#include <functional>

namespace {

// Depth first in drawing order over the visible nodes under `node`, until
// `visit` returns true; returns that node or nullptr.
CCNode* findVisible(CCNode* node, const std::function<bool(CCNode*)>& visit)
{
    // Covers three cases: no running scene, a child that is not a CCNode (the cast below gives
    // null), and a hidden node, which hides everything beneath it.
    if (!node || !node->visible()) return nullptr;
    if (visit(node)) return node;
    if (CCArray* children = node->children()) {
        for (const RefPtr<Object>& child : children->getNSArray()) {
            if (CCNode* found = findVisible(dynamic_cast<CCNode*>(child.get()), visit)) return found;
        }
    }
    return nullptr;
}

bool showsText(CCNode* node, const std::string& text)
{
    const auto* label = dynamic_cast<const CCLabelProtocol*>(node);
    return label && label->string() == text;
}

}  // namespace

bool SceneReader::hasVisibleLabel(const std::string& text)
{
    CCScene* scene = CCDirector::sharedDirector()->runningScene();
    return findVisible(scene, [&](CCNode* node) { return showsText(node, text); }) != nullptr;
}

CCMenuItem* SceneReader::visibleMenuItem(const std::string& title)
{
    CCScene* scene = CCDirector::sharedDirector()->runningScene();
    CCNode* found = findVisible(scene, [&](CCNode* node) {
        if (!dynamic_cast<CCMenuItem*>(node)) return false;
        // The label may sit at any depth below the item, but must itself be visible.
        return findVisible(node, [&](CCNode* inner) { return showsText(inner, title); }) != nullptr;
    });
    // Only nodes that passed the CCMenuItem cast are accepted, so the static cast holds; null
    // stays null.
    return static_cast<CCMenuItem*>(found);
}

CGPoint SceneReader::touchPointOfItem(CCMenuItem* item)
{
    // The menu tests touches against the item's rectangle in its parent.
    const CGRect r = item->rect();
    const CGPoint centre = CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
    const CGPoint world = item->parent() ? item->parent()->convertToWorldSpace(centre) : centre;
    return CCDirector::sharedDirector()->convertToUI(world);
}
