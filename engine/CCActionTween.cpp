/*
 * Moves one float property, chosen by name, between two values as the action runs. Starting works
 * out the span, and update turns the progress t into a value for setFloatProperty, which tries the
 * target's own protocol before a shared node table. A first start must come before update, because
 * the span is zero until then.
 */
#include "CCActionTween.h"

#include "CCNode.h"
#include "ClassName.h"
#include "Log.h"

namespace {

const CCFloatPropertyTable<CCNode>& nodeProperties()
{
    static const CCFloatPropertyTable<CCNode> table{
        {"rotation", [](CCNode& n, float v) { n.setRotation(v); }},
        {"scale", [](CCNode& n, float v) { n.setScale(v); }},
        {"scaleX", [](CCNode& n, float v) { n.setScaleX(v); }},
        {"scaleY", [](CCNode& n, float v) { n.setScaleY(v); }},
        {"vertexZ", [](CCNode& n, float v) { n.setVertexZ(v); }},
    };
    return table;
}

} // namespace

bool CCActionTween::setFloatProperty(Object* object, const std::string& key, float value)
{
    // A false result here is not final: a node whose own protocol rejects the key still gets the
    // table lookup below.
    if (auto* own = dynamic_cast<CCFloatPropertyProtocol*>(object))
        if (own->setFloatProperty(key, value)) return true;
    if (auto* node = dynamic_cast<CCNode*>(object)) return nodeProperties().set(*node, key, value);
    return false;
}

bool CCActionTween::initWithDuration(float duration, const std::string& key, float from, float to)
{
    CCActionInterval::initWithDuration(duration);
    key_ = key;
    from_ = from;
    to_ = to;
    return true;
}

void CCActionTween::startWithTarget(Object* target)
{
    CCActionInterval::startWithTarget(target);
    delta_ = to_ - from_;
    // Lets a restarted action report a missing property again.
    missingReported_ = false;
}

void CCActionTween::update(float t)
{
    if (!target_) return;
    // Counting back from to_ makes t = 1 give exactly to_. From 10 to 30 at t = 0.25, this is 30 -
    // 20 * 0.75 = 15.
    const float value = to_ - delta_ * (1 - t);
    // Reported once per run, not every frame.
    if (!setFloatProperty(target_, key_, value) && !missingReported_) {
        missingReported_ = true;
        CCLog("CCActionTween: %s has no float property \"%s\"", classNameOf(target_).c_str(), key_.c_str());
    }
}

CCFiniteTimeAction* CCActionTween::reverse() const
{
    return actionWithDuration<CCActionTween>(duration_, key_, to_, from_);
}

CCActionTween* CCActionTween::copyWithZone() const
{
    auto* copy = new CCActionTween;
    copy->initWithDuration(duration_, key_, from_, to_);
    return copy;
}
