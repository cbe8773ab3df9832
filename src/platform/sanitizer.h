#pragma once
// Whether this build runs under AddressSanitizer, and the marking of memory that the program
// hands out itself (not through malloc): the sanitizer then reports reads and writes of
// parts that are not in use. Without the sanitizer the marks cost nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUILL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUILL_ADDRESS_SANITIZER
#define QUILL_ADDRESS_SANITIZER 0
#endif

#if QUILL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace plat {

// Any access to the bytes is reported until they are marked in use again.
inline void MarkUnused(const volatile void* memory, size_t size) {
#if QUILL_ADDRESS_SANITIZER
  __asan_poison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

inline void MarkInUse(const volatile void* memory, size_t size) {
#if QUILL_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(memory, size);
#else
  (void)memory;
  (void)size;
#endif
}

// An object the program leaves allocated on purpose (with what it owns) is no leak.
inline void KeepUntilExit(const void* object) {
#if QUILL_ADDRESS_SANITIZER
  if (object) __lsan_ignore_object(object);
#else
  (void)object;
#endif
}

}  // namespace plat
