/*
 * Implements a growable array of retained object pointers in two layers: free functions that work
 * on a bare ccArray record, and the CCArray class, whose methods mostly forward to them on the one
 * record it owns. Adding an element retains it and removing it releases it. Room is made before a
 * reference is taken or a slot written, so a failed growth leaves the elements and the count
 * alone. The init methods swap in a new record for the one made at construction, so they also work
 * on an array already filled.
 */
#include "CCArray.h"

#include "Assert.h"
#include "Log.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

ccArray* ccArrayNew(unsigned int capacity)
{
    // Capacity must never be 0: growth works by doubling, and doubling 0 would loop forever in
    // ccArrayEnsureExtraCapacity.
    if (capacity == 0) capacity = 1;
    ccArray* arr = new ccArray;
    arr->items = static_cast<Object**>(std::malloc(sizeof(Object*) * capacity));
    if (!arr->items) {
        delete arr;
        throw std::bad_alloc();
    }
    arr->capacity = capacity;
    return arr;
}

void ccArrayFree(ccArray* arr)
{
    if (!arr) return;
    // The elements go while the slots still exist, since a destructor run by a release may look
    // into this array.
    ccArrayRemoveAllObjects(arr);
    std::free(arr->items);
    delete arr;
}

void ccArrayDoubleCapacity(ccArray* arr)
{
    // Above this limit, doubling would wrap the 32-bit capacity; 0x7FFFFFFF itself still doubles
    // to 0xFFFFFFFE.
    if (arr->capacity > 0x7FFFFFFFu) throw std::bad_alloc();
    const unsigned int capacity = arr->capacity * 2;
    auto* items = static_cast<Object**>(std::realloc(arr->items, sizeof(Object*) * capacity));
    // A failed growth leaves the array as it was; the caller's change fails.
    if (!items) throw std::bad_alloc();
    arr->items = items;
    arr->capacity = capacity;
}

void ccArrayEnsureExtraCapacity(ccArray* arr, unsigned int extra)
{
    // The sum is taken in 64 bits so that it cannot wrap. With count 5, capacity 8 and extra 12,
    // needed is 17 and the capacity goes 8, 16, 32.
    const unsigned long long needed = static_cast<unsigned long long>(arr->count) + extra;
    if (needed > 0xFFFFFFFFull) throw std::bad_alloc();
    while (arr->capacity < needed) ccArrayDoubleCapacity(arr);
}

unsigned int ccArrayGetIndexOfObject(const ccArray* arr, const Object* object)
{
    // A linear scan comparing pointers, so the lowest matching slot is found and the object itself
    // is never read.
    for (unsigned int i = 0; i < arr->count; ++i)
        if (arr->items[i] == object) return i;
    return CC_INVALID_INDEX;
}

bool ccArrayContainsObject(const ccArray* arr, const Object* object)
{
    return ccArrayGetIndexOfObject(arr, object) != CC_INVALID_INDEX;
}

void ccArrayAppendObject(ccArray* arr, Object* object)
{
    // Growing can throw, so it comes before the retain; the other order would leak a reference on
    // failure.
    ccArrayEnsureExtraCapacity(arr, 1);
    object->retain();
    arr->items[arr->count++] = object;
}

void ccArrayAppendArray(ccArray* arr, const ccArray* plusArr)
{
    if (arr == plusArr) {
        // Appending an array to itself: the source grows while it is read.
        const unsigned int n = arr->count;
        ccArrayEnsureExtraCapacity(arr, n);
        // The bound is the count saved beforehand, because the live count rises with each append
        // and would keep the loop going. [A, B] becomes [A, B, A, B].
        for (unsigned int i = 0; i < n; ++i) {
            arr->items[i]->retain();
            arr->items[arr->count++] = arr->items[i];
        }
        return;
    }
    ccArrayEnsureExtraCapacity(arr, plusArr->count);
    for (unsigned int i = 0; i < plusArr->count; ++i) {
        plusArr->items[i]->retain();
        arr->items[arr->count++] = plusArr->items[i];
    }
}

void ccArrayInsertObjectAtIndex(ccArray* arr, Object* object, unsigned int index)
{
    CCAssert(index <= arr->count, "Invalid index. Out of bounds");
    ccArrayEnsureExtraCapacity(arr, 1);
    const unsigned int remaining = arr->count - index;
    // The ranges overlap, hence memmove. Inserting at 1 into 4 elements shifts 3 of them up;
    // inserting at the count shifts none and appends.
    if (remaining > 0) std::memmove(&arr->items[index + 1], &arr->items[index], sizeof(Object*) * remaining);
    object->retain();
    arr->items[index] = object;
    arr->count++;
}

// Every removal takes the element out of the array before giving up its
// reference: the release may destroy an object whose destructor reaches back
// into this same array, which must then be consistent.

void ccArrayRemoveAllObjects(ccArray* arr)
{
    // The count is read again on each pass, so elements that a destructor adds or removes during a
    // release are taken into account.
    while (arr->count > 0) {
        Object* last = arr->items[--arr->count];
        last->release();
    }
}

void ccArrayRemoveObjectAtIndex(ccArray* arr, unsigned int index)
{
    if (index >= arr->count)
        throw std::out_of_range(stringWithFormat("index out of range in removeObjectAtIndex(%u)", arr->count));
    Object* object = arr->items[index];
    arr->count--;
    // Uses the lowered count: removing index 1 of 5 leaves a count of 4, and the 3 elements after
    // it move down.
    const unsigned int remaining = arr->count - index;
    if (remaining > 0) std::memmove(&arr->items[index], &arr->items[index + 1], sizeof(Object*) * remaining);
    object->release();
}

void ccArrayFastRemoveObjectAtIndex(ccArray* arr, unsigned int index)
{
    if (index >= arr->count)
        throw std::out_of_range(stringWithFormat("index out of range in fastRemoveObjectAtIndex(%u)", arr->count));
    Object* object = arr->items[index];
    const unsigned int last = --arr->count;
    // Constant time, but the order changes: removing index 1 from [A, B, C, D] gives [A, D, C].
    // For the last element this assigns the slot to itself.
    arr->items[index] = arr->items[last];
    object->release();
}

void ccArrayRemoveObject(ccArray* arr, Object* object)
{
    const unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) ccArrayRemoveObjectAtIndex(arr, index);
}

void ccArrayFastRemoveObject(ccArray* arr, Object* object)
{
    const unsigned int index = ccArrayGetIndexOfObject(arr, object);
    if (index != CC_INVALID_INDEX) ccArrayFastRemoveObjectAtIndex(arr, index);
}

void ccArrayRemoveArray(ccArray* arr, const ccArray* minusArr)
{
    // Walking the array while removing from it would skip elements, so subtracting an array from
    // itself is handled as a full clear.
    if (arr == minusArr) {
        ccArrayRemoveAllObjects(arr);
        return;
    }
    for (unsigned int i = 0; i < minusArr->count; ++i) ccArrayRemoveObject(arr, minusArr->items[i]);
}

void ccArrayRemoveLastObject(ccArray* arr)
{
    if (arr->count == 0) throw std::out_of_range("no objects added");
    Object* last = arr->items[--arr->count];
    last->release();
}

void ccArrayMakeObjectsPerformSelector(ccArray* arr, const SEL_CallFunc& selector)
{
    // The count and slots are read afresh at each step, so elements the selector appends are
    // visited too. Removing the current element with a shift moves the next one into slot i, which
    // the loop then passes over.
    for (unsigned int i = 0; i < arr->count; ++i) selector(arr->items[i]);
}

void ccArrayMakeObjectsPerformSelectorWithObject(ccArray* arr, const Selector<Object*>& selector, Object* object)
{
    for (unsigned int i = 0; i < arr->count; ++i) selector(arr->items[i], object);
}

// ---------------------------------------------------------------------------

CCArray::CCArray() : data_(ccArrayNew(2)) {}

CCArray::~CCArray()
{
    ccArrayFree(data_);
}

bool CCArray::init()
{
    return initWithCapacity(2);
}

bool CCArray::initWithCapacity(unsigned int capacity)
{
    // The new record is made first, so a failed allocation leaves the old one in place. It is
    // installed before the old one is freed, so a destructor reaching back during the releases
    // finds a valid, empty array.
    ccArray* fresh = ccArrayNew(capacity);
    ccArray* old = data_;
    data_ = fresh;
    ccArrayFree(old);
    return true;
}

bool CCArray::initWithArray(const CCArray* other)
{
    const unsigned int n = other ? other->count() : 0;
    if (other == this) {
        // Re-initialising from itself keeps the same elements.
        std::vector<RefPtr<Object>> keep = getNSArray();
        // The vector holds its own references, which keep the elements alive while
        // initWithCapacity drops those of the old record.
        return initWithNSArray(keep);
    }
    initWithCapacity(n);
    if (other) addObjectsFromArray(other);
    return true;
}

bool CCArray::initWithNSArray(const std::vector<RefPtr<Object>>& objects)
{
    initWithCapacity(static_cast<unsigned int>(objects.size()));
    addObjectsFromNSArray(objects);
    return true;
}

bool CCArray::initWithCoder(const KeyedCoder* coder)
{
    // A null coder gives an empty array.
    return initWithNSArray(coder ? coder->decodeObjects("nsarray") : std::vector<RefPtr<Object>>());
}

void CCArray::encodeWithCoder(KeyedCoder* coder) const
{
    coder->encodeObjects("nsarray", getNSArray());
}

unsigned int CCArray::indexOfObject(const Object* object) const
{
    return ccArrayGetIndexOfObject(data_, object);
}

bool CCArray::containsObject(const Object* object) const
{
    return ccArrayContainsObject(data_, object);
}

Object* CCArray::objectAtIndex(unsigned int index) const
{
    if (index >= data_->count)
        throw std::out_of_range(stringWithFormat("index out of range in objectAtIndex(%u)", data_->count));
    // The pointer is borrowed: no reference is added for the caller.
    return data_->items[index];
}

Object* CCArray::lastObject() const
{
    return data_->count > 0 ? data_->items[data_->count - 1] : nullptr;
}

Object* CCArray::randomObject() const
{
    if (data_->count == 0) return nullptr;
    // Scales random(), which yields 0 to 2147483647, to a fraction; with 4 elements, a fraction of
    // 0.6 gives 2.4 and so index 2.
    const float r = static_cast<float>(random()) * (1.0f / 2147483648.0f);
    unsigned int index = static_cast<unsigned int>(static_cast<float>(data_->count) * r);
    // Converting the largest random values to float rounds them up to 2147483648, making r exactly
    // 1 and the index equal to the count.
    if (index >= data_->count) index = data_->count - 1;
    return data_->items[index];
}

std::vector<RefPtr<Object>> CCArray::getNSArray() const
{
    return std::vector<RefPtr<Object>>(begin(), end());
}

void CCArray::addObject(Object* object)
{
    ccArrayAppendObject(data_, object);
}

void CCArray::addObjectsFromArray(const CCArray* other)
{
    if (other) ccArrayAppendArray(data_, other->data_);
}

void CCArray::addObjectsFromNSArray(const std::vector<RefPtr<Object>>& objects)
{
    // Reserves for the whole vector up front, including null entries, which the loop then leaves
    // out.
    ccArrayEnsureExtraCapacity(data_, static_cast<unsigned int>(objects.size()));
    for (const auto& o : objects)
        if (o) ccArrayAppendObject(data_, o.get());
}

void CCArray::insertObject(Object* object, unsigned int index)
{
    ccArrayInsertObjectAtIndex(data_, object, index);
}

void CCArray::removeLastObject()
{
    ccArrayRemoveLastObject(data_);
}

void CCArray::removeObject(Object* object)
{
    ccArrayRemoveObject(data_, object);
}

void CCArray::removeObjectAtIndex(unsigned int index)
{
    ccArrayRemoveObjectAtIndex(data_, index);
}

void CCArray::removeObjectsInArray(const CCArray* other)
{
    if (other) ccArrayRemoveArray(data_, other->data_);
}

void CCArray::removeAllObjects()
{
    ccArrayRemoveAllObjects(data_);
}

void CCArray::fastRemoveObjectAtIndex(unsigned int index)
{
    ccArrayFastRemoveObjectAtIndex(data_, index);
}

void CCArray::fastRemoveObject(Object* object)
{
    ccArrayFastRemoveObject(data_, object);
}

void CCArray::makeObjectsPerformSelector(const SEL_CallFunc& selector)
{
    ccArrayMakeObjectsPerformSelector(data_, selector);
}

void CCArray::makeObjectsPerformSelector(const Selector<Object*>& selector, Object* object)
{
    ccArrayMakeObjectsPerformSelectorWithObject(data_, selector, object);
}

CCArray* CCArray::copy() const
{
    // The copy is a plain CCArray even when made from a subclass, and its capacity starts at the
    // source's count, or 1 when that is empty.
    auto* a = new CCArray;
    a->initWithNSArray(getNSArray());
    return autoreleased(a);
}
