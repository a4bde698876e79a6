#pragma once

// Set where this file is compiled under AddressSanitizer or ThreadSanitizer:
// g++ says so with __SANITIZE_*__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_UNDER_SANITIZER 1
#endif
#endif
