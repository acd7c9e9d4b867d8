// A stand-in for an optional library that a program loads by file name (standin.dll).
#if defined(_WIN32)
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

STANDIN_EXPORT int StandInAnswer(void) {
    return 42;
}
