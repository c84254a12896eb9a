/*
 * libconvexo.so: the stream-conversion library. It turns a standard RTSP/RTP
 * stream, described by a 40-byte stream header, into the network library's
 * own stream format, and either hands the result to an output callback or
 * writes it to a file.
 *
 * The library shipped here is a pass-through: the "converted" output is the
 * input unchanged. With an output callback, the stream header is delivered
 * first (type CONVX_DATA_HEADER, once per conversion, ahead of the first data
 * block) and every input block follows as one CONVX_DATA_STREAM record. With
 * a target file, the header and then every input block are appended to it.
 * Output is delivered on the thread that calls CONVX_InputData; no output
 * callback runs any more once CONVX_Stop or CONVX_RegisterOutputDataCallBack
 * (with a null callback) has returned.
 *
 * Every function returns CONVX_OK (0) or one of the CONVX_E_ codes below.
 */
#ifndef CONVEXO_H
#define CONVEXO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONVX_OK 0
#define CONVX_E_PARAM 1   /* null handle or record, header length not 40, ... */
#define CONVX_E_STATE 2   /* call out of order (input before start, start twice) */
#define CONVX_E_FILE 3    /* the target file cannot be opened or written */
#define CONVX_E_MEMORY 4  /* no memory */

/* Length of the stream header a conversion is created from. */
#define CONVX_STREAM_HEADER_LEN 40

/* Types of the output records. */
#define CONVX_DATA_HEADER 1
#define CONVX_DATA_STREAM 2

/* Input kinds of CONVX_InputData (only mixed stream data is defined). */
#define CONVX_INPUT_STREAM 0

/* What CONVX_Create gets. The target format is stored and not interpreted by
 * the pass-through implementation. */
typedef struct CONVX_CREATE_PARAM {
    const uint8_t *pHeader;  /* the stream header */
    uint32_t dwHeaderLen;    /* CONVX_STREAM_HEADER_LEN */
    uint32_t dwTargetFormat; /* target stream format number */
    uint32_t dwReserved;     /* 0 */
} CONVX_CREATE_PARAM;

/* One output record; pData is valid during the callback only. */
typedef struct CONVX_OUTPUT_DATA {
    const uint8_t *pData;
    uint32_t dwDataLen;
    uint32_t dwDataType; /* CONVX_DATA_HEADER or CONVX_DATA_STREAM */
} CONVX_OUTPUT_DATA;

typedef void (*CONVX_OUTPUT_CALLBACK)(CONVX_OUTPUT_DATA *output, void *user);

/* Creates a conversion from the create record; the handle is written to
 * *handle (never null on success). */
int32_t CONVX_Create(void **handle, const CONVX_CREATE_PARAM *param);
/* Starts it. mode: 0. target: a file path the conversion writes to, or null
 * to deliver through the output callback. */
int32_t CONVX_Start(void *handle, int32_t mode, const char *target);
/* Sets (or, with a null callback, clears) the output callback. */
int32_t CONVX_RegisterOutputDataCallBack(void *handle, CONVX_OUTPUT_CALLBACK callback, void *user);
/* Converts one block of input; kind CONVX_INPUT_STREAM. Fails with
 * CONVX_E_STATE before CONVX_Start or after CONVX_Stop. */
int32_t CONVX_InputData(void *handle, int32_t kind, const uint8_t *data, uint32_t length);
/* Stops a started conversion (closes its target file). */
int32_t CONVX_Stop(void *handle);
/* Frees the conversion; the handle is invalid afterwards. */
int32_t CONVX_Release(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* CONVEXO_H */
