// Replaces every form of the global operator new and delete for the test
// program whose one source file includes this header (after defining
// HeapAllocate): each allocation is HeapAllocate(size), a block from malloc
// or std::bad_alloc, and every block goes back to free.  All forms are
// replaced, so no block crosses from one allocator to another (a
// sanitizer's own operators included).
#pragma once

#include <cstdlib>
#include <new>

void* HeapAllocate(std::size_t size);

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return HeapAllocate(size); }
void* operator new[](std::size_t size) { return HeapAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return HeapAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
