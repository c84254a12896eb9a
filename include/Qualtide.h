/*
 * libqualtide.so: receive-side QoS for UDP live views. A client takes the
 * received UDP packets of one stream (vey_qos_client_add_pacekt), smooths
 * their order and timing, and hands the stream on through its raw-data
 * callback; it may ask the sender for resends through the feedback callback
 * given at creation.
 *
 * The library shipped here is a pass-through: in every mode each added packet
 * is handed unchanged to the raw-data callback, on the caller's thread, and
 * no feedback is ever sent. The creation settings are stored and reported by
 * vey_qos_get_qos_info.
 *
 * Functions return VEY_QOS_OK (0) or a positive VEY_QOS_E_ code, except
 * vey_qos_client_create (client index, or -1) and the two text functions.
 */
#ifndef QUALTIDE_H
#define QUALTIDE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEY_QOS_OK 0
#define VEY_QOS_E_NOT_INIT 1    /* vey_qos_lib_init not called */
#define VEY_QOS_E_PARAM 2       /* null argument or packet of length 0 */
#define VEY_QOS_E_NO_CLIENT 3   /* index names no client */
#define VEY_QOS_E_NO_MEMORY 4   /* no memory / no free client slot */

/* Most clients at a time; indexes are 0 .. VEY_QOS_MAX_CLIENTS - 1. */
#define VEY_QOS_MAX_CLIENTS 512

/* Modes of vey_qos_client_set_mode. */
#define VEY_QOS_MODE_OFF 0     /* packets are handed on as they come */
#define VEY_QOS_MODE_SMOOTH 1  /* packets are smoothed before they are handed on */

/* Feedback towards the sender: buffer and length of one feedback message,
 * whose first 8 bytes are the library's own prefix. */
typedef int32_t (*VEY_QOS_SEND_CALLBACK)(const uint8_t *buffer, uint32_t length, void *user);
/* The smoothed stream: one received packet's payload per call. */
typedef int32_t (*VEY_QOS_RAW_DATA_CALLBACK)(const uint8_t *buffer, uint32_t length, void *user);

/* What vey_qos_client_create gets. */
typedef struct VEY_QOS_CLIENT_PARAM {
    VEY_QOS_SEND_CALLBACK fnSend;  /* feedback callback, may be null */
    void *pUser;                   /* user value of the feedback callback */
    int32_t iReorderPackets;       /* packets held for reordering */
    int32_t iFeedbackInterval;     /* feedback interval, in 100 ms */
    int32_t iReserved;             /* 0 */
} VEY_QOS_CLIENT_PARAM;

/* Counters of one client. */
typedef struct VEY_QOS_INFO {
    int32_t iMode;
    int32_t iReorderPackets;
    int32_t iFeedbackInterval;
    uint32_t dwPacketsIn;
    uint32_t dwPacketsOut;
    uint32_t dwBytesIn;
} VEY_QOS_INFO;

/* Counted: every init needs its fini. */
int32_t vey_qos_lib_init(void);
int32_t vey_qos_lib_fini(void);
/* Index of a new client (mode VEY_QOS_MODE_OFF, no raw-data callback), or -1. */
int32_t vey_qos_client_create(const VEY_QOS_CLIENT_PARAM *param);
int32_t vey_qos_client_destroy(int32_t index);
/* One received packet; a client without a raw-data callback drops it. */
int32_t vey_qos_client_add_pacekt(int32_t index, const uint8_t *packet, uint32_t length);
int32_t vey_qos_client_set_cb_for_raw_data(int32_t index, VEY_QOS_RAW_DATA_CALLBACK callback, void *user);
int32_t vey_qos_client_set_mode(int32_t index, int32_t mode);
int32_t vey_qos_get_qos_info(int32_t index, VEY_QOS_INFO *info);
/* Fixed English text of a code ("unknown error" for others); never null. */
const char *vey_qos_get_err_string(int32_t code);
/* Version text of the library; never null. */
const char *vey_qos_lib_get_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUALTIDE_H */
