/*
 * Checks the quad and index arrays that CCTextureAtlas keeps, and what it puts on the screen. Most
 * tests need no texture: atlasWith fills an atlas with quads that carry a number in one
 * coordinate, a change is applied, and tags reads the numbers back in order. Refused changes are
 * caught by assertion as message text, so one table can hold both accepted and refused calls. The
 * drawing test uses a real texture and reads pixels back, and the last test builds an atlas from a
 * file through the shared texture cache.
 */
#include "TextureTestSupport.h"

#include "Assert.h"
#include "CCTextureAtlas.h"
#include "Log.h"
#include "RefPtr.h"

#include <functional>

using namespace texturetest;

namespace {

// A quad tagged by its top-left x, so moves can be followed.
ccV3F_C4B_T2F_Quad tagged(float tag)
{
    // The braces zero every field, so quads made from the same tag are equal in all their values
    // and an unset slot reads as tag 0.
    ccV3F_C4B_T2F_Quad quad{};
    quad.tl.vertices.x = tag;
    return quad;
}

// Reads just the first totalQuads() slots, so a comparison with the result checks the count as
// well as the order.
std::vector<float> tags(const CCTextureAtlas* atlas)
{
    std::vector<float> out;
    for (unsigned i = 0; i < atlas->totalQuads(); ++i) out.push_back(atlas->quads()[i].tl.vertices.x);
    return out;
}

class TextureAtlasTest : public GLTextureTest {
protected:
    // Fills slots 0, 1, 2 and so on through updateQuad, which raises the quad count as it goes
    // past the end. The list must not be longer than the capacity, or updateQuad asserts here
    // instead of in the change under test.
    RefPtr<CCTextureAtlas> atlasWith(unsigned capacity, const std::vector<float>& quads)
    {
        RefPtr<CCTextureAtlas> atlas = CCTextureAtlas::textureAtlasWithTexture<CCTextureAtlas>(nullptr, capacity);
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const ccV3F_C4B_T2F_Quad q = tagged(quads[i]);
            atlas->updateQuad(&q, static_cast<unsigned>(i));
        }
        return atlas;
    }
    // Turns an AssertionFailure into its message; an empty result means that f ran to its end.
    // Other exceptions pass through and fail the test.
    static std::string assertion(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const AssertionFailure& failure) {
            return failure.what();
        }
        return "";
    }
};

TEST_F(TextureAtlasTest, IndicesCoverTwoTrianglesPerQuad)
{
    RefPtr<CCTextureAtlas> atlas = atlasWith(3, {});
    // Quad i uses vertices 4i to 4i+3 in the order 0, 1, 2 and 3, 2, 1, so the two triangles share
    // the edge between 1 and 2. For i = 2 that gives 8, 9, 10, 11, 10, 9.
    const std::vector<GLushort> want = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5, 8, 9, 10, 11, 10, 9};
    EXPECT_EQ(std::vector<GLushort>(atlas->indices(), atlas->indices() + 18), want);
    EXPECT_EQ(atlas->capacity(), 3u);
    // The indices are ready for the whole capacity before a single quad is set.
    EXPECT_EQ(atlas->totalQuads(), 0u);
    EXPECT_NE(atlas->description().find("totalQuads =  0"), std::string::npos);
}

TEST_F(TextureAtlasTest, QuadBookkeeping)
{
    struct Case {
        const char* what;
        unsigned capacity;
        std::vector<float> start;
        std::function<void(CCTextureAtlas*)> change;
        std::vector<float> want;
        std::string failure;  // the assertion, when the change is refused
    };
    // The lambdas below hold x by reference, so it has to stay in scope for as long as the cases
    // are run.
    const ccV3F_C4B_T2F_Quad x = tagged(9);
    // An update is bounded by the capacity, an insert or a move by the quad count. Updating slot 5
    // of two quads makes the count 6 and leaves zeros in slots 2 to 4. A move takes the quad out
    // and shifts those between: 0 to 2 turns 1, 2, 3 into 2, 3, 1. A refused change lists its
    // start values as the wanted ones.
    const std::vector<Case> cases = {
        {"update past the end raises the count", 10, {1, 2}, [&](CCTextureAtlas* a) { a->updateQuad(&x, 5); }, {1, 2, 0, 0, 0, 9}, ""},
        {"update beyond capacity", 3, {1}, [&](CCTextureAtlas* a) { a->updateQuad(&x, 3); }, {1}, "updateQuadWithTexture: Invalid index"},
        {"insert at the front", 4, {1, 2, 3}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 0); }, {9, 1, 2, 3}, ""},
        {"insert in the middle", 4, {1, 2}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 1); }, {1, 9, 2}, ""},
        {"insert at the end", 4, {1, 2}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 2); }, {1, 2, 9}, ""},
        {"insert into a full atlas", 3, {1, 2, 3}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 0); }, {1, 2, 3}, "invalid totalQuads"},
        {"insert past the quad count", 8, {1, 2}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 5); }, {1, 2}, "insertQuadWithTexture: Invalid index"},
        {"insert beyond capacity", 3, {1}, [&](CCTextureAtlas* a) { a->insertQuad(&x, 3); }, {1}, "insertQuadWithTexture: Invalid index"},
        {"move from 0 to 2", 3, {1, 2, 3}, [](CCTextureAtlas* a) { a->insertQuadFromIndex(0, 2); }, {2, 3, 1}, ""},
        {"move from 2 to 0", 3, {1, 2, 3}, [](CCTextureAtlas* a) { a->insertQuadFromIndex(2, 0); }, {3, 1, 2}, ""},
        {"move in place", 3, {1, 2, 3}, [](CCTextureAtlas* a) { a->insertQuadFromIndex(1, 1); }, {1, 2, 3}, ""},
        {"move to past the count", 5, {1, 2, 3}, [](CCTextureAtlas* a) { a->insertQuadFromIndex(0, 3); }, {1, 2, 3}, "insertQuadFromIndex:atIndex: Invalid index"},
        {"move from past the count", 5, {1, 2, 3}, [](CCTextureAtlas* a) { a->insertQuadFromIndex(3, 0); }, {1, 2, 3}, "insertQuadFromIndex:atIndex: Invalid index"},
        {"remove the first", 4, {1, 2, 3}, [](CCTextureAtlas* a) { a->removeQuadAtIndex(0); }, {2, 3}, ""},
        {"remove the last", 4, {1, 2, 3}, [](CCTextureAtlas* a) { a->removeQuadAtIndex(2); }, {1, 2}, ""},
        {"remove past the count", 4, {1, 2, 3}, [](CCTextureAtlas* a) { a->removeQuadAtIndex(3); }, {1, 2, 3}, "removeQuadAtIndex: Invalid index"},
        {"remove all", 4, {1, 2, 3}, [](CCTextureAtlas* a) { a->removeAllQuads(); }, {}, ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new atlas, so no case depends on what an earlier one left behind.
        RefPtr<CCTextureAtlas> atlas = atlasWith(c.capacity, c.start);
        EXPECT_EQ(assertion([&] { c.change(atlas); }), c.failure) << c.what;
        EXPECT_EQ(tags(atlas), c.want) << c.what;
        EXPECT_EQ(atlas->capacity(), c.capacity) << c.what;
    }
}

TEST_F(TextureAtlasTest, ResizingKeepsQuadsAndZeroesNewSlots)
{
    RefPtr<CCTextureAtlas> atlas = atlasWith(3, {1, 2, 3});
    EXPECT_TRUE(atlas->resizeCapacity(3));
    // Shrinking below the quad count drops the quads at the end: of 1, 2, 3 only 1 is left.
    EXPECT_TRUE(atlas->resizeCapacity(1));
    EXPECT_EQ(atlas->totalQuads(), 1u);
    EXPECT_EQ(tags(atlas), std::vector<float>{1});

    ASSERT_TRUE(atlas->resizeCapacity(5));
    EXPECT_EQ(atlas->capacity(), 5u);
    const ccV3F_C4B_T2F_Quad zero{};
    // Slots 1 and 2 held quads 2 and 3 before the shrink, so this also shows that old contents do
    // not come back on growing. The whole quad is compared, not just its tag.
    for (unsigned i = 1; i < 5; ++i) EXPECT_EQ(std::memcmp(&atlas->quads()[i], &zero, sizeof zero), 0) << i;
    // Fourth index of quad 4: 4 * 4 + 3 = 19, so the indices were extended along with the quads.
    EXPECT_EQ(atlas->indices()[4 * 6 + 3], 19);

    LogCapture log;
    // A refused resize must leave capacity and quads as they were.
    EXPECT_FALSE(atlas->resizeCapacity(kCCTextureAtlasMaxQuads + 1));
    EXPECT_EQ(atlas->capacity(), 5u);
    EXPECT_EQ(tags(atlas), std::vector<float>{1});
    EXPECT_TRUE(atlas->resizeCapacity(kCCTextureAtlasMaxQuads));
    // Fourth index of the last quad, which is its highest vertex: 4 * (max - 1) + 3 = 65535, the
    // largest value a GLushort holds. One more quad would need vertex numbers that do not fit.
    EXPECT_EQ(atlas->indices()[6 * kCCTextureAtlasMaxQuads - 3], 65535);

    EXPECT_EQ(CCTextureAtlas::textureAtlasWithTexture<CCTextureAtlas>(nullptr, kCCTextureAtlasMaxQuads + 1), nullptr);
    EXPECT_TRUE(log.contains("16-bit"));
    EXPECT_TRUE(atlas->resizeCapacity(0));
    EXPECT_EQ(atlas->totalQuads(), 0u);
}

// The quad is a square with its bottom left corner at x, y, and y grows upwards.
ccV3F_C4B_T2F_Quad colouredQuad(float x, float y, float size, ccColor4B colour)
{
    ccV3F_C4B_T2F_Quad q{};
    q.bl.vertices = vertex3(x, y, 0);
    q.br.vertices = vertex3(x + size, y, 0);
    q.tl.vertices = vertex3(x, y + size, 0);
    q.tr.vertices = vertex3(x + size, y + size, 0);
    for (ccV3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        v->colors = colour;
        // All four corners point at the middle of the texture, so the single white texel is
        // sampled everywhere.
        v->texCoords = tex2(0.5f, 0.5f);
    }
    return q;
}

TEST_F(TextureAtlasTest, DrawsTheFrontQuadsInOneCall)
{
    // A white 1x1 texture: the quads show their vertex colours.
    const uint8_t white[4] = {255, 255, 255, 255};
    RefPtr<CCTexture2D> texture = autoreleased(new CCTexture2D);
    ASSERT_TRUE(texture->initWithData(white, kCCTexture2DPixelFormat_RGBA8888, 1, 1, CGSizeMake(1, 1)));
    RefPtr<CCTextureAtlas> atlas = CCTextureAtlas::textureAtlasWithTexture<CCTextureAtlas>(texture, 4);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->texture(), texture.get());
    const ccV3F_C4B_T2F_Quad red = colouredQuad(0, 0, 10, ccc4(255, 0, 0, 255));
    const ccV3F_C4B_T2F_Quad green = colouredQuad(20, 0, 10, ccc4(0, 255, 0, 255));
    const ccV3F_C4B_T2F_Quad blue = colouredQuad(40, 0, 10, ccc4(0, 0, 255, 255));
    atlas->updateQuad(&red, 0);
    atlas->updateQuad(&green, 1);
    atlas->updateQuad(&blue, 2);

    // Without the colour array GL would use the current colour for all three quads. It is switched
    // off again at the end because it is context state that later tests would inherit.
    glEnableClientState(GL_COLOR_ARRAY);
    clear();
    atlas->drawQuads();
    EXPECT_TRUE(near(probe(5, 5), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(probe(25, 5), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(probe(45, 5), {0, 0, 255, 255}, 0));

    clear();
    atlas->drawNumberOfQuads(2);
    EXPECT_TRUE(near(probe(25, 5), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(near(probe(45, 5), {0, 0, 0, 0}, 0));

    clear();
    atlas->drawNumberOfQuads(0);
    EXPECT_TRUE(near(probe(5, 5), {0, 0, 0, 0}, 0));
    // Starting from -1 keeps a query that wrote nothing from passing as 0. A buffer left bound
    // would make GL read later client-side array pointers as offsets into that buffer.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // Moving the blue quad to the front draws it among the first two.
    atlas->insertQuadFromIndex(2, 0);
    clear();
    atlas->drawNumberOfQuads(2);
    // The order is now blue, red, green, so green is third and falls outside the two quads drawn.
    EXPECT_TRUE(near(probe(45, 5), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(probe(25, 5), {0, 0, 0, 0}, 0));
    glDisableClientState(GL_COLOR_ARRAY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureAtlasTest, MadeFromAFileThroughTheCache)
{
    write("atlas.png", makePNG(2, 2, 2, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    RefPtr<CCTextureAtlas> atlas = CCTextureAtlas::textureAtlasWithFile<CCTextureAtlas>("atlas.png", 2);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->texture(), CCTextureCache::sharedTextureCache()->textureForKey("atlas.png"));
    // A file that cannot be loaded gives no atlas at all, rather than one without a texture.
    EXPECT_EQ(CCTextureAtlas::textureAtlasWithFile<CCTextureAtlas>("missing.png", 2), nullptr);
}

}  // namespace
