// Device command codes of the private command protocol. Only the codes that
// the framing rules and the links test by value are listed here; modules that
// send further commands add their codes to this enum.
#ifndef DEVICE_COMMAND_CODE_H
#define DEVICE_COMMAND_CODE_H

#include <stdint.h>

enum DeviceCommandCode : uint32_t {
    CMD_LOGIN = 0x10000,
    CMD_LOGIN_ENCRYPTED = 0x10010,
    CMD_LOGOUT = 0x10100,
    CMD_KEEPALIVE = 0x10200,
    CMD_GET_CONFIG_FILE = 0x20A00,          // configuration-file download (30 MiB reply limit)
    CMD_REALPLAY = 0x30000,                 // 0x30000-0x30005: live view with its link modes
    CMD_REALPLAY_STD = 0x30004,
    CMD_PREVIEW_KEEPALIVE = 0x30006,
    CMD_PLAYBACK_BYNAME = 0x30101,
    CMD_PLAYBACK_BYTIME = 0x30102,
    CMD_REVERSE_PLAYBACK_BYNAME = 0x30123,
    CMD_REVERSE_PLAYBACK_BYTIME = 0x30124,
    CMD_PASSIVEDECODE_START = 0x40538,
    CMD_PLAYBACK_BYNAME_EX = 0x11610A,
    CMD_GET_VIDEOWALL_SCENE_CFG = 0x111908,  // video-wall scene configuration (30 MiB reply limit)
    CMD_PUSH_HEARTLINK = 0x111FFF,
    CMD_ZERO_REALPLAY = 0x130000,           // 0x130000-0x130003: zero-channel live view
};

#endif  // DEVICE_COMMAND_CODE_H
