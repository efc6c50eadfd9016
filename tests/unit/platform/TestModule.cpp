// Answers 42: proves that the loader reached this module's export.
extern "C" __attribute__((visibility("default"))) int TestAnswer() {
    return 42;
}
