#pragma once
// The classes a reader may create from an archive, found by exact (case-sensitive)
// name. The nine classes of the catalogue and the text table are in it from the
// first use on; further classes are registered at start-up, before any archive is
// read, so lookups need no lock.

#include <string_view>

#include "formats/Object.h"

class CClassRegistry {
public:
    // Makes sure the nine classes are registered (they are from the first call of any
    // function here); call it at start-up.
    static void AfxClassInit();
    // False when another class of the same name is registered already.
    static bool Register(const CRuntimeClass* cls);
    static const CRuntimeClass* Find(std::string_view name);
};
