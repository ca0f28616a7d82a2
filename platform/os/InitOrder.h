#pragma once
// The order in which the process-wide objects are built at program load, and (in the
// opposite order) destroyed at exit. Every object of namespace scope whose constructor
// or destructor does work carries one of these; without it the order across source
// files is the linker's, and an object could be used before it is built or after it
// is gone (the update manager's constructor writes the location strings, and the
// worker it ran reads them).
//
// Lower levels are built first. Objects of other libraries (the C++ runtime, libcurl)
// use the default level, which comes after all of these: nothing here may need them
// to be built already, only the C library.
//
//   platform      the module folder override, the message layer, the process observer
//   application   the application object with its skin object
//   engine        the transfer objects, the server catalogue, the patch locations and
//                 launch values
//   manager       the update manager, last: its construction uses all the others

#define ORVIX_INIT_PLATFORM __attribute__((init_priority(1000)))
#define ORVIX_INIT_APPLICATION __attribute__((init_priority(2000)))
#define ORVIX_INIT_ENGINE __attribute__((init_priority(3000)))
#define ORVIX_INIT_MANAGER __attribute__((init_priority(4000)))
