/* TALVOR board access: board control, DSP float format, program loaders,
 * instruction decoder. Plain C interface; 1 means success, 0 failure. */
#ifndef TALVOR_H
#define TALVOR_H

#include <stdint.h>

#include "talvor_ioctl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Library-wide state of each copy of the board control code. */
extern int TALVOR_BaseIo;
extern int TALVOR_BaseSel;
extern int TALVOR_Rev;

/* Board control. */
int TALVOR_Open(void);
int TALVOR_Close(void);
int DevIoReadWrite(uint32_t code, void* in, uint32_t in_length, void* out, uint32_t out_length);
int TALVOR_GetBaseIo(void);
int TALVOR_SetBaseIo(int port);
int TALVOR_GetBaseSel(void);
int TALVOR_SetBaseSel(int port);
int TALVOR_SelectCpu(int cpu);
int TALVOR_Init(void);
int TALVOR_Go(void);
int TALVOR_Halt(void);
int TALVOR_Pcr(void);
int TALVOR_Pir(void);
int TALVOR_Esr(void);
int TALVOR_Emr(void);
int TALVOR_SetPir(int value);
int TALVOR_SetEni(int flag);
int TALVOR_Get(uint32_t dsp_address, void* buffer, int count);
int TALVOR_Put(const void* buffer, uint32_t dsp_address, int count);
int TALVOR_PutLong(uint32_t value, uint32_t dsp_address);
int TALVOR_GetRev(void);
/* Kit addition: why TALVOR_Open failed, as one line a user can act on (no
 * service running, the socket's permissions, the device held by another
 * program and which). Cut to fit `size` bytes with its NUL; returns 1 when
 * the device turned out to be free after all, else 0. */
int TALVOR_OpenFailureText(char* text, int size);

/* DSP floating-point format and number text. */
uint32_t* TALVOR_IeeeToDspf(uint32_t* word);
uint32_t* TALVOR_DspfToIeee(uint32_t* word);
char* TALVOR_IeeeToA(const float* value);
char* TALVOR_DspfToA(const uint32_t* word);
int TALVOR_AToIeee(const char* text, float* value);
int TALVOR_AToDspf(const char* text, uint32_t* word);

/* Program loaders. */
int TALVOR_KvHexLoad(const void* image);
int TALVOR_KvLoad(const char* file_name, int verbose);
int TALVOR_CoffLoad(const char* file_name, int verbose);

/* Instruction decoder: writes at most 48 characters and a NUL. */
char* TALVOR_Decode(uint32_t word, char* buffer);

#ifdef __cplusplus
}
#endif

#endif
