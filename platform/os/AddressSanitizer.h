#pragma once
// ORVIX_ADDRESS_SANITIZER is 1 in a build under AddressSanitizer (g++ or clang), else 0:
// memory that the program carves or maps itself is then taken from the plain allocator
// instead, so that overruns and uses after free are still caught.

#if defined(__SANITIZE_ADDRESS__)
#define ORVIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVIX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVIX_ADDRESS_SANITIZER
#define ORVIX_ADDRESS_SANITIZER 0
#endif
