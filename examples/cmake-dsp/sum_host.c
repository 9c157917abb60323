/* Loads its own DSP program (sum.dsp, assembled by the build into sum.dsh)
 * onto the board, starts it and prints the sum it stores (the program goes
 * on adding up and counting its rounds). Needs a running
 * talvord (see TALVOR_DEVICE_DIR). */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "sum.dsc" /* DSP_result: where the program stores the sum */
#include "sum.dsh" /* sum_dsh[]: the program's image */
#include "talvor.h"

int main(int argc, char** argv) {
    if (argc > 1 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf(
            "usage: sum_host\n"
            "Runs a DSP program that adds up 1 to 16 and prints its result (136).\n");
        return 0;
    }
    if (!TALVOR_Init()) {
        char why[256];
        TALVOR_OpenFailureText(why, sizeof why);
        fprintf(stderr, "sum_host: the board cannot be used: %s\n", why);
        return 1;
    }
    if (!TALVOR_KvHexLoad(sum_dsh) || !TALVOR_Go()) {
        fprintf(stderr, "sum_host: loading or starting the DSP program failed\n");
        return 1;
    }
    /* The program spins once it has stored the sum: wait up to 5 s for it. */
    uint32_t result = 0;
    for (int tries = 0; tries < 500 && result == 0; ++tries) {
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
        if (!TALVOR_Get(DSP_result, &result, 4)) {
            fprintf(stderr, "sum_host: reading DSP memory failed\n");
            return 1;
        }
    }
    TALVOR_Halt();
    TALVOR_Close();
    if (result == 0) {
        fprintf(stderr, "sum_host: the DSP program stored no result within 5 s\n");
        return 1;
    }
    printf("sum computed by the DSP: %u\n", (unsigned)result);
    return 0;
}
