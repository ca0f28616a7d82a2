// The skin library that the kill tests' launcher (orvix-next-start-probe) loads as
// "Interface.dll": a real shared object, so that a half-written one fails to load.
extern "C" __attribute__((visibility("default"))) int OrvixProbeSkin() {
    return 1;
}
