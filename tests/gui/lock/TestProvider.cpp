// A password provider for the tests: answers as TUIKELO_TEST_PASSWORD_ANSWER says ("1" is the
// right password) and writes the window id it was asked for to TUIKELO_TEST_PROVIDER_LOG.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) bool VerifyScreenSavePwd(unsigned long Window) {
    if (const char* Log = std::getenv("TUIKELO_TEST_PROVIDER_LOG")) {
        if (FILE* F = std::fopen(Log, "a")) {
            std::fprintf(F, "%lu\n", Window);
            std::fclose(F);
        }
    }
    const char* Answer = std::getenv("TUIKELO_TEST_PASSWORD_ANSWER");
    return Answer && std::strcmp(Answer, "1") == 0;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() {
    return 0;
}
#endif
