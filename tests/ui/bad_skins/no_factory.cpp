// A shared library named like the skin library that exports something else.
extern "C" __attribute__((visibility("default"))) int CreateSomethingElse() { return 1; }
