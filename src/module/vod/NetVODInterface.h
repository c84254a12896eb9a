// The playback module's abstract interface: 44 operations in slot order, all
// pure. CNetVODEngine implements it.
#ifndef NET_VOD_INTERFACE_H
#define NET_VOD_INTERFACE_H

#include <stdint.h>

#include "module/vod/VodTypes.h"

// Lets callers drive playbacks and downloads by handle without seeing the engine's sessions.
// CreateSession or PassivePlayBackStart hands out the handle, the per-playback operations name
// their playback by it, and StopPlayBack ends it. The number after each declaration follows
// declaration order, which also fixes the vtable layout, so an inserted or moved line shifts the
// later slots for callers already built against this header.
class CNetVODInterface {
public:
    // Virtual so that deleting an engine through this type also runs the destructors of the engine
    // and its module base.
    virtual ~CNetVODInterface() {}                                                              // 0
    virtual int32_t Init() = 0;                                                                 // 1
    virtual int32_t Fini() = 0;                                                                 // 2
    // When the device answers the start with status 30, the session logs the user on again, opens
    // a new link and repeats the request, up to kCommandMaxRelogons times. A failed start closes
    // the link it opened.
    virtual int32_t CreateSession(const PlaybackStartParam *param, int32_t *handle) = 0;        // 3
    virtual int32_t PassivePlayBackStart(const PassivePlayBackParam *param, int32_t *handle) = 0;  // 4
    virtual int32_t StopPlayBack(int32_t handle) = 0;                                           // 5
    virtual int32_t PlayStart(int32_t handle, uint32_t offset, uint32_t *totalSize) = 0;        // 6
    virtual int32_t PlayStop(int32_t handle) = 0;                                               // 7
    virtual int32_t PlayPause(int32_t handle) = 0;                                              // 8
    virtual int32_t PlayResume(int32_t handle) = 0;                                             // 9
    virtual int32_t PlayFast(int32_t handle) = 0;                                               // 10
    virtual int32_t PlaySlow(int32_t handle) = 0;                                               // 11
    virtual int32_t PlayNormal(int32_t handle) = 0;                                             // 12
    virtual int32_t PlayFrame(int32_t handle) = 0;                                              // 13
    virtual int32_t PlaySound(int32_t handle) = 0;                                              // 14
    virtual int32_t PlaySoundShare(int32_t handle) = 0;                                         // 15
    virtual int32_t StopSound(int32_t handle) = 0;                                              // 16
    virtual int32_t StopSoundShare(int32_t handle) = 0;                                         // 17
    virtual int32_t SetVolume(int32_t handle, uint16_t volume) = 0;                             // 18
    // The session's command thread carries out a position request: it halts deliveries, pauses the
    // device, discards what is left in the socket, sends the position and resumes. In reverse
    // playback the value is mirrored, so a base of 30 goes out as 70.
    virtual int32_t SetPos(int32_t handle, uint32_t percent) = 0;                               // 19
    virtual int32_t GetPos(int32_t handle, uint32_t *position) = 0;                             // 20
    virtual int32_t GetPlayedTime(int32_t handle, uint32_t *time) = 0;                          // 21
    virtual int32_t GetPlayedFrames(int32_t handle, uint32_t *frames) = 0;                      // 22
    // The start reply gives the session a frame total only for a by-name playback; the stream's
    // header packet later sets it for the other kinds and replaces the earlier value.
    virtual int32_t GetTotalFrames(int32_t handle, uint32_t *frames) = 0;                       // 23
    virtual int32_t GetTotalTime(int32_t handle, uint32_t *time) = 0;                           // 24
    virtual int32_t Control18(int32_t handle, uint32_t value, void *output) = 0;                // 25
    virtual int32_t ThrowBFrame(int32_t handle, uint32_t count) = 0;                            // 26
    virtual int32_t GetTotalSize(int32_t handle, uint32_t *size) = 0;                           // 27
    virtual int32_t Control24(int32_t handle, uint32_t value) = 0;                              // 28
    virtual int32_t SeekToTime(int32_t handle, const VodTime *time) = 0;                        // 29
    virtual int32_t GetTotalLength(int32_t handle, uint32_t *lowHigh) = 0;                      // 30
    // The session has two callback slots and calls them in turn for each block, with type 1 for
    // the header and 2 for data. Both are read under a lock before the first call, so a change
    // made inside a callback counts from the next block; if the first stops the playback, the
    // second is not called.
    virtual int32_t SetPlayDataCallBack(int32_t handle, VodDataCallBack callBack, void *user) = 0;     // 31
    virtual int32_t SetPlayDataCallBackV40(int32_t handle, VodDataCallBack callBack, void *user) = 0;  // 32
    virtual int32_t RigisterDrawFun(int32_t handle, VodDrawCallBack callBack, void *user) = 0;        // 33
    virtual int32_t CaptureFile(int32_t handle, const char *fileName) = 0;                      // 34
    virtual int32_t GetPlayerIndex(int32_t handle, int32_t *port) = 0;                          // 35
    virtual int32_t RefreshPlay(int32_t handle) = 0;                                            // 36
    virtual int32_t SaveData(int32_t handle, const char *fileName) = 0;                         // 37
    virtual int32_t StopSaveData(int32_t handle) = 0;                                           // 38
    virtual int32_t GetOsdTime(int32_t handle, VodTime *time) = 0;                              // 39
    virtual int32_t CapturePictureBlock(int32_t handle, const char *fileName, intptr_t value) = 0;   // 40
    virtual int32_t InsertRecordLabel(int32_t handle, const VodRecordLabel *label, uint8_t *result) = 0;  // 41
    virtual int32_t PlayForward(int32_t handle, const VodTime *time) = 0;                       // 42
    virtual int32_t PlayReverse(int32_t handle, const VodTime *time) = 0;                       // 43
};

#endif  // NET_VOD_INTERFACE_H
