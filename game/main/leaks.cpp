// What the leak checker of sanitized builds leaves alone.
//
// The window system and the GL driver stay loaded until the process ends
// (the game window comes and goes, the library does not), and some of what
// they allocate at start-up is only reachable from inside them. Those are
// not the program's leaks; everything the program allocates itself is
// still checked.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KS_LEAK_CHECKED 1
#endif

#ifdef KS_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libGLdispatch\n"
           "leak:libglapi\n"
           "leak:libgallium\n"
           "leak:_dri.so\n"
           "leak:libLLVM\n";
}

// Standard error belongs to the program's own messages.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif
