/* Computes a table of sines and a polynomial on the DSP with libcalvix and
 * prints them beside the host's own values. Needs a running talvord. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "calvix.h"
#include "talvor_version.h"

static void usage(void) {
    printf(
        "usage: calvix_tables [POINTS]\n"
        "Prints sin(x) for POINTS angles from 0 to 2 pi (default 16) and\n"
        "p(t) = 1 - 3t + 0.5t^3 for POINTS values of t from -2 to 2, each computed\n"
        "by the DSP with libcalvix, beside the host's value and the difference.\n"
        "Needs talvord (or a board) and no other program holding it.\n");
}

int main(int argc, char** argv) {
    /* The version and unknown-option checks run first, so they work with any number of arguments. */
    if (talvor_version_requested(argc, argv, "calvix_tables")) return 0;
    if (talvor_unknown_long_option(argc, argv, "calvix_tables")) return 1;
    int points = 16;
    if (argc > 2) {
        usage();
        return 1;
    }
    if (argc == 2) {
        if (strcmp(argv[1], "--help") == 0) {
            usage();
            return 0;
        }
        char* end = NULL;
        long value = strtol(argv[1], &end, 10);
        /* An empty argument leaves end at its start with *end at '\0', but strtol returns 0, which
           the lower bound then rejects. */
        if (*end != '\0' || value < 1 || value > 100000) {
            fprintf(stderr, "calvix_tables: POINTS must be a number from 1 to 100000\n");
            return 1;
        }
        points = (int)value;
    }
    if (!init_calvix()) {
        fprintf(stderr, "calvix_tables: the board cannot be used: %s\n", calvix_error_text());
        return 1;
    }

    /* This one buffer holds the sine table first and the polynomial table afterwards. */
    float* y = malloc(sizeof(float) * (size_t)points);
    if (y == NULL) return 1;
    const float pi = 3.14159265358979f;
    /* The angles run from 0 up to one step short of 2 pi: with 16 points the step is about 0.3927
       and the last angle is 15 steps. */
    const float step = 2 * pi / (float)points;
    if (!sin_array(0.0f, step, y, points)) {
        fprintf(stderr, "calvix_tables: no sine table: %s\n", calvix_error_text());
        free(y);
        return 1;
    }
    printf("%8s  %14s  %14s  %10s\n", "x", "DSP sin(x)", "host sin(x)", "difference");
    for (int i = 0; i < points; ++i) {
        /* The angle is rebuilt in double from the float step, so the host's sin uses the same
           angles the DSP was given. */
        const double x = (double)step * i;
        printf("%8.5f  %14.8f  %14.8f  %10.2e\n", x, y[i], sin(x), y[i] - sin(x));
    }

    /* Coefficients from the constant term up: 1, −3t, 0t², 0.5t³, the same p(t) as computed on the
       host below. */
    const float a[4] = {1.0f, -3.0f, 0.0f, 0.5f};
    /* Dividing by points − 1 puts the last t exactly at 2: with 5 points the step is 1 and t runs
       −2, −1, 0, 1, 2. With one point the divisor is 1 and only t = −2 is used. */
    const float start = -2.0f, t_step = 4.0f / (float)(points > 1 ? points - 1 : 1);
    if (!poly_array(a, 4, start, t_step, y, points)) {
        fprintf(stderr, "calvix_tables: no polynomial: %s\n", calvix_error_text());
        free(y);
        return 1;
    }
    printf("\n%8s  %14s  %14s  %10s\n", "t", "DSP p(t)", "host p(t)", "difference");
    for (int i = 0; i < points; ++i) {
        const double t = start + (double)t_step * i;
        const double p = 1 - 3 * t + 0.5 * t * t * t;
        printf("%8.5f  %14.8f  %14.8f  %10.2e\n", t, y[i], p, y[i] - p);
    }
    free(y);
    return 0;
}
