/*
 * Checks that a batch node keeps its descendants and atlas quads in the drawing order of its
 * sprite tree while sprites are added, removed, reordered or refused, and that it draws the same
 * picture as the sprites do alone. Sprites carry a name in their user data, so a slot order reads
 * as a string such as DAEB. A second check works the order out from the tree itself and compares
 * it with slots, indices and quads. The later tests turn to blending, grids, misuse and lifetime,
 * mostly on trees of their own, and some read pixels back from the frame buffer.
 */
#include "SpriteGLSupport.h"

#include "CCGridBase.h"
#include "CCSprite.h"
#include "CCSpriteBatchNode.h"
#include "Log.h"
#include "RefPtr.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace sprite_gl_test;

namespace {

// Each test starts with an empty batch on a texture without premultiplied alpha, which the blend
// tests count on. Sprites from sprite() share that texture, as the batch demands of its children.
class SpriteBatchNodeTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the texture would be made on a fixture that failed to start.
        if (HasFatalFailure()) return;
        texture_ = blankTexture(64, 64);
        batch_ = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture_);
    }
    void TearDown() override
    {
        // The fixture's references go before the base class tears down, so that the leak check
        // ending each test doesn't find the batch and its texture still held.
        batch_ = nullptr;
        texture_ = nullptr;
        SpriteGLTest::TearDown();
    }

    CCSprite* sprite(const std::string& name)
    {
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(texture_, CGRectMake(0, 0, 4, 4));
        // The sprite keeps a bare pointer to the characters. Appending to a deque leaves the
        // earlier strings where they are, while a growing vector would move them, and short
        // strings may hold their characters inside the object.
        s->setUserData(const_cast<char*>(names_.emplace_back(name).c_str()));
        return s;
    }
    // A sprite without user data reads as a question mark, since a std::string must not be built
    // from a null pointer.
    static std::string nameOf(CCSprite* s) { return s->userData() ? static_cast<const char*>(s->userData()) : "?"; }

    // The sprites of the atlas in slot order, by name.
    std::string slots()
    {
        std::string out;
        for (Object* o : *batch_->descendants()) out += nameOf(static_cast<CCSprite*>(o));
        return out;
    }

    // The order the slots must have: depth first, a sprite after its
    // children of negative z and before the others.
    static void expectedOrder(CCNode* node, bool isBatch, std::vector<CCSprite*>& out)
    {
        // Both passes keep the order of the children array, so the result relies on that array
        // being sorted by z, with equal z in order of addition. For A with D at -1 and E at 1 the
        // first pass gives D, then comes A, then the second pass gives E.
        CCArray* children = node->children();
        if (children)
            for (Object* o : *children)
                if (static_cast<CCNode*>(o)->zOrder() < 0) expectedOrder(static_cast<CCNode*>(o), false, out);
        // The batch is the root of the walk but takes no slot itself; the recursive calls pass
        // false, so each sprite below it is listed.
        if (!isBatch) out.push_back(static_cast<CCSprite*>(node));
        if (children)
            for (Object* o : *children)
                if (static_cast<CCNode*>(o)->zOrder() >= 0) expectedOrder(static_cast<CCNode*>(o), false, out);
    }

    // Descendant i is the i-th sprite of the tree's order, has atlas index
    // i and, after a draw, quad i is its quad.
    void expectInvariant(bool afterDraw)
    {
        std::vector<CCSprite*> want;
        expectedOrder(batch_, true, want);
        CCArray* d = batch_->descendants();
        // The sizes are asserted before the loop, which indexes the wanted list and the quads by
        // the count of descendants and would run past their ends on a mismatch.
        ASSERT_EQ(d->count(), want.size());
        ASSERT_EQ(batch_->textureAtlas()->totalQuads(), want.size());
        for (unsigned i = 0; i < d->count(); ++i) {
            auto* s = static_cast<CCSprite*>(d->objectAtIndex(i));
            ASSERT_EQ(s, want[i]) << "slot " << i;
            // The index is the sprite's own record of its slot. It must follow when an insertion
            // or removal elsewhere shifts the slots, or the sprite would write into another one's
            // quad.
            ASSERT_EQ(s->atlasIndex(), i);
            ASSERT_TRUE(s->usesBatchNode());
            ASSERT_EQ(s->batchNode(), batch_.get());
            // Quads are compared only after a draw, because changes to a sprite needn't have
            // reached the atlas before then. The comparison is byte for byte.
            if (afterDraw) {
                ASSERT_TRUE(sameQuad(batch_->textureAtlas()->quads()[i], s->quad())) << "quad " << i;
            }
        }
    }

    RefPtr<CCTexture2D> texture_;
    RefPtr<CCSpriteBatchNode> batch_;
    std::deque<std::string> names_;  // stable storage for the names the sprites point at
};

TEST_F(SpriteBatchNodeTest, SlotsFollowTheDepthFirstZOrder)
{
    CCSprite* a = sprite("A");
    CCSprite* b = sprite("B");
    batch_->addChild(a, 0);
    batch_->addChild(b, 0);
    EXPECT_EQ(slots(), "AB");
    // D lies below its parent, so it takes slot 0 from A and pushes A and B up by one.
    a->addChild(sprite("D"), -1);
    EXPECT_EQ(slots(), "DAB");
    // E belongs behind A but ahead of A's next sibling: D 0, A 1, E 2, B 3.
    a->addChild(sprite("E"), 1);
    EXPECT_EQ(slots(), "DAEB");
    expectInvariant(false);

    // A sprite after one whose children all lie below it goes after that sprite.
    CCSprite* c = sprite("C");
    CCSprite* f = sprite("F");
    // F is attached while C is still outside the batch, so both take their slots when C is added.
    // The subtree then ends with C itself and not with its child, which is where G must follow.
    c->addChild(f, -3);
    batch_->addChild(c, 2);
    EXPECT_EQ(slots(), "DAEBFC");
    batch_->addChild(sprite("G"), 3);
    EXPECT_EQ(slots(), "DAEBFCG");
    expectInvariant(false);

    // Removing A frees A, D and E, which draw themselves again.
    RefPtr<CCSprite> held = a;
    // The extra reference in held keeps A alive through its removal, so that it can be looked at
    // and added again below.
    batch_->removeChild(a, true);
    EXPECT_EQ(slots(), "BFCG");
    expectInvariant(false);
    EXPECT_FALSE(a->usesBatchNode());
    // The children stay attached to A; only their tie to the batch is cut, at every depth.
    for (Object* o : *a->children()) {
        auto* child = static_cast<CCSprite*>(o);
        EXPECT_FALSE(child->usesBatchNode());
        EXPECT_EQ(child->atlasIndex(), CCSpriteIndexNotInitialized);
    }

    // Added again with its children, the subtree takes slots in order.
    batch_->addChild(a, 1);
    // A's z of 1 puts its whole subtree between B at 0 and C at 2, with D still ahead of A and E
    // behind it.
    EXPECT_EQ(slots(), "BDAEFCG");
    expectInvariant(false);

    // Reordering to the same z changes nothing; to another z moves the subtree.
    batch_->reorderChild(a, 1);
    EXPECT_EQ(slots(), "BDAEFCG");
    batch_->reorderChild(a, 5);
    // At z 5 the subtree passes G at 3 and goes last, its inner order D, A, E unchanged.
    EXPECT_EQ(slots(), "BFCGDAE");
    // Child 0 is D, the lowest at z -1. Raised to 2 it moves past both its parent and E at 1, so
    // DAE becomes AED.
    a->reorderChild(static_cast<CCNode*>(a->children()->objectAtIndex(0)), 2);
    EXPECT_EQ(slots(), "BFCGAED");
    expectInvariant(false);
}

TEST_F(SpriteBatchNodeTest, EqualZKeepsTheOrderOfAddition)
{
    for (const char* n : {"p", "q", "r"}) batch_->addChild(sprite(n), 1);
    // Added last but with a lower z, s goes ahead of the three, which keep their order among
    // themselves.
    batch_->addChild(sprite("s"), 0);
    EXPECT_EQ(slots(), "spqr");
}

TEST_F(SpriteBatchNodeTest, TheAtlasGrowsByAThird)
{
    std::vector<unsigned> capacities;
    for (int i = 0; i < 41; ++i) {
        batch_->addChild(sprite("x"));
        capacities.push_back(batch_->textureAtlas()->capacity());
    }
    // Entry i is the capacity after i + 1 sprites. The values fit (capacity + 1) * 4 / 3 rounded
    // down: the 30th sprite finds 29 slots full and gets 30 * 4 / 3 = 40, and the 41st gets 41 * 4
    // / 3 = 54.
    EXPECT_EQ(capacities[28], 29u);
    EXPECT_EQ(capacities[29], 40u);
    EXPECT_EQ(capacities[39], 40u);
    EXPECT_EQ(capacities[40], 54u);

    // Starting from 0 the same formula still makes progress thanks to the added one: 1 * 4 / 3 =
    // 1, then 2, then 3 * 4 / 3 = 4, which also holds the fourth sprite, then 5 * 4 / 3 = 6.
    RefPtr<CCSpriteBatchNode> small = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture_, 0);
    std::vector<unsigned> growth;
    for (int i = 0; i < 5; ++i) {
        small->addChild(sprite("y"));
        growth.push_back(small->textureAtlas()->capacity());
    }
    EXPECT_EQ(growth, (std::vector<unsigned>{1, 2, 4, 4, 6}));
}

// A batch fills the whole range its 16-bit indices address; a sprite (or a
// sprite's subtree, or a child of one of its sprites) that would pass it is
// refused with a log line and left out, and the game goes on.
TEST_F(SpriteBatchNodeTest, ASpritePastTheIndexRangeIsRefusedWithALine)
{
    // The bound of i + 1 stops one sprite short of the limit, so exactly one slot is left for the
    // cases below.
    for (unsigned i = 0; i + 1 < kCCTextureAtlasMaxQuads; ++i) batch_->addChild(sprite("x"));
    LogCapture log;
    struct Case {
        const char* what;
        std::function<CCSprite*()> add;  // the sprite that must be refused
    };
    // With its child the sprite needs two slots, so it must be refused as a whole although one
    // slot is free.
    CCSprite* pair = sprite("p");
    pair->addChild(sprite("q"));
    // The cases share the batch and depend on their order. The first leaves the last slot free,
    // the second fills it with y before trying z, and the third then meets a full batch through a
    // sprite already inside it.
    const Case cases[] = {
        {"a sprite with a child, one slot left", [&] { batch_->addChild(pair); return pair; }},
        {"the last slot taken, then a sprite",
         [&] {
             batch_->addChild(sprite("y"));
             CCSprite* extra = sprite("z");
             batch_->addChild(extra);
             return extra;
         }},
        {"a child of a batched sprite",
         [&] {
             CCSprite* child = sprite("c");
             static_cast<CCSprite*>(batch_->children()->objectAtIndex(0))->addChild(child);
             return child;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        CCSprite* refused = c.add();
        // A refused sprite must not stay half attached: a parent without a slot in the atlas would
        // break the match between tree and slots.
        EXPECT_EQ(refused->parent(), nullptr);
        EXPECT_FALSE(refused->usesBatchNode());
        EXPECT_TRUE(log.contains("sprite not added"));
        EXPECT_LE(batch_->textureAtlas()->totalQuads(), kCCTextureAtlasMaxQuads);
    }
    // The batch ends exactly full, which shows that y was accepted and that none of the refused
    // sprites took a slot.
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), kCCTextureAtlasMaxQuads);
    EXPECT_EQ(batch_->descendants()->count(), kCCTextureAtlasMaxQuads);
}

// Adds, removes and reorders at random (seeded) anywhere in a tree of
// sprites; after every step the slots must be the tree's order.
TEST_F(SpriteBatchNodeTest, SlotOrderHoldsThroughARandomRun)
{
    // The fixed seed makes a failing step come back on the next run. Another standard library may
    // map the same numbers to other choices, as the distribution's algorithm isn't fixed by the
    // language.
    std::mt19937 rng(20240611);
    // Gives 0 to n - 1, so n must be at least 1; callers must not pass the size of an empty list.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Five values, -2 to 2, make equal z common and put children on both sides of their parents.
    auto z = [&] { return pick(5) - 2; };
    // Holds the sprites removed directly by a step, so that the end of the run can check that
    // later changes to the batch left them alone.
    std::vector<RefPtr<CCSprite>> everyone;

    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // The list is built anew at each step, as a removal can take a whole subtree with it and
        // leave old pointers dangling.
        std::vector<CCSprite*> inTree;
        expectedOrder(batch_, true, inTree);
        // An empty tree allows only an addition. Otherwise 0 to 4 adds, 5 and 6 remove, and 7 to 9
        // reorder.
        const int op = inTree.empty() ? 0 : pick(10);
        if (op < 5) {
            CCSprite* s = sprite(std::to_string(step));
            if (pick(6) == 0) s->addChild(sprite("k" + std::to_string(step)), z());  // arrives with a child
            // The empty test comes first so that pick is not asked for a range of zero. Otherwise
            // the batch is the parent one time in three, and a random sprite at any depth the
            // rest.
            CCNode* parent = inTree.empty() || pick(3) == 0 ? static_cast<CCNode*>(batch_.get()) : inTree[pick(static_cast<int>(inTree.size()))];
            parent->addChild(s, z());
        } else if (op < 7) {
            CCSprite* s = inTree[pick(static_cast<int>(inTree.size()))];
            // The reference is taken before the removal, since the parent may hold the last one
            // and the sprite is still used afterwards.
            everyone.emplace_back(s);
            s->parent()->removeChild(s, true);
            EXPECT_FALSE(s->usesBatchNode());
        } else {
            CCSprite* s = inTree[pick(static_cast<int>(inTree.size()))];
            s->parent()->reorderChild(s, z());
        }
        expectInvariant(false);
        // Drawing now and then during the run means that later insertions and removals also have
        // to shift quads that were already written.
        if (step % 25 == 0) {
            batch_->visit();
            expectInvariant(true);
        }
        // The assertions in expectInvariant return only from that function, so the run must be
        // stopped here, or later steps would build on a broken tree.
        if (HasFatalFailure()) return;
    }
    batch_->visit();
    expectInvariant(true);
    for (const RefPtr<CCSprite>& s : everyone) {
        EXPECT_FALSE(s->usesBatchNode());
        EXPECT_EQ(s->atlasIndex(), CCSpriteIndexNotInitialized);
    }
}

TEST_F(SpriteBatchNodeTest, RemovingAllChildrenReturnsEveryDescendantToSelfRendering)
{
    CCSprite* a = sprite("a");
    CCSprite* inner = sprite("i");
    CCSprite* deep = sprite("d");
    // Below its own parent but inside a's positive child, d comes between the two, giving a, d, i.
    inner->addChild(deep, -1);
    a->addChild(inner, 1);
    RefPtr<CCSprite> held = a;
    batch_->addChild(a);
    EXPECT_EQ(slots(), "adi");
    batch_->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 0u);
    for (CCSprite* s : {a, inner, deep}) {
        EXPECT_FALSE(s->usesBatchNode()) << nameOf(s);
        // The pointer to the batch must be cleared too, at every level, or a descendant could
        // reach a batch it no longer belongs to.
        EXPECT_EQ(s->batchNode(), nullptr);
        EXPECT_EQ(s->atlasIndex(), CCSpriteIndexNotInitialized);
    }
    // They can draw themselves without tripping the batch-mode assertions.
    EXPECT_NO_THROW(held->visit());
}

TEST_F(SpriteBatchNodeTest, AChildOfASpriteWithoutASlotGetsOneWithItsParent)
{
    // This sprite is tied to the batch from the start but has no slot until it is added. A child
    // given to it meanwhile must wait as well, since it has no parent slot to be placed beside.
    CCSprite* loose = CCSprite::spriteWithBatchNode<CCSprite>(batch_, CGRectMake(0, 0, 4, 4));
    loose->setUserData(const_cast<char*>(names_.emplace_back("L").c_str()));
    CCSprite* child = sprite("c");
    loose->addChild(child);
    EXPECT_EQ(child->atlasIndex(), CCSpriteIndexNotInitialized);
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 0u);

    batch_->addChild(sprite("a"));
    // Adding the parent places both at once, after a: L in slot 1 and c in slot 2.
    batch_->addChild(loose);
    EXPECT_EQ(slots(), "aLc");
    expectInvariant(false);
    batch_->visit();
    expectInvariant(true);
}

TEST_F(SpriteBatchNodeTest, BlendFunctionFollowsTheTextureBothWays)
{
    EXPECT_EQ(batch_->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    // Images loaded through the cache have their colours already multiplied by alpha, so the
    // source factor becomes GL_ONE; multiplying by alpha again would darken translucent pixels.
    CCTexture2D* premultiplied = loadImage("p.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    batch_->setTexture(premultiplied);
    EXPECT_EQ(batch_->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    batch_->setTexture(texture_);
    EXPECT_EQ(batch_->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
}

TEST_F(SpriteBatchNodeTest, ABlendFunctionSetByTheCallerStaysWhenTheTextureChanges)
{
    CCTexture2D* premultiplied = loadImage("p.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    // The cases mean something only if the two textures differ here, for otherwise a change of
    // texture would give no cause to change the blend.
    ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
    ASSERT_FALSE(texture_->hasPremultipliedAlpha());
    struct Case {
        const char* what;
        ccBlendFunc blend;
        CCTexture2D* texture;
    };
    // Each blend shares its source factor with one of the two defaults, so a batch that judged by
    // that factor alone would wrongly take it for a default and replace it.
    const Case cases[] = {
        {"additive, then a premultiplied texture", {GL_SRC_ALPHA, GL_ONE}, premultiplied},
        {"additive, then a straight texture", {GL_SRC_ALPHA, GL_ONE}, texture_},
        {"one and one, then a premultiplied texture", {GL_ONE, GL_ONE}, premultiplied},
        {"one and one, then a straight texture", {GL_ONE, GL_ONE}, texture_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture_);
        batch->setBlendFunc(c.blend);
        batch->setTexture(c.texture);
        EXPECT_EQ(batch->blendFunc(), c.blend);
    }
}

// An always-active grid that only counts the visits drawn through it.
class CountingGrid : public CCGridBase {
public:
    // Fixed to true, so that a count of 0 means the visit didn't go through this grid and not that
    // the grid was idle.
    bool active() const override { return true; }
    void beforeDraw() override { ++before; }
    void afterDraw(CCNode*) override { ++after; }
    int before = 0, after = 0;
};

// A node that keeps its grid in a field of its own and answers grid() from
// it, so it can draw through the mesh itself.
struct OwnGrid {
    virtual ~OwnGrid() = default;
    RefPtr<CCGridBase> own;
};
// A template, so that the same override can sit on a plain node and on a batch node, and OwnGrid
// as a second base lets the test recognise either.
template <class Base>
class OwnGridNode : public Base, public OwnGrid {
public:
    CCGridBase* grid() const override { return own.get(); }
};

// A batch node's visit reads the grid as every node's does: the node's own
// grid field is drawn through, a grid answered from elsewhere is left alone.
TEST_F(SpriteBatchNodeTest, VisitDrawsThroughTheGridFieldAsEveryNodeDoes)
{
    struct Case {
        const char* what;
        std::function<CCNode*()> make;
        bool answeredFromElsewhere;
    };
    const Case cases[] = {
        {"node, grid field", [] { return CCNode::node<CCNode>(); }, false},
        {"node, grid answered from elsewhere", [] { return CCNode::node<OwnGridNode<CCNode>>(); }, true},
        {"batch node, grid field", [&] { return CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(texture_); }, false},
        {"batch node, grid answered from elsewhere",
         [&] { return CCSpriteBatchNode::batchNodeWithTexture<OwnGridNode<CCSpriteBatchNode>>(texture_); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<CCNode> node = c.make();
        ASSERT_NE(node, nullptr);
        RefPtr<CountingGrid> grid = autoreleased(new CountingGrid);
        if (auto* holder = dynamic_cast<OwnGrid*>(node.get()))
            holder->own = grid.get();
        else
            node->setGrid(grid.get());
        // Both kinds of node answer grid() with the same object, so a difference in the counts can
        // come only from where visit looks for it.
        ASSERT_EQ(node->grid(), grid.get());
        node->visit();
        const int expected = c.answeredFromElsewhere ? 0 : 1;
        EXPECT_EQ(grid->before, expected);
        EXPECT_EQ(grid->after, expected);
    }
}

TEST_F(SpriteBatchNodeTest, ACustomBlendIsSetForTheDrawAndTheStandingOneRestored)
{
    CCTexture2D* grey = loadImage("grey.png", 8, 8, [](int, int) { return 0x404040FFu; });
    RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(grey);
    // The sprites are 8 wide and centred, so they cover x 16 to 24 and 18 to 26: x 21 lies in
    // both, x 17 in the first alone.
    for (float x : {20.0f, 22.0f}) {
        CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(grey);
        s->setPosition(CGPointMake(x, 20));
        batch->addChild(s);
    }
    batch->setBlendFunc(ccBlendFunc{GL_SRC_ALPHA, GL_ONE});
    batch->visit();
    // Each opaque layer adds its full 0x40, which is 64, so the overlap reaches 128 while alpha
    // stops at 255.
    EXPECT_TRUE(near(probe(21, 20), RGBA{128, 128, 128, 255}, 2));  // added twice where they overlap
    EXPECT_TRUE(near(probe(17, 20), RGBA{64, 64, 64, 255}, 2));
    GLint src = 0, dst = 0;
    // The blend state is read back because nodes drawn later rely on the standing function and
    // would otherwise inherit the additive one.
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_ONE);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(SpriteBatchNodeTest, MisuseIsRefused)
{
    EXPECT_EQ(assertionOf([&] { batch_->addChild(CCNode::node<CCNode>()); }), "CCSpriteBatchNode only supports CCSprites as children");
    EXPECT_EQ(assertionOf([&] { batch_->addChild(CCSprite::spriteWithTexture<CCSprite>(blankTexture(4, 4))); }),
              "CCSprite is not using the same texture id");
    CCSprite* s = sprite("s");
    // A sprite outside a batch may have a plain node as its child; the fault shows only when the
    // whole subtree is offered to the batch.
    s->addChild(CCNode::node<CCNode>());
    EXPECT_EQ(assertionOf([&] { batch_->addChild(s); }),
              "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
    // The check must come before anything is changed, so that the refused sprite has no parent and
    // no slot.
    EXPECT_EQ(s->parent(), nullptr);
    EXPECT_EQ(batch_->textureAtlas()->totalQuads(), 0u);
    EXPECT_EQ(assertionOf([&] { batch_->removeChild(sprite("t"), true); }),
              "CCSpriteBatchNode doesn't contain the sprite. Can't remove it");
    EXPECT_EQ(assertionOf([&] { batch_->reorderChild(sprite("u"), 1); }), "Child doesn't belong to Sprite");
    // The batch is still empty at this point, so index 3 lies past its end.
    EXPECT_EQ(assertionOf([&] { batch_->insertChildInAtlasAtIndex(sprite("v"), 3); }), "Invalid index. Out of bounds");
}

TEST_F(SpriteBatchNodeTest, SpritesOutlivingTheirBatchNodeDrawThemselves)
{
    RefPtr<CCSprite> kept = sprite("k");
    batch_->addChild(kept);
    // This drops the fixture's reference and the drain below drops the pool's, so the batch dies
    // while kept still holds the sprite.
    batch_ = nullptr;
    ReleasePool::drain();  // the last reference
    EXPECT_FALSE(kept->usesBatchNode());
    kept->removeFromParentAndCleanup(true);
    kept->setColor(ccc3(1, 2, 3));  // must not reach the freed atlas
    EXPECT_EQ(kept->quad().tl.colors, ccc4(1, 2, 3, 255));
}

// The same sprites drawn by themselves and by a batch node give the same
// picture, pixel for pixel.
TEST_F(SpriteBatchNodeTest, TheBatchedPictureEqualsTheSelfRenderedOne)
{
    // Red rises by 8 with each column, green by 8 with each row, and blue alternates, so no two
    // texels are alike and a picture shifted, flipped or turned wrongly shows up.
    CCTexture2D* sheet = loadImage("sheet.png", 32, 32, [](int x, int y) {
        const uint32_t r = static_cast<uint32_t>(x * 8), g = static_cast<uint32_t>(y * 8);
        return (r << 24) | (g << 16) | (static_cast<uint32_t>((x ^ y) & 1) * 200u << 8) | 0xFFu;
    });
    ASSERT_NE(sheet, nullptr);

    // One function fills both trees, so the two pictures can differ only in how they are drawn.
    auto build = [&](CCNode* root) {
        struct Placement {
            CGRect rect;
            CGPoint position;
            float rotation, scale;
            bool flipX, flipY;
            ccColor3B color;
            GLubyte opacity;
        };
        // Quarter turns and scales of 1 and 2 keep the edges on whole pixels, and loadImage turns
        // smoothing off, so an exact comparison is possible.
        const Placement placements[] = {
            {CGRectMake(0, 0, 16, 16), CGPointMake(20, 20), 0, 1, false, false, ccWHITE, 255},
            {CGRectMake(8, 4, 12, 8), CGPointMake(60, 24), 90, 1, true, false, ccc3(255, 128, 0), 255},
            {CGRectMake(16, 16, 16, 16), CGPointMake(96, 40), 180, 2, false, true, ccWHITE, 128},
            {CGRectMake(4, 20, 10, 6), CGPointMake(30, 90), 270, 2, true, true, ccc3(0, 255, 255), 200},
        };
        CCSprite* first = nullptr;
        for (const Placement& p : placements) {
            CCSprite* s = CCSprite::spriteWithTexture<CCSprite>(sheet, p.rect);
            s->setPosition(p.position);
            s->setRotation(p.rotation);
            s->setScale(p.scale);
            s->setFlipX(p.flipX);
            s->setFlipY(p.flipY);
            s->setColor(p.color);
            s->setOpacity(p.opacity);
            root->addChild(s);
            if (!first) first = s;
        }
        // Placed from the corner of first at (12, 12), this covers 24 to 32 by 8 to 16 and
        // overlaps first, which ends at 28, so a wrong drawing order would change pixels.
        CCSprite* nested = CCSprite::spriteWithTexture<CCSprite>(sheet, CGRectMake(0, 24, 8, 8));
        nested->setPosition(CGPointMake(16, 0));
        // Below -50: a plain node draws such children before itself, as the
        // batch does with every child of negative z.
        first->addChild(nested, -60);
    };

    CCNode* plain = CCNode::node<CCNode>();
    build(plain);
    clear();
    plain->visit();
    const std::vector<uint8_t> selfRendered = readAll();

    RefPtr<CCSpriteBatchNode> batch = CCSpriteBatchNode::batchNodeWithTexture<CCSpriteBatchNode>(sheet);
    build(batch);
    clear();
    batch->visit();
    const std::vector<uint8_t> batched = readAll();

    ASSERT_EQ(batch->descendants()->count(), 5u);
    size_t differing = 0, drawn = 0;
    for (size_t i = 0; i < batched.size(); i += 4) {
        // Counting the covered pixels guards against two empty pictures passing as equal. The five
        // sprites cover 256 + 96 + 1024 + 240 + 48 = 1664, the last being the nested one less its
        // overlap of 16.
        if (selfRendered[i + 3] != 0) ++drawn;
        if (std::memcmp(&selfRendered[i], &batched[i], 4) != 0) ++differing;
    }
    EXPECT_GT(drawn, 1000u);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
