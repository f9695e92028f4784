#pragma once

#include "KeyedCoder.h"
#include "Object.h"
#include "RefPtr.h"
#include "Selector.h"

#include <vector>

// The bare growable array of object references that the engine's lists are
// made of. Every element in slots [0, count) is held (one reference each); the
// same object may appear several times. Storage doubles when it runs out and
// never shrinks. The scheduler and the action manager work on the record
// directly; everything else uses the CCArray object around it.
struct ccArray {
    unsigned int count = 0;
    unsigned int capacity = 0;  // always at least 1
    Object** items = nullptr;
};

// What index searches return for an object that is not there.
inline constexpr unsigned int CC_INVALID_INDEX = 0x7FFFFFFF;

// A new record with room for `capacity` elements (at least 1).
ccArray* ccArrayNew(unsigned int capacity);
// Drops every element's reference (last first), then frees the slots and the record.
void ccArrayFree(ccArray* arr);
void ccArrayDoubleCapacity(ccArray* arr);
// Doubles the capacity until `extra` more elements fit.
void ccArrayEnsureExtraCapacity(ccArray* arr, unsigned int extra);

// Identity searches; CC_INVALID_INDEX / false when absent.
unsigned int ccArrayGetIndexOfObject(const ccArray* arr, const Object* object);
bool ccArrayContainsObject(const ccArray* arr, const Object* object);

// Appends (growing for 1) and takes a reference.
void ccArrayAppendObject(ccArray* arr, Object* object);
// Grows once for the other's count, then appends each of its elements in order.
void ccArrayAppendArray(ccArray* arr, const ccArray* plusArr);
// index <= count, else the assertion "Invalid index. Out of bounds" fails.
void ccArrayInsertObjectAtIndex(ccArray* arr, Object* object, unsigned int index);

// Drops the references from the last element to the first; capacity is kept.
void ccArrayRemoveAllObjects(ccArray* arr);
// Removes the element at `index` and moves the later ones down one slot.
// An index at or beyond the count throws std::out_of_range.
void ccArrayRemoveObjectAtIndex(ccArray* arr, unsigned int index);
// Removes the element at `index`; the last element moves into its slot.
void ccArrayFastRemoveObjectAtIndex(ccArray* arr, unsigned int index);
// The first occurrence only; nothing when absent.
void ccArrayRemoveObject(ccArray* arr, Object* object);
void ccArrayFastRemoveObject(ccArray* arr, Object* object);
// removeObject of each element of `minusArr`, in its order.
void ccArrayRemoveArray(ccArray* arr, const ccArray* minusArr);
// Throws std::out_of_range "no objects added" when empty.
void ccArrayRemoveLastObject(ccArray* arr);

// Calls the method on each element from index 0 up, re-reading the count each step.
void ccArrayMakeObjectsPerformSelector(ccArray* arr, const SEL_CallFunc& selector);
void ccArrayMakeObjectsPerformSelectorWithObject(ccArray* arr, const Selector<Object*>& selector, Object* object);

// The object array: a thin object around one owned ccArray record.
class CCArray : public Object {
public:
    CCArray();  // capacity 2
    ~CCArray() override;

    template <std::derived_from<CCArray> T>
    static T* array() { return made<T>([](T*) {}); }
    template <std::derived_from<CCArray> T>
    static T* arrayWithCapacity(unsigned int capacity) { return made<T>([&](T* a) { a->initWithCapacity(capacity); }); }
    template <std::derived_from<CCArray> T>
    static T* arrayWithArray(const CCArray* other) { return made<T>([&](T* a) { a->initWithArray(other); }); }
    template <std::derived_from<CCArray> T>
    static T* arrayWithNSArray(const std::vector<RefPtr<Object>>& objects)
    {
        return made<T>([&](T* a) { a->initWithNSArray(objects); });
    }

    bool init();                                   // capacity 2
    bool initWithCapacity(unsigned int capacity);  // 0 gives 1
    bool initWithArray(const CCArray* other);
    bool initWithNSArray(const std::vector<RefPtr<Object>>& objects);
    // The elements written under "nsarray" (none when the key is absent).
    bool initWithCoder(const KeyedCoder* coder);
    // Writes getNSArray() under "nsarray".
    void encodeWithCoder(KeyedCoder* coder) const;

    unsigned int count() const { return data_->count; }
    unsigned int capacity() const { return data_->capacity; }
    unsigned int indexOfObject(const Object* object) const;
    bool containsObject(const Object* object) const;
    // Throws std::out_of_range "index out of range in objectAtIndex(<count>)".
    Object* objectAtIndex(unsigned int index) const;
    Object* lastObject() const;
    // Uses the C library's random(); nullptr when empty.
    Object* randomObject() const;
    // The elements in order, each held by the returned vector.
    std::vector<RefPtr<Object>> getNSArray() const;

    void addObject(Object* object);
    void addObjectsFromArray(const CCArray* other);
    void addObjectsFromNSArray(const std::vector<RefPtr<Object>>& objects);
    void insertObject(Object* object, unsigned int index);
    void removeLastObject();
    void removeObject(Object* object);
    void removeObjectAtIndex(unsigned int index);
    void removeObjectsInArray(const CCArray* other);
    void removeAllObjects();
    void fastRemoveObjectAtIndex(unsigned int index);
    void fastRemoveObject(Object* object);
    void makeObjectsPerformSelector(const SEL_CallFunc& selector);
    void makeObjectsPerformSelector(const Selector<Object*>& selector, Object* object);

    // A shallow copy (held by the release pool); its elements are held once more.
    CCArray* copy() const;

    // In-order iteration over the array's own slots. Callers do not add or
    // remove elements while iterating.
    Object** begin() const { return data_->items; }
    Object** end() const { return data_->items + data_->count; }

    ccArray* data() const { return data_; }

private:
    ccArray* data_;
};
