#pragma once
// The publisher's public keys that this launcher was built with (base64 Ed25519 keys).
// None: releases are taken unsigned, as the publisher's servers have always served
// them. One or more: only what one of them signed is taken (two let a publisher roll
// over to a new key). Defined by the program's keys library, chosen when it is linked.

#include <string>
#include <vector>

const std::vector<std::string>& BuiltInPublisherKeys();

// The keys in a build setting's text: base64 keys separated by blanks, commas or
// semicolons.
std::vector<std::string> ParsePublisherKeys(const std::string& text);
