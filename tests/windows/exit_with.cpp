// exit_with CODE [ARGS...]: prints its arguments, one per line, writes one line to standard
// error, and exits with CODE. Used to check tests/support/wine-run.sh.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        printf("argument %d: [%s]\n", i, argv[i]);
    fprintf(stderr, "standard error\n");
    return argc > 1 ? atoi(argv[1]) : 0;
}
