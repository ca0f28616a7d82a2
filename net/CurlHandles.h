/*
 * One move-only template holds every kind of libcurl handle here, with the function that frees it
 * as a template parameter. Ownership passes on by a move, which empties the source.
 */
#pragma once
// Owners of libcurl's handles: each frees its handle once, and none can be copied.

#include <curl/curl.h>

#include <utility>

namespace net {

template <typename T, void (*Free)(T*)>
class CCurlHandle {
public:
    CCurlHandle() = default;
    explicit CCurlHandle(T* handle) : m_p(handle) {}
    ~CCurlHandle() { Reset(); }
    CCurlHandle(const CCurlHandle&) = delete;
    CCurlHandle& operator=(const CCurlHandle&) = delete;
    CCurlHandle(CCurlHandle&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CCurlHandle& operator=(CCurlHandle&& other) noexcept {
        // Without this test a self-move would free the handle and leave the owner empty.
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The handle held is freed first, so the new one must be a different handle.
    void Reset(T* handle = nullptr) {
        if (m_p) Free(m_p);
        m_p = handle;
    }

private:
    T* m_p = nullptr;
};

namespace detail {
// Drops the result of curl_multi_cleanup, as Free must return void.
inline void FreeMulti(CURLM* m) {
    curl_multi_cleanup(m);
}
}  // namespace detail

using CCurlEasy = CCurlHandle<CURL, curl_easy_cleanup>;
using CCurlSlist = CCurlHandle<curl_slist, curl_slist_free_all>;
using CCurlUrl = CCurlHandle<CURLU, curl_url_cleanup>;
using CCurlMulti = CCurlHandle<CURLM, detail::FreeMulti>;

}  // namespace net
