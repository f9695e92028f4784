/*
 * Keeps an array of quads in client memory and draws the leading ones with one indexed call.
 * Editing methods change only that array and the count; drawNumberOfQuads copies the quads into
 * the vertex buffer just before drawing. The index pattern depends on the slot number alone, so it
 * is rebuilt only when the capacity changes. The counted quads occupy slots 0 to totalQuads_ - 1,
 * and inserting or removing shifts the ones behind to keep that range unbroken.
 */
#include "CCTextureAtlas.h"

#include "Assert.h"
#include "CCTextureCache.h"
#include "ClassName.h"
#include "Log.h"

#include <cstdlib>
#include <cstring>

CCTextureAtlas::CCTextureAtlas() = default;

CCTextureAtlas::~CCTextureAtlas()
{
    // Both arrays come from the malloc family, because resizeCapacity uses realloc on them; a
    // block given to setQuads must do so too.
    std::free(quads_);
    std::free(indices_);
    if (buffersVBO_[0] || buffersVBO_[1]) glDeleteBuffers(2, buffersVBO_);
}

bool CCTextureAtlas::initWithFile(const std::string& file, unsigned capacity)
{
    // The cache returns its texture without passing on a reference; texture_ takes one of its own
    // in initWithTexture.
    CCTexture2D* texture = CCTextureCache::sharedTextureCache()->addImage(file);
    if (!texture) return false;
    return initWithTexture(texture, capacity);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned capacity)
{
    // Each quad has four vertices, so 16384 quads use indices 0 to 65535, the full range of a
    // GLushort.
    if (capacity > kCCTextureAtlasMaxQuads) {
        CCLog("CCTextureAtlas: a capacity of %u quads is more than 16-bit indices address (%u)", capacity,
              kCCTextureAtlasMaxQuads);
        return false;
    }
    capacity_ = capacity;
    totalQuads_ = 0;
    texture_ = texture;

    // A capacity of 0 leaves both arrays null; a later resizeCapacity can still grow them, since
    // realloc on null allocates.
    if (capacity > 0) {
        quads_ = static_cast<ccV3F_C4B_T2F_Quad*>(std::calloc(capacity, sizeof(ccV3F_C4B_T2F_Quad)));
        indices_ = static_cast<GLushort*>(std::calloc(static_cast<std::size_t>(capacity) * 6, sizeof(GLushort)));
        if (!quads_ || !indices_) {
            // One of the two may have succeeded; free ignores the null one. Clearing the fields
            // keeps the destructor from freeing a block twice.
            std::free(quads_);
            std::free(indices_);
            quads_ = nullptr;
            indices_ = nullptr;
            capacity_ = 0;
            return false;
        }
    }

    glGenBuffers(2, buffersVBO_);
    initIndices();
    return true;
}

std::string CCTextureAtlas::description() const
{
    return stringWithFormat("<%s = %08lX | totalQuads =  %i>", classNameOf(this).c_str(),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(totalQuads_));
}

void CCTextureAtlas::initIndices()
{
    // Two triangles per quad that share the edge between vertices 1 and 2. Quad 1 has base 4 and
    // gets 4, 5, 6 and 7, 6, 5.
    for (unsigned i = 0; i < capacity_; ++i) {
        GLushort* six = indices_ + i * 6;
        const GLushort base = static_cast<GLushort>(i * 4);
        six[0] = base;
        six[1] = static_cast<GLushort>(base + 1);
        six[2] = static_cast<GLushort>(base + 2);
        six[3] = static_cast<GLushort>(base + 3);
        six[4] = static_cast<GLushort>(base + 2);
        six[5] = static_cast<GLushort>(base + 1);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Sizes the vertex buffer for the full capacity. Drawing uses glBufferSubData, which cannot
    // enlarge it, so this has to run again after every resize.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * capacity_), quads_, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * capacity_), indices_,
                 GL_STATIC_DRAW);
    // Unbound so that code drawing from client arrays, such as CCTexture2D::drawInRect, does not
    // have its pointers read as buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index)
{
    CCAssert(index < capacity_, "updateQuadWithTexture: Invalid index");
    // Writing past the counted range extends it: with 3 quads, an update at index 5 makes the
    // count 6, and slots 3 and 4 are drawn with whatever they hold.
    if (index + 1 > totalQuads_) totalQuads_ = index + 1;
    quads_[index] = *quad;
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad* quad, unsigned index)
{
    CCAssert(index < capacity_, "insertQuadWithTexture: Invalid index");
    // Past the end there is nothing to shift and the slots between would be
    // counted without having been written.
    CCAssert(index <= totalQuads_, "insertQuadWithTexture: Invalid index");
    // Checked before the count changes, so a refused insert leaves the atlas
    // as it was.
    CCAssert(totalQuads_ + 1 <= capacity_, "invalid totalQuads");
    // With 5 quads and index 2, quads 2 to 4 move to 3 to 5. The ranges overlap, hence memmove.
    // `quad` is read only after the shift, so it must not point into the part that moves.
    const unsigned remaining = totalQuads_ - index;
    ++totalQuads_;
    if (remaining > 0) std::memmove(&quads_[index + 1], &quads_[index], remaining * sizeof(ccV3F_C4B_T2F_Quad));
    quads_[index] = *quad;
}

void CCTextureAtlas::insertQuadFromIndex(unsigned oldIndex, unsigned newIndex)
{
    CCAssert(newIndex < totalQuads_, "insertQuadFromIndex:atIndex: Invalid index");
    CCAssert(oldIndex < totalQuads_, "insertQuadFromIndex:atIndex: Invalid index");
    if (oldIndex == newIndex) return;

    // Copied out first, because the shift overwrites this slot.
    const ccV3F_C4B_T2F_Quad moving = quads_[oldIndex];
    // Only the quads between the two slots move. From 4 to 1, quads 1 to 3 go up one place; from 1
    // to 4, quads 2 to 4 go down one.
    if (newIndex < oldIndex)
        std::memmove(&quads_[newIndex + 1], &quads_[newIndex], (oldIndex - newIndex) * sizeof(ccV3F_C4B_T2F_Quad));
    else
        std::memmove(&quads_[oldIndex], &quads_[oldIndex + 1], (newIndex - oldIndex) * sizeof(ccV3F_C4B_T2F_Quad));
    quads_[newIndex] = moving;
}

void CCTextureAtlas::removeQuadAtIndex(unsigned index)
{
    CCAssert(index < totalQuads_, "removeQuadAtIndex: Invalid index");
    // With 5 quads and index 1, three remain behind it and move from 2 to 4 down to 1 to 3. The
    // last slot keeps its old bytes but is no longer counted.
    const unsigned remaining = totalQuads_ - 1 - index;
    if (remaining > 0) std::memmove(&quads_[index], &quads_[index + 1], remaining * sizeof(ccV3F_C4B_T2F_Quad));
    --totalQuads_;
}

bool CCTextureAtlas::resizeCapacity(unsigned newCapacity)
{
    if (newCapacity == capacity_) return true;
    if (newCapacity > kCCTextureAtlasMaxQuads) {
        CCLog("CCTextureAtlas: a capacity of %u quads is more than 16-bit indices address (%u)", newCapacity,
              kCCTextureAtlasMaxQuads);
        return false;
    }

    ccV3F_C4B_T2F_Quad* newQuads = nullptr;
    GLushort* newIndices = nullptr;
    if (newCapacity > 0) {
        // realloc keeps the quads that fit and leaves the added tail uninitialised; the loop
        // further down clears it. The fields are not updated until both results are known.
        newQuads = static_cast<ccV3F_C4B_T2F_Quad*>(std::realloc(quads_, newCapacity * sizeof(ccV3F_C4B_T2F_Quad)));
        newIndices = static_cast<GLushort*>(std::realloc(indices_, static_cast<std::size_t>(newCapacity) * 6 * sizeof(GLushort)));
    } else {
        // Freed outright, since what realloc does with a size of 0 depends on the implementation.
        std::free(quads_);
        std::free(indices_);
    }

    if (newCapacity > 0 && (!newQuads || !newIndices)) {
        // Whichever block moved is the one to free; the other is still the old one.
        std::free(newQuads ? newQuads : quads_);
        std::free(newIndices ? newIndices : indices_);
        quads_ = nullptr;
        indices_ = nullptr;
        capacity_ = totalQuads_ = 0;
        return false;
    }

    // capacity_ must still be the old value here: growing from 10 to 15 clears slots 10 to 14, and
    // shrinking clears none.
    for (unsigned i = capacity_; i < newCapacity; ++i) newQuads[i] = ccV3F_C4B_T2F_Quad{};
    // Shrinking discards the quads at the end, so the count must not stay above the capacity.
    if (totalQuads_ > newCapacity) totalQuads_ = newCapacity;
    capacity_ = newCapacity;
    quads_ = newQuads;
    indices_ = newIndices;
    // Reallocates both GL buffers to match the new arrays and writes the indices for the added
    // slots.
    initIndices();
    return true;
}

void CCTextureAtlas::drawQuads() { drawNumberOfQuads(totalQuads_); }

void CCTextureAtlas::drawNumberOfQuads(unsigned n)
{
    // Never send more quads than the array holds.
    if (n > capacity_) n = capacity_;
    glBindTexture(GL_TEXTURE_2D, texture_ ? texture_->name() : 0);

    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Sent again at every draw, so edits made through quads() need no notice to the atlas. Just
    // the first n quads are copied.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sizeof(ccV3F_C4B_T2F_Quad) * n), quads_);
    constexpr GLsizei stride = sizeof(ccV3F_C4B_T2F);
    // With a vertex buffer bound, these pointers are byte offsets from its start. The stride is
    // one vertex, as the four vertices of a quad lie one after another.
    glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV3F_C4B_T2F, vertices)));
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV3F_C4B_T2F, colors)));
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const GLvoid*>(offsetof(ccV3F_C4B_T2F, texCoords)));

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    // The null pointer means offset 0 in the bound index buffer. Ten quads draw 60 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr);

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
