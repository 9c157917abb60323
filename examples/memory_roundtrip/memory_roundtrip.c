/* Opens the board, initialises it, writes a block of DSP memory and reads it
 * back. Build against libvireo; needs a running talvord. */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "talvor.h"

#define BLOCK_BYTES 256
/* DSP byte addresses are 24 bits: the block must end inside them. */
#define DSP_MEMORY_END 0x1000000UL
/* 0x1000000 − 256 = 0xFFFF00; a block starting there ends at 0xFFFFFF, the last 24-bit address. */
#define HIGHEST_ADDRESS (DSP_MEMORY_END - BLOCK_BYTES)

static void usage(FILE* out) {
    fprintf(out,
            "usage: memory_roundtrip [ADDRESS]\n"
            "Writes %d bytes to DSP memory at ADDRESS (hexadecimal, 0 to %lX;\n"
            "default 1000) and reads them back. Needs a running talvord (see\n"
            "TALVOR_DEVICE_DIR).\n",
            BLOCK_BYTES, HIGHEST_ADDRESS);
}

/* A hexadecimal DSP address, with or without 0x; 0 when it is not one. */
static int parse_address(const char* text, unsigned long* address) {
    char* end = NULL;
    errno = 0;
    /* These checks come before strtoul because strtoul skips leading white space and accepts a
       sign, negating the value, so "-1" would turn into the largest unsigned long. It would also
       take an empty string as 0. */
    if (*text == '\0' || isspace((unsigned char)*text) || *text == '-' || *text == '+') {
        fprintf(stderr, "memory_roundtrip: \"%s\" is not a hexadecimal address (see --help)\n",
                text);
        return 0;
    }
    /* Base 16 lets strtoul accept an optional 0x prefix, as the usage text promises. */
    const unsigned long value = strtoul(text, &end, 16);
    /* Trailing text leaves end off the terminator, and a value too large for unsigned long sets
       errno. */
    if (*end != '\0' || errno != 0) {
        fprintf(stderr, "memory_roundtrip: \"%s\" is not a hexadecimal address (see --help)\n",
                text);
        return 0;
    }
    if (value > HIGHEST_ADDRESS) {
        fprintf(stderr,
                "memory_roundtrip: address %s lies outside DSP memory: give 0 to %lX, so that "
                "the %d bytes end below %lX\n",
                text, HIGHEST_ADDRESS, BLOCK_BYTES, DSP_MEMORY_END);
        return 0;
    }
    *address = value;
    return 1;
}

int main(int argc, char** argv) {
    unsigned long address = 0x1000;
    if (argc > 2) {
        fprintf(stderr, "memory_roundtrip: one address at most (see --help)\n");
        return 1;
    }
    if (argc > 1) {
        if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (!parse_address(argv[1], &address)) return 1;
    }

    /* Open comes before Init, so a failure to reach talvord is reported separately from a board
       that does not answer. */
    if (!TALVOR_Open()) {
        char why[512];
        TALVOR_OpenFailureText(why, (int)sizeof why);
        fprintf(stderr, "memory_roundtrip: cannot open the TALVOR device: %s\n", why);
        return 1;
    }
    printf("channel open, library revision %d\n", TALVOR_GetRev());
    if (!TALVOR_Init()) {
        fprintf(stderr, "memory_roundtrip: no board answers at BaseIo 0x%X\n", TALVOR_BaseIo);
        TALVOR_Close();
        return 1;
    }
    printf("board initialised at BaseIo 0x%X, BaseSel 0x%X, PCR 0x%04X\n", TALVOR_BaseIo,
           TALVOR_BaseSel, TALVOR_Pcr() & 0xFFFF);
    TALVOR_Halt();
    printf("DSP halted, PCR 0x%04X\n", TALVOR_Pcr() & 0xFFFF);

    unsigned char out[BLOCK_BYTES], in[BLOCK_BYTES];
    /* Because 7 is odd, i * 7 + 3 gives each of the 256 bytes a different value, so data read back
       from a shifted address cannot match. */
    for (int i = 0; i < BLOCK_BYTES; ++i) out[i] = (unsigned char)(i * 7 + 3);
    if (!TALVOR_Put(out, (uint32_t)address, sizeof out)) {
        fprintf(stderr, "memory_roundtrip: block write failed\n");
        TALVOR_Close();
        return 1;
    }
    printf("wrote %u bytes at DSP address 0x%06lX\n", (unsigned)sizeof out, address);
    memset(in, 0, sizeof in);
    if (!TALVOR_Get((uint32_t)address, in, sizeof in)) {
        fprintf(stderr, "memory_roundtrip: block read failed\n");
        TALVOR_Close();
        return 1;
    }
    int same = memcmp(in, out, sizeof in) == 0;
    printf("read %u bytes back: %s\n", (unsigned)sizeof in, same ? "identical" : "DIFFERENT");
    TALVOR_Close();
    printf("channel closed\n");
    /* The exit status is 0 only when the block came back unchanged. */
    return same ? 0 : 1;
}
