# The limits every run uses, sourced by run.sh and smoke.sh. Pixel memory is refused above
# 2 GB, and each load may use 64 MB beyond the pixels it declares (FuzzSupport.h checks that
# exactly); the sanitizers' own overhead is on top, hence the RSS limit. The time limit is a
# second per megabyte of input, with room for the sanitizers' slowdown (inputs stay under
# 1 MB): a header of a few bytes may declare nearly 2 GB of pixels, which a release build
# maps in milliseconds but whose shadow memory the address sanitizer spends seconds setting
# up, over ten on a busy machine.
fuzz_options=(-rss_limit_mb=3072 -malloc_limit_mb=2112 -timeout=25)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
