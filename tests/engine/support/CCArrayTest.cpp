/*
 * Checks an ordered, retaining object array by its visible effects: element order, count, capacity
 * and the reference counts of its elements. Elements mostly come from the fixture's item(), which
 * keeps one reference to each in items_, so anything above 1 in a retain count belongs to some
 * other holder. Arrays come from factories or autoreleased() and are held in RefPtr, so an array
 * dies only when both the pool and the RefPtr have let go. ids() flattens an array to ints so that
 * order can be compared in one step.
 */
#include "Assert.h"
#include "CCArray.h"
#include "ReleasePool.h"

#include "LeakCheckedTest.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Item : Object {
    int id;
    explicit Item(int i) : id(i) {}
    int pokes = 0;
    void poke() { ++pokes; }
    Object* last = nullptr;
    void take(Object* o) { last = o; }
};

class ArrayTest : public LeakCheckedTest {
protected:
    // Dropping the items has to come first, or the base teardown would run while the test still
    // owns live objects.
    void TearDown() override
    {
        items_.clear();
        LeakCheckedTest::TearDown();
    }

    // Items owned by the test (one reference each, released at the end).
    Item* item(int id)
    {
        // The new object carries one reference and the RefPtr adds a second; the release() below
        // drops the first, leaving items_ as sole owner with a count of 1. The returned pointer is
        // borrowed and lasts until TearDown.
        items_.emplace_back(new Item(id));
        items_.back()->release();
        return items_.back().get();
    }

    // The cast is unchecked, so the array may hold nothing but Items.
    static std::vector<int> ids(const CCArray* array)
    {
        std::vector<int> out;
        for (Object* o : *array) out.push_back(static_cast<Item*>(o)->id);
        return out;
    }

    std::vector<RefPtr<Item>> items_;
};

TEST_F(ArrayTest, CapacityDoublesAndNeverShrinks)
{
    RefPtr<CCArray> a = CCArray::array<CCArray>();
    EXPECT_EQ(a->capacity(), 2u);
    a->addObject(item(1));
    a->addObject(item(2));
    EXPECT_EQ(a->capacity(), 2u);
    // The third element does not fit in 2 slots, so capacity doubles to 4; the fifth then doubles
    // it to 8.
    a->addObject(item(3));
    EXPECT_EQ(a->capacity(), 4u);
    a->addObject(item(4));
    a->addObject(item(5));
    EXPECT_EQ(a->capacity(), 8u);
    a->removeAllObjects();
    EXPECT_EQ(a->count(), 0u);
    EXPECT_EQ(a->capacity(), 8u);

    // A request for 0 still yields one slot; doubling from 0 would never get anywhere.
    EXPECT_EQ(CCArray::arrayWithCapacity<CCArray>(0)->capacity(), 1u);

    // Grows once for the whole other array: 4 -> 8, not 16.
    RefPtr<CCArray> b = CCArray::arrayWithCapacity<CCArray>(4);
    for (int i = 0; i < 3; ++i) b->addObject(item(i));
    RefPtr<CCArray> five = CCArray::array<CCArray>();
    for (int i = 10; i < 15; ++i) five->addObject(item(i));
    b->addObjectsFromArray(five);
    EXPECT_EQ(b->capacity(), 8u);
    EXPECT_EQ(ids(b), (std::vector<int>{0, 1, 2, 10, 11, 12, 13, 14}));
}

TEST_F(ArrayTest, HoldsOneReferencePerSlot)
{
    Item* x = item(1);
    {
        RefPtr<CCArray> a = CCArray::array<CCArray>();
        a->addObject(x);
        a->addObject(x);
        // One reference from the test plus one for each of the two slots. The copy shares the
        // elements and adds two more, giving 5.
        EXPECT_EQ(x->retainCount(), 3u);
        RefPtr<CCArray> copy = a->copy();
        EXPECT_EQ(x->retainCount(), 5u);
        a->removeObject(x);  // the first occurrence only
        EXPECT_EQ(a->count(), 1u);
        EXPECT_EQ(x->retainCount(), 4u);
        // Draining inside the block takes away the pool's hold on both arrays, so the RefPtrs are
        // the last owners. Leaving the block then frees the three remaining slots and the count
        // falls from 4 to 1.
        ReleasePool::drain();
    }
    EXPECT_EQ(x->retainCount(), 1u);
}

TEST_F(ArrayTest, OrderedAndFastRemovals)
{
    struct Case {
        const char* name;
        void (*change)(CCArray*, Item* a, Item* b, Item* c);
        std::vector<int> expected;
    };
    // Every row starts from {1, 2, 3}. Index 3 equals the count and is still a valid place to
    // insert. Fast removal moves the last element into the hole instead of shifting the rest, so
    // removing index 0 gives {3, 2} where the ordered removal gives {2, 3}.
    const Case cases[] = {
        {"insert at count appends", [](CCArray* x, Item* a, Item*, Item*) { x->insertObject(a, 3); }, {1, 2, 3, 1}},
        {"insert at 0", [](CCArray* x, Item*, Item*, Item* c) { x->insertObject(c, 0); }, {3, 1, 2, 3}},
        {"remove at index", [](CCArray* x, Item*, Item*, Item*) { x->removeObjectAtIndex(0); }, {2, 3}},
        {"fast remove at 0", [](CCArray* x, Item*, Item*, Item*) { x->fastRemoveObjectAtIndex(0); }, {3, 2}},
        {"fast remove object", [](CCArray* x, Item*, Item* b, Item*) { x->fastRemoveObject(b); }, {1, 3}},
        {"remove last", [](CCArray* x, Item*, Item*, Item*) { x->removeLastObject(); }, {1, 2}},
        {"remove absent", [](CCArray* x, Item*, Item*, Item*) { x->removeObject(nullptr); }, {1, 2, 3}},
        {"remove objects in array",
         [](CCArray* x, Item* a, Item*, Item* c) {
             // Listed in the reverse of their order in x, since only membership should matter.
             RefPtr<CCArray> minus = CCArray::array<CCArray>();
             minus->addObject(c);
             minus->addObject(a);
             x->removeObjectsInArray(minus);
         },
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item* a = item(1);
        Item* b = item(2);
        // Reaches the callback as its parameter c; here that name belongs to the loop variable.
        Item* d = item(3);
        RefPtr<CCArray> x = CCArray::array<CCArray>();
        x->addObject(a);
        x->addObject(b);
        x->addObject(d);
        c.change(x, a, b, d);
        EXPECT_EQ(ids(x), c.expected);
        ReleasePool::drain();
    }
}

TEST_F(ArrayTest, SearchesByIdentity)
{
    Item* a = item(1);
    // Same id but a different object, so a search that compared contents would wrongly find it.
    Item* twin = item(1);
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    x->addObject(a);
    x->addObject(a);
    EXPECT_EQ(x->indexOfObject(a), 0u);
    // This value means "not found", so a result must be compared with it before being used as an
    // index.
    EXPECT_EQ(x->indexOfObject(twin), 0x7FFFFFFFu);
    EXPECT_TRUE(x->containsObject(a));
    EXPECT_FALSE(x->containsObject(twin));
    EXPECT_EQ(x->lastObject(), a);
    EXPECT_EQ(CCArray::array<CCArray>()->lastObject(), nullptr);
    EXPECT_EQ(CCArray::array<CCArray>()->randomObject(), nullptr);
    // Both slots hold the same object, which makes the random pick predictable.
    EXPECT_EQ(x->randomObject(), a);
}

TEST_F(ArrayTest, OutOfRangeAccessFails)
{
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    x->addObject(item(1));
    x->addObject(item(2));
    x->addObject(item(3));
    try {
        x->objectAtIndex(3);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "index out of range in objectAtIndex(3)");
    }
    try {
        // Insertion accepts 0 to 3 here, one more than reading does, so 4 is the first bad index.
        // It fails with an AssertionFailure, not std::out_of_range.
        x->insertObject(item(4), 4);
        ADD_FAILURE() << "no exception";
    } catch (const AssertionFailure& e) {
        EXPECT_STREQ(e.what(), "Invalid index. Out of bounds");
    }
    EXPECT_THROW(x->removeObjectAtIndex(3), std::out_of_range);
    EXPECT_THROW(x->fastRemoveObjectAtIndex(7), std::out_of_range);
    // None of the failed calls may have changed the array.
    EXPECT_EQ(x->count(), 3u);

    RefPtr<CCArray> empty = CCArray::array<CCArray>();
    try {
        empty->removeLastObject();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "no objects added");
    }
}

TEST_F(ArrayTest, PlainListRoundTripKeepsOrder)
{
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    for (int i = 0; i < 5; ++i) x->addObject(item(i));
    RefPtr<CCArray> back = CCArray::arrayWithNSArray<CCArray>(x->getNSArray());
    EXPECT_EQ(ids(back), ids(x));
    // Adding one at a time took x to 8 slots, so 5 shows that the new array is sized by the list
    // and not by its source.
    EXPECT_EQ(back->capacity(), 5u);
    RefPtr<CCArray> again = CCArray::arrayWithArray<CCArray>(x);
    EXPECT_EQ(ids(again), ids(x));
}

TEST_F(ArrayTest, KeyedEncodingRoundTripKeepsElementsAndOrder)
{
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    Item* a = item(1);
    for (Item* i : {a, item(2), a, item(3)}) x->addObject(i);
    RefPtr<KeyedCoder> coder = autoreleased(new KeyedCoder);
    x->encodeWithCoder(coder);
    EXPECT_TRUE(coder->containsKey("nsarray"));

    RefPtr<CCArray> back = autoreleased(new CCArray);
    // Read after encoding, so that references held by x and the coder are already counted and the
    // difference belongs to back alone.
    const unsigned heldBefore = a->retainCount();
    ASSERT_TRUE(back->initWithCoder(coder));
    EXPECT_EQ(ids(back), (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(back->objectAtIndex(0), a);  // the same objects, not copies
    EXPECT_EQ(back->capacity(), 4u);
    EXPECT_EQ(a->retainCount(), heldBefore + 2);  // held once per slot by the new array

    // Nothing under the key: an empty array.
    RefPtr<KeyedCoder> blank = autoreleased(new KeyedCoder);
    RefPtr<CCArray> none = autoreleased(new CCArray);
    // Gives initWithCoder something to discard; on an untouched array a count of 0 would prove
    // little.
    none->addObject(item(9));
    ASSERT_TRUE(none->initWithCoder(blank));
    EXPECT_EQ(none->count(), 0u);
    EXPECT_EQ(none->capacity(), 1u);
}

TEST_F(ArrayTest, InitStartsOverWithCapacityTwo)
{
    RefPtr<CCArray> x = CCArray::arrayWithCapacity<CCArray>(8);
    Item* a = item(1);
    for (int i = 0; i < 5; ++i) x->addObject(a);
    // Five slots hold the same item, so its count is 6 before this call and must drop to 1.
    ASSERT_TRUE(x->init());
    EXPECT_EQ(x->count(), 0u);
    EXPECT_EQ(x->capacity(), 2u);
    EXPECT_EQ(a->retainCount(), 1u);  // the test's own reference only
}

TEST_F(ArrayTest, MakeObjectsPerformSelector)
{
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    Item* a = item(1);
    Item* b = item(2);
    x->addObject(a);
    x->addObject(b);
    x->addObject(a);
    // Called once per slot, not once per distinct object: a sits in two slots and is poked twice.
    x->makeObjectsPerformSelector(CC_SELECTOR(&Item::poke));
    EXPECT_EQ(a->pokes, 2);
    EXPECT_EQ(b->pokes, 1);
    x->makeObjectsPerformSelector(CC_SELECTOR(&Item::take), b);
    EXPECT_EQ(a->last, b);
}

// An element whose destructor looks at the array it is being removed from
// must find it consistent (its slot already gone).
struct Watcher : Object {
    // Borrowed, because a retained pointer back to the array would form a cycle and neither side
    // would be destroyed.
    CCArray* home = nullptr;
    std::vector<unsigned>* seen = nullptr;
    ~Watcher() override
    {
        seen->push_back(home->count());
        for (Object* o : *home) EXPECT_NE(o, this);
    }
};

TEST_F(ArrayTest, RemovalReleasesAfterTheArrayIsConsistent)
{
    std::vector<unsigned> seen;
    RefPtr<CCArray> x = CCArray::array<CCArray>();
    for (int i = 0; i < 4; ++i) {
        auto* w = new Watcher;
        w->home = x;
        w->seen = &seen;
        x->addObject(w);
        // Leaves the array as the only owner, so each removal below runs the destructor at once.
        w->release();
    }
    x->removeObjectAtIndex(1);
    x->fastRemoveObjectAtIndex(0);
    x->removeLastObject();
    x->removeAllObjects();
    // Each value is the count the dying element saw. Releasing before updating the array would
    // record 4 first instead of 3.
    EXPECT_EQ(seen, (std::vector<unsigned>{3, 2, 1, 0}));
}

}  // namespace
