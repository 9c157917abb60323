/* ZELKAN acquisition: drives the A/D board through the TALVOR DSP with the
 * acquisition program this library carries, and does the rate and filter
 * arithmetic. Plain C interface; 1 means success, 0 failure. The board
 * control interface that the library also exports is declared in talvor.h. */
#ifndef ZELKAN_H
#define ZELKAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Revision of the library (231). */
extern int32_t ZELKAN_Rev;

int32_t ZELKAN_GetRev(void);
int32_t ZELKAN_Open(void);
int32_t ZELKAN_Close(void);
int32_t ZELKAN_SetBaseIo(int32_t port);
int32_t ZELKAN_GetBaseIo(void);
int32_t ZELKAN_SetBaseio(int32_t port);
int32_t ZELKAN_GetBaseio(void);

/* Builds the parameter block, initialises the board, downloads the program
 * and the block; the DSP stays halted. Refuses (0, nothing written) a channel
 * count outside 1..64, a null list or a channel number outside 0..63, fewer
 * than 1 point per channel, a negative count, or two buffers that do not fit
 * in DSP memory above 0x1000. */
int32_t ZELKAN_Init(int32_t nChannels, int32_t chBufPts, int32_t nCount, float filterCoeff,
                    float filterScale, const int32_t* channelList);
int32_t ZELKAN_Start(void);
int32_t ZELKAN_Stop(void);
int32_t ZELKAN_ClearReady(void);
/* 0 when no buffer waits, else the number of the full buffer (1 or 2). */
int32_t ZELKAN_IsReady(void);
/* which 1 or 2: reads nBytes of that buffer into dest, clears the ready
 * indication and returns 1; any other value returns 0 and does nothing. */
int32_t ZELKAN_GetData(int32_t which, void* dest, int32_t nBytes);

/* Rate and filter arithmetic; bad inputs give 0. */
void ZELKAN_NTimingTicks(int32_t ticks, int32_t* out);
void ZELKAN_MaximumRate(float* out);
int32_t ZELKAN_BufferSize(int32_t nChannels, int32_t chBufPts, int32_t* out);
void ZELKAN_SpsToNCount(int32_t nChannels, float sps, int32_t* nCount);
void ZELKAN_NCountToSps(int32_t nChannels, int32_t nCount, float* sps);
void ZELKAN_TailToCoeff(int32_t nCount, float tail, float* coeff);
void ZELKAN_CoeffToTail(int32_t nCount, float coeff, float* tail);
void ZELKAN_NormalizeScale(float coeff, float* scale);

/* Console keys without echo. GetKey(0) returns -1 at once when no key waits;
 * otherwise a key's code is read (waiting for it), and a carriage return (13)
 * first prints a new line. When standard input is not a terminal its bytes
 * are the keys, and its end reads as -1. */
int32_t GetKey(int32_t wait);
int32_t GetKeyCheck(void);
int32_t GetKeyWait(void);

#ifdef __cplusplus
}
#endif

#endif
