// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine. Everything the game does happens on the worker threads.

int main (int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
