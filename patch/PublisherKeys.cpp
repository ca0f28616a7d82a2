/*
 * Splits the key text set at build time into a list; an empty text gives no keys.
 */
#include "patch/PublisherKeys.h"

#ifndef ORVIX_PUBLISHER_KEYS
#define ORVIX_PUBLISHER_KEYS ""
#endif

std::vector<std::string> ParsePublisherKeys(const std::string& text) {
    std::vector<std::string> keys;
    std::string key;
    // The added blank ends the last key; runs of separators add none: "a, b" gives two keys.
    for (char c : text + " ") {
        if (c == ' ' || c == ',' || c == ';' || c == '\t' || c == '\n') {
            if (!key.empty()) keys.push_back(key);
            key.clear();
        } else {
            key += c;
        }
    }
    return keys;
}

const std::vector<std::string>& BuiltInPublisherKeys() {
    static const std::vector<std::string> keys = ParsePublisherKeys(ORVIX_PUBLISHER_KEYS);
    return keys;
}
