// Binder of the QoS library (libqualtide.so): a process-wide,
// reference-counted load with the library's entry points looked up once per
// load, and wrappers that check the load, call the library, log and turn a
// library code r into error 700 + r. The UDP live view is its user.
#ifndef QOS_INTERFACE_H
#define QOS_INTERFACE_H

#include <stdint.h>

#include "Qualtide.h"

class CQosOperate {
public:
    CQosOperate() = default;
    ~CQosOperate() = default;
    CQosOperate(const CQosOperate &) = delete;
    CQosOperate &operator=(const CQosOperate &) = delete;

    // Takes one reference on the library, loading it and initialising it on
    // the first. false with error 85 when it cannot be loaded, or with the
    // initialisation's error when that fails (the reference is then given
    // back, so a later load tries again).
    static bool LoadQosLib();
    // Gives one reference back; the last finalises and frees the library.
    static bool UnloadQosLib();

    static int32_t private_qos_lib_init();
    static int32_t private_qos_lib_fini();
    // The new client's index (also kept as this object's client), or -1 with
    // error 699.
    int32_t private_qos_client_create(const VEY_QOS_CLIENT_PARAM *param);
    // Destroying this object's client forgets it.
    int32_t private_qos_client_destroy(int32_t index);
    int32_t private_qos_client_set_mode(int32_t index, int32_t mode);
    int32_t private_qos_client_add_pacekt(int32_t index, const uint8_t *packet, uint32_t length);
    int32_t private_qos_client_set_cb_for_raw_data(int32_t index, VEY_QOS_RAW_DATA_CALLBACK callback, void *user);
    int32_t private_qos_get_qos_info(int32_t index, VEY_QOS_INFO *info);
    // The library's text of a code, written to *text when text is given.
    int32_t private_qos_get_err_string(int32_t code, const char **text);
    // The library's version text, written to *text when text is given.
    int32_t private_qos_lib_get_version(const char **text);

    int32_t GetClientIndex() const { return m_iIndex; }
    // Internal view for the tests.
    static int32_t GetInitCount();

private:
    int32_t m_iIndex = -1;
};

#endif  // QOS_INTERFACE_H
