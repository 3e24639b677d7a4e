// Storage for the nodes of the trees: fixed-size slots carved from large blocks.
// A tree over n points has about 2n nodes, which the general allocator would
// each give a header and round up (a 24-byte leaf takes 32 bytes, a 56-byte
// split node 64): a quarter of a tree's memory. The slots of one size share a
// free list; all blocks go back once no slot of that size is in use, which
// happens at the end of every estimation. Not thread-safe, like the searches.
#ifndef ORVANE_ANN_NODE_POOL_H
#define ORVANE_ANN_NODE_POOL_H

#include <cstddef>
#include <new>

template <std::size_t Size>
class NodePool {
    static_assert(Size >= sizeof(void*) && Size % alignof(double) == 0 && Size % alignof(void*) == 0,
                  "a slot must hold a free-list link and keep doubles aligned");

public:
    static void* allocate() {
        if (free_ == nullptr) grow();
        void* slot = free_;
        free_ = *static_cast<void**>(slot);
        ++live_;
        return slot;
    }

    // Slots handed out and not yet released: what a leak check of the nodes
    // looks at, since slots still held are never reported by a leak detector
    // (their blocks stay reachable from here).
    static std::size_t inUse() { return live_; }

    static void release(void* slot) {
        *static_cast<void**>(slot) = free_;
        free_ = slot;
        if (--live_ == 0) releaseBlocks();
    }

private:
    static constexpr std::size_t kSlotsPerBlock = 8192;

    // A block starts with the link to the previous block, then its slots.
    static void grow() {
        constexpr std::size_t header = (sizeof(void*) + Size - 1) / Size * Size;
        char* block = static_cast<char*>(::operator new(header + kSlotsPerBlock * Size));
        *reinterpret_cast<void**>(block) = blocks_;
        blocks_ = block;
        for (std::size_t i = kSlotsPerBlock; i-- > 0;) {
            void* slot = block + header + i * Size;
            *static_cast<void**>(slot) = free_;
            free_ = slot;
        }
    }

    static void releaseBlocks() {
        while (blocks_ != nullptr) {
            void* next = *static_cast<void**>(blocks_);
            ::operator delete(blocks_);
            blocks_ = next;
        }
        free_ = nullptr;
    }

    inline static void* free_ = nullptr;
    inline static void* blocks_ = nullptr;
    inline static std::size_t live_ = 0;
};

// Class-specific allocation through the pool of the class's own size; a class
// derived from it, of another size, gets the general allocator.
#define ANN_POOLED_NODE(Class)                                                        \
    static void* operator new(std::size_t size) {                                     \
        return size == sizeof(Class) ? NodePool<sizeof(Class)>::allocate()            \
                                     : ::operator new(size);                          \
    }                                                                                 \
    static void operator delete(void* p, std::size_t size) {                          \
        if (size == sizeof(Class)) {                                                  \
            NodePool<sizeof(Class)>::release(p);                                      \
        } else {                                                                      \
            ::operator delete(p);                                                     \
        }                                                                             \
    }

#endif
