// A password provider for the tests: answers as TUIKELO_TEST_PASSWORD_ANSWER says ("1" is the
// right password) and writes a line for each check (the length of the password it was given)
// to TUIKELO_TEST_PROVIDER_LOG.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) bool CheckScreenSavePwd(const char*,
                                                                         std::size_t Length) {
    if (const char* Log = std::getenv("TUIKELO_TEST_PROVIDER_LOG")) {
        if (FILE* F = std::fopen(Log, "a")) {
            std::fprintf(F, "%zu\n", Length);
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
