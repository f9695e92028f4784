/*
 * Checks the actions that have no duration: visibility, flipping, placing and the callback
 * actions. They do their work inside runAction, before any tick, and stay registered until the
 * next tick finds them done. Listener and the block callbacks write what they received to the
 * fixture's journal, which the tests compare with the expected calls. The last two tests cover
 * ownership of a callback's target and the timing of a callback that follows a move in a sequence.
 */
#include "ActionTestSupport.h"

#include "CCActionInstant.h"

#include <functional>
#include <typeinfo>

using namespace action_test;

namespace {

// A callback target that writes each call to a journal.
struct Listener : Object {
    // The journal is borrowed, not owned, so it has to outlive the listener.
    explicit Listener(Journal* j) : journal(j) {}
    void done() { journal->push_back("done"); }
    // The argument is compared by address with the expected node, which the test has to set first;
    // otherwise a correct call is logged as "doneN other".
    void doneN(CCNode* node) { journal->push_back(node == expectedNode ? "doneN node" : "doneN other"); }
    void doneND(CCNode* node, void* data)
    {
        // data is read as a zero-terminated string, so callers have to pass one.
        journal->push_back(std::string(node == expectedNode ? "doneND node " : "doneND other ") +
                           static_cast<const char*>(data));
    }
    void doneO(Object* object) { journal->push_back(object == expectedObject ? "doneO object" : "doneO other"); }

    Journal* journal;
    CCNode* expectedNode = nullptr;
    Object* expectedObject = nullptr;
};

class ActionInstant : public ActionFixture {};

} // namespace

TEST_F(ActionInstant, WorkHappensAtStartAndTheActionGoesNextFrame)
{
    struct Row {
        const char* name;
        // May be empty; the loop tests it before calling. Show needs it because a new node is
        // already visible and the action would have no effect to observe.
        std::function<void(TestNode*)> setup;
        std::function<CCFiniteTimeAction*()> make;
        std::function<bool(TestNode*)> effect;
    };
    const Row rows[] = {
        {"show a hidden node", [](TestNode* n) { n->setVisible(false); }, [] { return CCShow::action<CCShow>(); },
         [](TestNode* n) { return n->visible(); }},
        {"hide", nullptr, [] { return CCHide::action<CCHide>(); }, [](TestNode* n) { return !n->visible(); }},
        {"toggle a visible node", nullptr, [] { return CCToggleVisibility::action<CCToggleVisibility>(); },
         [](TestNode* n) { return !n->visible(); }},
        {"flip x", nullptr, [] { return CCFlipX::actionWithFlipX<CCFlipX>(true); }, [](TestNode* n) { return n->flipX; }},
        {"flip y", nullptr, [] { return CCFlipY::actionWithFlipY<CCFlipY>(true); }, [](TestNode* n) { return n->flipY; }},
        {"place", nullptr, [] { return CCPlace::actionWithPosition<CCPlace>(CGPointMake(3, 4)); },
         [](TestNode* n) { return n->position() == CGPointMake(3, 4); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestNode* n = node();
        if (row.setup) row.setup(n);
        CCFiniteTimeAction* action = row.make();
        EXPECT_FLOAT_EQ(action->duration(), 0);
        n->runAction(action);
        // Checked before any tick, which proves that the work happens in runAction. The action
        // still counts as running until the tick below removes it.
        EXPECT_TRUE(row.effect(n));
        EXPECT_EQ(running(n), 1u);
        tick(0.016f);
        EXPECT_EQ(running(n), 0u);
        n->removeFromParentAndCleanup(true);
    }

    // Toggled twice, a visible node is visible again.
    TestNode* n = node();
    // One tick of zero length has to run both toggles; if only one ran, the node would end up
    // hidden.
    n->runAction(CCSequence::actionOne<CCSequence>(CCToggleVisibility::action<CCToggleVisibility>(), CCToggleVisibility::action<CCToggleVisibility>()));
    tick(0);
    EXPECT_TRUE(n->visible());
}

// Show and hide reverse into each other and the flips negate their flag. Toggle and place have no
// opposite and reverse into a new action of the same class, so a reversed place still goes to (7,
// 8).
TEST_F(ActionInstant, ReversesAndCopies)
{
    EXPECT_EQ(typeid(*CCShow::action<CCShow>()->reverse()), typeid(CCHide));
    EXPECT_EQ(typeid(*CCHide::action<CCHide>()->reverse()), typeid(CCShow));
    EXPECT_EQ(typeid(*CCShow::action<CCShow>()->copy()), typeid(CCShow));

    auto* toggle = CCToggleVisibility::action<CCToggleVisibility>();
    CCFiniteTimeAction* toggleBack = toggle->reverse();
    EXPECT_NE(toggleBack, toggle);
    EXPECT_EQ(typeid(*toggleBack), typeid(CCToggleVisibility));

    auto* flipX = static_cast<CCFlipX*>(CCFlipX::actionWithFlipX<CCFlipX>(true)->reverse());
    EXPECT_FALSE(flipX->isFlipX());
    EXPECT_TRUE(static_cast<CCFlipX*>(flipX->reverse())->isFlipX());
    EXPECT_TRUE(static_cast<CCFlipY*>(CCFlipY::actionWithFlipY<CCFlipY>(false)->reverse())->isFlipY());
    EXPECT_TRUE(static_cast<CCFlipX*>(CCFlipX::actionWithFlipX<CCFlipX>(true)->copy())->isFlipX());

    auto* place = CCPlace::actionWithPosition<CCPlace>(CGPointMake(7, 8));
    auto* placeBack = static_cast<CCPlace*>(place->reverse());
    EXPECT_NE(placeBack, place);
    EXPECT_EQ(typeid(*placeBack), typeid(CCPlace));
    EXPECT_EQ(placeBack->placePosition(), CGPointMake(7, 8));

    // A call-function copy shares the callback target and drops the tag.
    RefPtr<Listener> listener = autoreleased(new Listener(&journal));
    auto* call = CCCallFunc::actionWithTarget<CCCallFunc>(listener, CC_SELECTOR(&Listener::done));
    call->setTag(5);
    auto* copy = static_cast<CCCallFunc*>(call->copy());
    EXPECT_EQ(copy->tag(), kCCActionTagInvalid);
    EXPECT_EQ(copy->targetCallback(), listener.get());
    EXPECT_STREQ(copy->selectorName(), "done");
    EXPECT_EQ(typeid(*call->reverse()), typeid(CCCallFunc));
    // Only the class name and the method name are looked for, which leaves the rest of the text
    // free to change.
    EXPECT_NE(call->description().find("Listener"), std::string::npos) << call->description();
    EXPECT_NE(call->description().find("done"), std::string::npos) << call->description();

    TestNode* n = node();
    // Only the copy is run, so the single entry shows that it kept both the target and the
    // selector.
    n->runAction(copy);
    EXPECT_EQ(journal, Journal{"done"});
}

TEST_F(ActionInstant, CallbacksGetTheirArguments)
{
    TestNode* n = node();
    RefPtr<Listener> listener = autoreleased(new Listener(&journal));
    listener->expectedNode = n;
    RefPtr<Object> object = autoreleased(new Object);
    listener->expectedObject = object;
    // A char array, because a string literal is const and does not convert to the void* that the
    // callback takes.
    static char data[] = "payload";

    // The listener takes four of the calls; the two block actions write to the journal themselves
    // and so need no target object.
    const std::vector<std::pair<CCFiniteTimeAction*, const char*>> rows = {
        {CCCallFunc::actionWithTarget<CCCallFunc>(listener, CC_SELECTOR(&Listener::done)), "done"},
        {CCCallFuncN::actionWithTarget<CCCallFuncN>(listener, CC_SELECTOR(&Listener::doneN)), "doneN node"},
        {CCCallFuncND::actionWithTarget<CCCallFuncND>(listener, CC_SELECTOR(&Listener::doneND), data), "doneND node payload"},
        {CCCallFuncO::actionWithTarget<CCCallFuncO>(listener, CC_SELECTOR(&Listener::doneO), object), "doneO object"},
        {CCCallBlock::actionWithBlock<CCCallBlock>([this] { journal.push_back("block"); }), "block"},
        {CCCallBlockN::actionWithBlock<CCCallBlockN>([this, n](CCNode* got) { journal.push_back(got == n ? "blockN node" : "blockN other"); }),
         "blockN node"},
    };
    for (const auto& [action, expected] : rows) {
        SCOPED_TRACE(expected);
        // The original and its copy both make the call.
        journal.clear();
        n->runAction(action);
        n->runAction(action->copy());
        EXPECT_EQ(journal, (Journal{expected, expected}));
        // Lets the two finished actions be removed before the next row runs on the same node.
        tick(0);
    }
}

TEST_F(ActionInstant, CallFuncHoldsItsTargetAndObject)
{
    auto* listener = new Listener(&journal);
    auto* object = new Object;
    // call is held by a RefPtr so that draining the pool below can't free the action along with
    // its temporary references.
    RefPtr<CCCallFuncO> call = CCCallFuncO::actionWithTarget<CCCallFuncO>(listener, CC_SELECTOR(&Listener::doneO), object);
    listener->expectedObject = object;
    // The action's references are now the only ones.
    listener->release();
    object->release();
    // The pool may still hold references to the listener and the object. Without the drain, the
    // call would succeed even if the action retained neither.
    ReleasePool::drain();

    TestNode* n = node();
    n->runAction(call);
    EXPECT_EQ(journal, Journal{"doneO object"});
    EXPECT_EQ(call->object(), object);
}

// The first tick only starts the clock, so ticks 2 to 5 add up to 4 * 0.25 = 1 s. The move reaches
// x = 100 in frame 5, and the callback has to run in that same step, not one frame later.
TEST_F(ActionInstant, CallFuncInASequenceCallsInTheFrameTheMoveFinishes)
{
    TestNode* n = node();
    RefPtr<Listener> listener = autoreleased(new Listener(&journal));
    int frame = 0;
    n->runAction(CCSequence::actionOne<CCSequence>(
        CCMoveBy::actionWithDuration<CCMoveBy>(1, CGPointMake(100, 0)),
        CCCallBlockN::actionWithBlock<CCCallBlockN>([&](CCNode* got) {
            journal.push_back("called in frame " + std::to_string(frame) + " at x " + fmt(got->position().x));
        })));
    // frame is the variable the block captured by reference, so it names the tick in progress. The
    // sixth tick would reveal a second call.
    for (frame = 1; frame <= 6; ++frame) tick(0.25f);
    EXPECT_EQ(journal, Journal{"called in frame 5 at x 100"});
    EXPECT_EQ(running(n), 0u);
}
