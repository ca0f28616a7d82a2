#pragma once
// Signing for the tests of signed releases, with the test keys of
// tests/fixtures/signing ("old" and "new" are the ones the test launchers trust,
// "other" one they do not).

#include <string>

#include "tests/patch/Publisher.h"

namespace testing_support {

// The base64 signature of `bytes` by the test key `keyName`, made here so that a test
// can sign what the signing tool would refuse to make (an expired manifest, say).
std::string SignWithTestKey(const std::string& keyName, const std::string& bytes);

// Signs the publisher's release (its catalogue, lists, packages and launcher files) with
// orvix-pack sign, as a publisher does, and puts the manifest and its signature beside
// the catalogue. Returns the manifest's text ("" and a test failure when the tool failed).
std::string SignPublishedRelease(CPublisher& publisher, const std::string& keyName, int number,
                                 const std::string& ver);

// Signatures beside the publisher's server lists (the default one and the region's).
void SignPublishedServerLists(CPublisher& publisher, const std::string& keyName);

}  // namespace testing_support
