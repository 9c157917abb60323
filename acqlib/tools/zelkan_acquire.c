/* zelkan-acquire: acquires a few buffers through libzelkan and prints what
 * each channel held. A starting point for acquisition programs, and a quick
 * look at what the board (or its model) delivers. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zelkan.h"

static void usage(FILE* out) {
    fputs(
        "usage: zelkan-acquire [options]\n"
        "Acquires buffers from the ZELKAN board through the TALVOR DSP and prints,\n"
        "per buffer, each channel's mean, minimum and maximum.\n"
        "  --channels LIST   A/D channels in row order, e.g. 0,5,9 (default 0,1,2,3)\n"
        "  --points N        samples per channel in a buffer (default 500)\n"
        "  --rate SPS        wanted samples per second per channel (default 1000)\n"
        "  --tail T          filter decay per output sample, 0 to 1 (default 0.5)\n"
        "  --buffers N       buffers to acquire (default 4)\n"
        "  --ticks N         the board's timing jumper, 72 to 4097 (default 72)\n"
        "  --help            show this text\n",
        out);
}

static int parse_list(const char* text, int32_t* list, int32_t* count) {
    *count = 0;
    while (*text) {
        char* end = NULL;
        long channel = strtol(text, &end, 10);
        if (end == text || channel < 0 || channel > 63 || *count >= 64) return 0;
        list[(*count)++] = (int32_t)channel;
        text = end;
        if (*text == ',')
            ++text;
        else if (*text)
            return 0;
    }
    return *count > 0;
}

static int parse_int(const char* text, long min, long max, long* value) {
    char* end = NULL;
    long parsed = strtol(text, &end, 10);
    if (end == text || *end || parsed < min || parsed > max) return 0;
    *value = parsed;
    return 1;
}

static void pause_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
    int32_t list[64] = {0, 1, 2, 3};
    int32_t channels = 4;
    long points = 500, buffers = 4, ticks = 72;
    float sps = 1000.0f, tail = 0.5f;
    /* Each option takes a value: two words a step. */
    for (int i = 1; i < argc; i += 2) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        int ok = value != NULL;
        if (ok && !strcmp(arg, "--channels"))
            ok = parse_list(value, list, &channels);
        else if (ok && !strcmp(arg, "--points"))
            ok = parse_int(value, 1, 1000000, &points);
        else if (ok && !strcmp(arg, "--buffers"))
            ok = parse_int(value, 1, 1000000, &buffers);
        else if (ok && !strcmp(arg, "--ticks"))
            ok = parse_int(value, 72, 4097, &ticks);
        else if (ok && !strcmp(arg, "--rate"))
            ok = (sps = strtof(value, NULL)) > 0;
        else if (ok && !strcmp(arg, "--tail")) {
            tail = strtof(value, NULL);
            ok = tail >= 0 && tail <= 1;
        } else
            ok = 0;
        if (!ok) {
            fprintf(stderr, "zelkan-acquire: bad option or value: %s\n", arg);
            usage(stderr);
            return 1;
        }
    }

    int32_t count = 0, used_ticks = 0;
    float true_sps = 0, coeff = 0, scale = 0;
    ZELKAN_NTimingTicks((int32_t)ticks, &used_ticks);
    ZELKAN_SpsToNCount(channels, sps, &count);
    ZELKAN_NCountToSps(channels, count, &true_sps);
    ZELKAN_TailToCoeff(count, tail, &coeff);
    ZELKAN_NormalizeScale(coeff, &scale);
    const int32_t bytes = ZELKAN_BufferSize(channels, (int32_t)points, NULL);
    printf("%d channels, %.3f samples/s each (count %d), filter coefficient %.6f, %ld points\n",
           channels, true_sps, count, coeff, points);

    if (!ZELKAN_Init(channels, (int32_t)points, count, coeff, scale, list)) {
        fprintf(stderr, "zelkan-acquire: ZELKAN_Init failed, check the service and settings\n");
        ZELKAN_Close();
        return 1;
    }
    int16_t* samples = malloc((size_t)bytes);
    if (samples == NULL) return 1;
    const double buffer_seconds = points / (double)true_sps;
    long poll_ms = (long)(buffer_seconds * 100.0);
    if (poll_ms < 1) poll_ms = 1;
    ZELKAN_Start();
    for (long b = 0; b < buffers; ++b) {
        int ready = 0;
        for (long waited = 0; (ready = ZELKAN_IsReady()) == 0; waited += poll_ms) {
            if (waited > (long)(buffer_seconds * 3000.0) + 5000) {
                fprintf(stderr, "zelkan-acquire: no buffer from the DSP\n");
                ZELKAN_Stop();
                ZELKAN_Close();
                return 1;
            }
            pause_ms(poll_ms);
        }
        ZELKAN_GetData(ready, samples, bytes);
        printf("buffer %ld (DSP buffer %d)%s\n", b + 1, ready,
               ZELKAN_IsReady() ? "  overflow: the next one was already waiting" : "");
        for (int32_t i = 0; i < channels; ++i) {
            long sum = 0;
            int min = 32767, max = -32768;
            for (long row = 0; row < points; ++row) {
                const int v = samples[row * channels + i];
                sum += v;
                if (v < min) min = v;
                if (v > max) max = v;
            }
            printf("  channel %2d  mean %8.1f  min %6d  max %6d\n", list[i], (double)sum / points,
                   min, max);
        }
    }
    ZELKAN_Stop();
    ZELKAN_Close();
    free(samples);
    return 0;
}
