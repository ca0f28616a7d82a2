// A skin library of another interface version: it answers with its version and makes
// nothing.
class ISkinHost;
class CMyBrush;

extern "C" __attribute__((visibility("default"))) int CreateMyBrush(int, ISkinHost*, CMyBrush** brush) {
    if (brush) *brush = nullptr;
    return 999;
}
