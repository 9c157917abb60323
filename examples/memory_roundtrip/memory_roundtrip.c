/* Opens the board, initialises it, writes a block of DSP memory and reads it
 * back. Build against libvireo; needs a running talvord. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "talvor.h"

int main(int argc, char** argv) {
    unsigned long address = 0x1000;
    if (argc > 1) {
        if (strcmp(argv[1], "--help") == 0) {
            printf("usage: memory_roundtrip [DSP address in hex, default 1000]\n"
                   "Writes 256 bytes to DSP memory at the address and reads them back.\n");
            return 0;
        }
        address = strtoul(argv[1], NULL, 16);
    }

    if (!TALVOR_Open()) {
        fprintf(stderr, "cannot open the TALVOR device: is talvord running?\n");
        return 1;
    }
    printf("channel open, library revision %d\n", TALVOR_GetRev());
    if (!TALVOR_Init()) {
        fprintf(stderr, "no board answers at BaseIo 0x%X\n", TALVOR_BaseIo);
        TALVOR_Close();
        return 1;
    }
    printf("board initialised at BaseIo 0x%X, BaseSel 0x%X, PCR 0x%04X\n", TALVOR_BaseIo,
           TALVOR_BaseSel, TALVOR_Pcr() & 0xFFFF);
    TALVOR_Halt();
    printf("DSP halted, PCR 0x%04X\n", TALVOR_Pcr() & 0xFFFF);

    unsigned char out[256], in[256];
    for (int i = 0; i < 256; ++i) out[i] = (unsigned char)(i * 7 + 3);
    if (!TALVOR_Put(out, (uint32_t)address, sizeof out)) {
        fprintf(stderr, "block write failed\n");
        TALVOR_Close();
        return 1;
    }
    printf("wrote %u bytes at DSP address 0x%06lX\n", (unsigned)sizeof out, address);
    memset(in, 0, sizeof in);
    if (!TALVOR_Get((uint32_t)address, in, sizeof in)) {
        fprintf(stderr, "block read failed\n");
        TALVOR_Close();
        return 1;
    }
    int same = memcmp(in, out, sizeof in) == 0;
    printf("read %u bytes back: %s\n", (unsigned)sizeof in, same ? "identical" : "DIFFERENT");
    TALVOR_Close();
    printf("channel closed\n");
    return same ? 0 : 1;
}
