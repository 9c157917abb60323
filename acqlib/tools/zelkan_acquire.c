/* zelkan-acquire: acquires a few buffers through libzelkan and prints what
 * each channel held. A starting point for acquisition programs, and a quick
 * look at what the board (or its model) delivers. */
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "talvor.h"
#include "talvor_version.h"
#include "zelkan.h"

/* Two buffers must fit in DSP memory above 0x1000 (16 MiB, 24-bit addresses). */
#define MAX_BUFFER_BYTES ((0x1000000L - 0x1000L) / 2)
/* Caps the --points parser. MAX_BUFFER_BYTES adds a lower cap for many channels, which is checked
   after parsing. */
#define MAX_POINTS 1000000L
#define MAX_BUFFERS 1000000L

/* Used for --help on stdout. The error messages only refer to it. */
static void usage(FILE* out) {
    fputs(
        "usage: zelkan-acquire [options]\n"
        "Acquires buffers from the ZELKAN board through the TALVOR DSP and prints,\n"
        "per buffer, each channel's mean, minimum and maximum.\n"
        "  --channels LIST   A/D channels 0 to 63 in row order, e.g. 0,5,9 (default 0,1,2,3)\n"
        "  --points N        samples per channel in a buffer, 1 to 1000000 as long as two\n"
        "                    buffers fit in DSP memory (default 500)\n"
        "  --rate SPS        wanted samples per second per channel, above 0 (default 1000);\n"
        "                    the nearest rate the board can make is used, and said so\n"
        "  --tail T          filter decay per output sample, 0 to 1 (default 0.5)\n"
        "  --buffers N       buffers to acquire, 1 to 1000000 (default 4)\n"
        "  --ticks N         the board's timing jumper, 72 to 4097 (default 72)\n"
        "  --help            show this text\n"
        "The board service talvord must be running (see TALVOR_DEVICE_DIR).\n",
        out);
}

/* Always returns 0, so a parser can return its result directly as failure. */
static int bad_value(const char* option, const char* value, const char* why) {
    fprintf(stderr, "zelkan-acquire: %s %s: %s (see --help)\n", option, value, why);
    return 0;
}

/* Splits decimal numbers on commas, filling list and count. "0,5,9" gives {0, 5, 9} and count 3. A
   trailing comma is accepted: "1," gives count 1. "1,,2" fails at the empty field. An empty string
   fails with "give at least one channel". On error, list and count keep what was parsed so far. */
static int parse_list(const char* option, const char* text, int32_t* list, int32_t* count) {
    const char* start = text;
    *count = 0;
    while (*text) {
        char* end = NULL;
        errno = 0;
        long channel = strtol(text, &end, 10);
        /* errno catches a strtol overflow. The number must end at a comma or at the end of the
           text. */
        if (end == text || errno != 0 || (*end != ',' && *end != '\0'))
            return bad_value(option, start, "give channel numbers 0 to 63 separated by commas");
        if (channel < 0 || channel > 63)
            return bad_value(option, start, "channel numbers run from 0 to 63");
        /* Checked before duplicates, so a 65th entry is refused with this message even when it
           repeats an earlier channel. */
        if (*count >= 64) return bad_value(option, start, "at most 64 channels");
        for (int32_t i = 0; i < *count; ++i) {
            if (list[i] == channel) return bad_value(option, start, "a channel is listed twice");
        }
        list[(*count)++] = (int32_t)channel;
        text = end;
        if (*text == ',') ++text;
    }
    return *count > 0 ? 1 : bad_value(option, start, "give at least one channel");
}

static int parse_int(const char* option, const char* text, long min, long max, long* value) {
    char* end = NULL;
    errno = 0;
    long parsed = strtol(text, &end, 10);
    char why[96];
    /* The whole word must be consumed, so "12x" stops at 'x' and is refused. strtol still accepts
       leading spaces and a sign. */
    if (end == text || *end || errno != 0 || parsed < min || parsed > max) {
        snprintf(why, sizeof why, "give a whole number from %ld to %ld", min, max);
        return bad_value(option, text, why);
    }
    *value = parsed;
    return 1;
}

/* min_open leaves min itself out of the range: --rate passes 1, so 0 is refused, while --tail
   passes 0, so 0 is accepted. */
static int parse_float(const char* option, const char* text, float min, float max, int min_open,
                       float* value) {
    char* end = NULL;
    errno = 0;
    float parsed = strtof(text, &end);
    char why[96];
    /* isfinite refuses the "inf" and "nan" words that strtof accepts. */
    if (end == text || *end || errno != 0 || !isfinite(parsed) || parsed > max ||
        (min_open ? parsed <= min : parsed < min)) {
        /* A max of 1e30 or more counts as no upper bound; only --rate passes one (3.4e38), so its
           message gives only the lower bound. */
        if (max >= 1e30f)
            snprintf(why, sizeof why, "give a number above %g", (double)min);
        else
            snprintf(why, sizeof why, "give a number from %g to %g", (double)min, (double)max);
        return bad_value(option, text, why);
    }
    *value = parsed;
    return 1;
}

static void pause_ms(long ms) {
    /* Splits milliseconds into seconds and nanoseconds: 1500 becomes {1, 500000000}. A sleep that
       a signal interrupts ends early and is not resumed. */
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* Why the device could not be opened or the board did not answer. */
static void explain_init_failure(int opened) {
    /* If the device was not opened, the library explains why. If it was opened, Init failed, and
       the message names the base port mirrors in use. */
    char why[512];
    if (!opened) {
        TALVOR_OpenFailureText(why, (int)sizeof why);
        fprintf(stderr, "zelkan-acquire: cannot open the TALVOR device: %s\n", why);
    } else {
        fprintf(stderr,
                "zelkan-acquire: ZELKAN_Init failed: no TALVOR board answers at BaseIo 0x%X, "
                "BaseSel 0x%X (check the service's board ports)\n",
                TALVOR_BaseIo, TALVOR_BaseSel);
    }
}

/* A failed PIR read reads as -1; the program only ever writes 1 or 2. */
static int channel_lost(int ready) {
    /* 0 means no buffer is waiting, and 1 or 2 names a full buffer. Any other value means the
       channel is gone. */
    return ready < 0 || ready > 2;
}

/* taken is the number of buffers already shown. The function closes the board and returns 1 for
   main to return; the caller frees the sample buffer first. */
static int lost(long taken) {
    fprintf(stderr,
            "zelkan-acquire: the channel to the board service was lost after %ld buffers "
            "(talvord stopped or was killed); stopping\n",
            taken);
    ZELKAN_Close();
    return 1;
}

int main(int argc, char** argv) {
    /* A version request is handled before any option is parsed. */
    if (talvor_version_requested(argc, argv, "zelkan-acquire")) return 0;
    int32_t list[64] = {0, 1, 2, 3};
    int32_t channels = 4;
    long points = 500, buffers = 4, ticks = 72;
    float sps = 1000.0f, tail = 0.5f;
    /* Each option takes a value: two words a step. */
    for (int i = 1; i < argc; i += 2) {
        /* Values are skipped two words at a time, so "--points --help" takes --help as the value
           of --points, and --help only works where an option is expected. */
        const char* arg = argv[i];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        /* The name is checked before the value, so a lone "--bogus" is reported as unknown rather
           than as missing its value. */
        const int known = !strcmp(arg, "--channels") || !strcmp(arg, "--points") ||
                          !strcmp(arg, "--buffers") || !strcmp(arg, "--ticks") ||
                          !strcmp(arg, "--rate") || !strcmp(arg, "--tail");
        if (!known) {
            fprintf(stderr, "zelkan-acquire: unknown option %s (see --help)\n", arg);
            return 1;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "zelkan-acquire: %s needs a value (see --help)\n", arg);
            return 1;
        }
        const char* value = argv[i + 1];
        int ok;
        /* A later option overrides an earlier one. --channels replaces the whole list. */
        if (!strcmp(arg, "--channels"))
            ok = parse_list(arg, value, list, &channels);
        else if (!strcmp(arg, "--points"))
            ok = parse_int(arg, value, 1, MAX_POINTS, &points);
        else if (!strcmp(arg, "--buffers"))
            ok = parse_int(arg, value, 1, MAX_BUFFERS, &buffers);
        else if (!strcmp(arg, "--ticks"))
            ok = parse_int(arg, value, 72, 4097, &ticks);
        else if (!strcmp(arg, "--rate"))
            ok = parse_float(arg, value, 0.0f, 3.4e38f, 1, &sps);
        else
            ok = parse_float(arg, value, 0.0f, 1.0f, 0, &tail);
        if (!ok) return 1;
    }
    /* Each row holds one 2-byte sample per channel. With 4 channels the cap is 8386560 / 8 =
       1048320, so the 1000000 limit applies first. With 64 channels the cap is 65520. */
    const long max_points = MAX_BUFFER_BYTES / (2L * channels);
    if (points > max_points) {
        fprintf(stderr,
                "zelkan-acquire: --points %ld: with %d channels give 1 to %ld (two buffers "
                "must fit in DSP memory)\n",
                points, channels, max_points);
        return 1;
    }

    int32_t count = 0, used_ticks = 0;
    float true_sps = 0, coeff = 0, scale = 0, highest = 0;
    ZELKAN_NTimingTicks((int32_t)ticks, &used_ticks);
    /* The rate at count 0 is the tool's highest rate for this many channels. */
    ZELKAN_NCountToSps(channels, 0, &highest);
    /* The wanted rate becomes a count, and the count is turned back into the rate actually made,
       which is what the summary line prints. */
    ZELKAN_SpsToNCount(channels, sps, &count);
    ZELKAN_NCountToSps(channels, count, &true_sps);
    /* A count at the top of its range: the rate is below what the timebase divides down to. */
    if (count >= 0x7FFFFFFE || true_sps <= 0) {
        fprintf(stderr, "zelkan-acquire: --rate %g: too low for the board's timebase\n",
                (double)sps);
        return 1;
    }
    /* Only a notice: the count was already chosen from the requested rate. */
    if (sps > highest) {
        printf("--rate %g is above the highest rate for %d channels: using %.3f samples/s\n",
               (double)sps, channels, (double)highest);
    }
    /* The filter coefficient comes from the count and the decay. The scale is then derived from
       the coefficient. */
    ZELKAN_TailToCoeff(count, tail, &coeff);
    ZELKAN_NormalizeScale(coeff, &scale);
    /* Bytes in one buffer, used both for the allocation and as the size given to each GetData. */
    const int32_t bytes = ZELKAN_BufferSize(channels, (int32_t)points, NULL);
    printf("%d channels, %.3f samples/s each (count %d), filter coefficient %.6f, %ld points\n",
           channels, (double)true_sps, count, (double)coeff, points);
    /* Flushed so the summary line comes out before any error text on stderr. */
    fflush(stdout);

    const int opened = ZELKAN_Open();
    /* Init runs only if the open succeeded. explain_init_failure uses opened to tell the two
       failures apart. */
    if (!opened || !ZELKAN_Init(channels, (int32_t)points, count, coeff, scale, list)) {
        explain_init_failure(opened);
        ZELKAN_Close();
        return 1;
    }
    /* Allocated after Init, so a failed allocation has to close the board. */
    int16_t* samples = malloc((size_t)bytes);
    if (samples == NULL) {
        fprintf(stderr, "zelkan-acquire: no memory for a buffer of %d bytes\n", bytes);
        ZELKAN_Close();
        return 1;
    }
    /* The time one buffer takes to fill. The tool polls at a tenth of it: 500 points at 1000
       samples/s is 0.5 s, giving 50 ms, with at least 1 ms. */
    const double buffer_seconds = points / (double)true_sps;
    long poll_ms = (long)(buffer_seconds * 100.0);
    if (poll_ms < 1) poll_ms = 1;
    int status = 0;
    ZELKAN_Start();
    for (long b = 0; b < buffers && status == 0; ++b) {
        int ready = 0;
        for (long waited = 0; (ready = ZELKAN_IsReady()) == 0; waited += poll_ms) {
            /* The limit is three buffer times plus 5 s, in ms: 0.5 s gives 6500 ms. waited counts
               only the sleeps, not the time spent in the ready calls. */
            if (waited > (long)(buffer_seconds * 3000.0) + 5000) {
                fprintf(stderr, "zelkan-acquire: no buffer from the DSP\n");
                ready = -2;
                break;
            }
            pause_ms(poll_ms);
        }
        /* -2 marks a timeout, which no ready read returns. The run still stops, closes and frees
           below, with status 1. */
        if (ready == -2) {
            status = 1;
            break;
        }
        if (channel_lost(ready)) {
            free(samples);
            return lost(b);
        }
        /* Reads the buffer named by ready into samples. */
        ZELKAN_GetData(ready, samples, bytes);
        /* A read that failed leaves the buffer partly stale: never shown. */
        const int again = ZELKAN_IsReady();
        /* A channel lost during the read leaves the copy partly stale, so that buffer is dropped.
           A nonzero answer here means the other buffer has already filled, and the printed line
           reports it as an overflow. */
        if (channel_lost(again)) {
            free(samples);
            return lost(b);
        }
        printf("buffer %ld (DSP buffer %d)%s\n", b + 1, ready,
               again ? "  overflow: the next one was already waiting" : "");
        for (int32_t i = 0; i < channels; ++i) {
            long sum = 0;
            /* Start at the opposite ends of the int16 range, so the first sample sets both. */
            int min = 32767, max = -32768;
            for (long row = 0; row < points; ++row) {
                /* Rows are interleaved in list order: the sample of channel list[i] in row r is at
                   r × channels + i. */
                const int v = samples[row * channels + i];
                sum += v;
                if (v < min) min = v;
                if (v > max) max = v;
            }
            /* points is at least 1, so the mean never divides by zero. */
            printf("  channel %2d  mean %8.1f  min %6d  max %6d\n", list[i], (double)sum / points,
                   min, max);
        }
        fflush(stdout);
    }
    /* Acquisition is stopped before the device is closed. */
    ZELKAN_Stop();
    ZELKAN_Close();
    free(samples);
    return status;
}
