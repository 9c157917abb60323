/* Device-control codes and request records of the TALVOR port-I/O driver. */
#ifndef TALVOR_IOCTL_H
#define TALVOR_IOCTL_H

#include <stdint.h>

#define TALVOR_DEVICE_NAME "\\\\.\\Talvor"
#define TALVOR_DEVICE_TYPE 0xB26Eu

#define IOCTL_TALVOR_GET_BASE 0xB26EE400u
#define IOCTL_TALVOR_SET_BASE 0xB26EA404u
#define IOCTL_TALVOR_IN 0xB26E6408u
#define IOCTL_TALVOR_OUT 0xB26EA40Cu
#define IOCTL_TALVOR_INSW 0xB26EE412u
#define IOCTL_TALVOR_OUTSW 0xB26EA415u
#define IOCTL_TALVOR_OUTLONG 0xB26EA419u
#define IOCTL_TALVOR_SELOUT 0xB26EA41Cu

/* Transfer method, bits 1..0 of a control code. */
#define TALVOR_METHOD_BUFFERED 0u
#define TALVOR_METHOD_IN_DIRECT 1u
#define TALVOR_METHOD_OUT_DIRECT 2u
#define TALVOR_CODE_METHOD(code) ((uint32_t)(code)&3u)

/* Host-interface register offsets from BaseIo. */
#define TALVOR_ADDR_LO 0
#define TALVOR_DATA 4
#define TALVOR_EMR 8
#define TALVOR_ESR 12
#define TALVOR_PCR 14
#define TALVOR_PIR 16
#define TALVOR_MODE 20
#define TALVOR_ADDR_HI 22
#define TALVOR_DATA_LO 24
#define TALVOR_PORT_WINDOW 32

/* Base pair record, 16 bytes. */
typedef struct TalvorBasePair {
    uint32_t base_io;
    uint32_t base_sel;
    uint8_t unused[8];
} TalvorBasePair;

/* Register request record, 16 bytes. The value travels in the record
 * (OUT: low 16 bits at offset 12) and in the first two bytes of the
 * output buffer (IN), never as an address of the caller's memory. */
typedef struct TalvorRegRequest {
    uint8_t unused[8];
    uint32_t offset;
    uint32_t value;
} TalvorRegRequest;

#endif
