/*
 * libbrevant: client library for network video devices.
 *
 * Every function returns TRUE/FALSE, a handle or user id (-1 on failure), a
 * value, or a text; the reason of a failure is the calling thread's last
 * error, read with NET_VIG_GetLastError and NET_VIG_GetErrorMsg. Every
 * success sets the last error to 0 unless stated otherwise.
 */
#ifndef BREVANT_H
#define BREVANT_H

#include "PlatformTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NET_VIG_API VV_EXPORT

/* Error codes (NET_VIG_GetErrorMsg gives the text of every code). */
#define NET_VIG_NOERROR 0
#define NET_VIG_PASSWORD_ERROR 1
#define NET_VIG_NOENOUGHPRI 2
#define NET_VIG_NOINIT 3
#define NET_VIG_CHANNEL_ERROR 4
#define NET_VIG_OVER_MAXLINK 5
#define NET_VIG_VERSIONNOMATCH 6
#define NET_VIG_NETWORK_FAIL_CONNECT 7
#define NET_VIG_NETWORK_SEND_ERROR 8
#define NET_VIG_NETWORK_RECV_ERROR 9
#define NET_VIG_NETWORK_RECV_TIMEOUT 10
#define NET_VIG_NETWORK_ERRORDATA 11
#define NET_VIG_ORDER_ERROR 12
#define NET_VIG_OPERNOPERMIT 13
#define NET_VIG_COMMANDTIMEOUT 14
#define NET_VIG_PARAMETER_ERROR 17
#define NET_VIG_NOSUPPORT 23
#define NET_VIG_ALLOC_RESOURCE_ERROR 41
#define NET_VIG_MAX_NUM 46
#define NET_VIG_USERNOTEXIST 47
#define NET_VIG_GETLOCALIPANDMACFAIL 53
#define NET_VIG_LOADPLAYERSDKFAILED 64
#define NET_VIG_LOADPLAYERSDKPROC_ERROR 65

/* Library state: counts of logins and of open links per kind (84 bytes). */
typedef struct {
    DWORD dwTotalLoginNum;
    DWORD dwTotalRealPlayNum;
    DWORD dwTotalPlayBackNum;
    DWORD dwTotalAlarmChanNum;
    DWORD dwTotalFormatNum;
    DWORD dwTotalFileSearchNum;
    DWORD dwTotalLogSearchNum;
    DWORD dwTotalSerialNum;
    DWORD dwTotalUpgradeNum;
    DWORD dwTotalVoiceComNum;
    DWORD dwTotalBroadCastNum;
    DWORD dwTotalListenNum;
    DWORD dwEmailTestNum;
    DWORD dwBackupNum;
    DWORD dwTotalInquestUploadNum;
    DWORD dwRes[6];
} NET_VIG_SDK_STATE;

/* Library limits: the first twelve fields are written, the rest left alone. */
typedef struct {
    DWORD dwMaxLoginNum;
    DWORD dwMaxRealPlayNum;
    DWORD dwMaxPlayBackNum;
    DWORD dwMaxAlarmChanNum;
    DWORD dwMaxFormatNum;
    DWORD dwMaxFileSearchNum;
    DWORD dwMaxLogSearchNum;
    DWORD dwMaxSerialNum;
    DWORD dwMaxUpgradeNum;
    DWORD dwMaxVoiceComNum;
    DWORD dwMaxBroadCastNum;
    DWORD dwMaxListenNum;
    DWORD dwRes[20];
} NET_VIG_SDK_ABILITY;

/* Push-mode parameter (20 bytes); the library keeps bytes 0 and 1. */
typedef struct {
    BYTE byAlarmShare;  /* byte 0: 1 shares device-initiated streams */
    BYTE byVoiceOnly;   /* byte 1: nonzero makes device-initiated voice talks data-only */
    BYTE byRes[18];
} NET_VIG_PUSHMODE_PARAM;

/* Library-wide functions */
NET_VIG_API BOOL NET_VIG_Init(void);
NET_VIG_API BOOL NET_VIG_Cleanup(void);
NET_VIG_API LONG NET_VIG_IsSupport(void);
NET_VIG_API DWORD NET_VIG_GetLastError(void);
NET_VIG_API const char *NET_VIG_GetErrorMsg(LONG *pErrorNo);
NET_VIG_API DWORD NET_VIG_GetSDKVersion(void);
NET_VIG_API DWORD NET_VIG_GetSDKBuildVersion(void);
NET_VIG_API BOOL NET_VIG_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes);
NET_VIG_API BOOL NET_VIG_SetReconnect(DWORD dwInterval, BOOL bEnableRecon);
NET_VIG_API BOOL NET_VIG_SetRecvTimeOut(DWORD nRecvTimeOut);
NET_VIG_API BOOL NET_VIG_SetNetworkEnvironment(DWORD dwEnvironmentLevel);
NET_VIG_API BOOL NET_VIG_EnableRelogon(BOOL bEnable, DWORD dwReserved);
NET_VIG_API BOOL NET_VIG_LoadAdditionalLib(LONG lType, const char *sDllName);
NET_VIG_API BOOL NET_VIG_SetSDKLocalConfig(void *lpLocalConfig);
NET_VIG_API BOOL NET_VIG_GetSDKLocalConfig(void *lpLocalConfig);
NET_VIG_API BOOL NET_VIG_GetLocalIP(char strIP[16][16], DWORD *pValidNum, BOOL *pEnableBind);
NET_VIG_API BOOL NET_VIG_SetValidIP(DWORD dwIPIndex, BOOL bEnableBind);
NET_VIG_API BOOL NET_VIG_GetLocalIPv6(BYTE strIP[16][16], DWORD *pValidNum, BOOL *pEnableBind);
NET_VIG_API BOOL NET_VIG_SetValidIPv6(DWORD dwIPIndex, BOOL bEnableBind);
NET_VIG_API BOOL NET_VIG_SetLogPrint(BOOL bLogPrint);
NET_VIG_API BOOL NET_VIG_SetLogToFile(DWORD nLogLevel, const char *strLogDir, BOOL bAutoDel);
NET_VIG_API BOOL NET_VIG_SetLogPrintAction(DWORD nLogLevel, DWORD nToDevice, BOOL bEnable, DWORD nRes1, DWORD nRes2);
NET_VIG_API BOOL NET_VIG_GetSDKState(NET_VIG_SDK_STATE *pSDKState);
NET_VIG_API BOOL NET_VIG_GetSDKAbility(NET_VIG_SDK_ABILITY *pSDKAbl);
NET_VIG_API BOOL NET_VIG_SetShowMode(DWORD dwShowType, DWORD colorKey);
NET_VIG_API BOOL NET_VIG_SetAudioMode(DWORD mode);
NET_VIG_API BOOL NET_VIG_SetCapturePictureMode(DWORD dwCaptureMode);
NET_VIG_API BOOL NET_VIG_SetPushModeParam(NET_VIG_PUSHMODE_PARAM *pPushPara);

/* ---- Callback and message setters ---------------------------------------- */

/* Who sent an alarm or device message (376 bytes); the style-4 message
 * callback receives it. A field is meaningful when its valid byte is 1. */
typedef struct {
    BYTE byUserIdValid;
    BYTE bySerialValid;
    BYTE byDeviceValueValid;
    BYTE byDeviceNameValid;
    BYTE byMacValid;
    BYTE byDevicePortValid;
    BYTE byDeviceAddrValid;
    BYTE bySenderAddrValid;
    LONG lUserID;
    BYTE sSerialNumber[48];
    DWORD dwDeviceValue;      /* a value the device sends, not interpreted */
    char sDeviceName[32];
    BYTE byMac[6];
    WORD wDevicePort;         /* host order */
    char sDeviceAddr[128];
    char sSenderAddr[128];    /* peer of the listen socket */
    BYTE byAddrFamily;        /* 0 IPv4, 1 IPv6 */
    BYTE byRes1;
    WORD wSenderPort;
    BYTE byRes2[12];
} NET_VIG_ALARMER;

/* Alarm and device messages, in one of five styles; only the style set last is
 * called, synchronously on the library thread that received the message. The
 * results are ignored. sAlarmer of style 3 is a 256-byte block: the device
 * address text (128 bytes) followed by the sender address text (128 bytes). */
typedef BOOL (CALLBACK *NET_VIG_MessCallBackProc)(LONG lCommand, char *sDeviceAddr, char *pBuf, DWORD dwBufLen);
typedef BOOL (CALLBACK *NET_VIG_MessCallBackExProc)(LONG lCommand, LONG lUserID, char *pBuf, DWORD dwBufLen);
typedef BOOL (CALLBACK *NET_VIG_MessCallBackNewProc)(LONG lCommand, char *sDeviceAddr, char *pBuf, DWORD dwBufLen,
                                                     DWORD dwDevicePort);
typedef BOOL (CALLBACK *NET_VIG_MessageCallBackProc)(LONG lCommand, char *sAlarmer, char *pBuf, DWORD dwBufLen,
                                                     void *pUser);
typedef BOOL (CALLBACK *NET_VIG_MessageCallBackV30Proc)(LONG lCommand, NET_VIG_ALARMER *pAlarmer, char *pBuf,
                                                        DWORD dwBufLen, void *pUser);
/* Exceptions (type 0x8000 and up) with the user id and the handle of the
 * session that posted them; called on a small pool of library threads. */
typedef void (CALLBACK *NET_VIG_ExceptionCallBackProc)(DWORD dwType, LONG lUserID, LONG lHandle, void *pUser);
/* Requests that devices start themselves: return 0 to accept, anything else to
 * refuse. pDevice is the 116-byte device record, pResponse a 16-byte output or
 * null; the information records are 16 (preview), 152 (playback) and 160
 * (picture view) bytes. */
typedef LONG (CALLBACK *NET_VIG_RegisterCallBackProc)(LONG lUserID, char *pDevice, void *pResponse, void *pUser);
typedef LONG (CALLBACK *NET_VIG_PreviewResponseProc)(LONG lUserID, LONG lIndex, void *pPreviewInfo, void *pUser);
typedef LONG (CALLBACK *NET_VIG_PlaybackResponseProc)(LONG lUserID, LONG lHandle, void *pPlaybackInfo, void *pUser);
typedef LONG (CALLBACK *NET_VIG_VoiceResponseProc)(LONG lUserID, LONG lHandle, LONG lChannel, BYTE byAudioType,
                                                   void *pUser);
typedef LONG (CALLBACK *NET_VIG_AlarmSetupResponseProc)(LONG lUserID, LONG lHandle, void *pUser);
typedef LONG (CALLBACK *NET_VIG_PicViewResponseProc)(void *pPicViewInfo, void *pUser);

/* Each setter replaces what it stored before; a null callback stops that
 * delivery. Exceptions go to the window when one is set (message nMessage,
 * wParam the exception type, lParam the handle), else to the callback. */
NET_VIG_API BOOL NET_VIG_SetDVRMessage(UINT nMessage, HWND hWnd);
NET_VIG_API BOOL NET_VIG_SetExceptionCallBack_V30(UINT nMessage, HWND hWnd,
                                                  NET_VIG_ExceptionCallBackProc fExceptionCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_SetDVRMessCallBack(NET_VIG_MessCallBackProc fMessCallBack);
NET_VIG_API BOOL NET_VIG_SetDVRMessCallBack_EX(NET_VIG_MessCallBackExProc fMessCallBack);
NET_VIG_API BOOL NET_VIG_SetDVRMessCallBack_NEW(NET_VIG_MessCallBackNewProc fMessCallBack);
NET_VIG_API BOOL NET_VIG_SetDVRMessageCallBack(NET_VIG_MessageCallBackProc fMessageCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_SetDVRMessageCallBack_V30(NET_VIG_MessageCallBackV30Proc fMessageCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_SetRegisterCallBack(NET_VIG_RegisterCallBackProc fRegisterCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_SetPreviewResponseCallBack(NET_VIG_PreviewResponseProc fResponse, void *pUser);
NET_VIG_API BOOL NET_VIG_SetPlaybackResponseCallBack(NET_VIG_PlaybackResponseProc fResponse, void *pUser);
NET_VIG_API BOOL NET_VIG_SetVoiceResponseCallBack(NET_VIG_VoiceResponseProc fResponse, void *pUser);
NET_VIG_API BOOL NET_VIG_SetAlarmSetupResponseCallBack(NET_VIG_AlarmSetupResponseProc fResponse, void *pUser);
NET_VIG_API BOOL NET_VIG_SetPicViewResponseCallBack(NET_VIG_PicViewResponseProc fResponse, void *pUser);

/* ---- Login and logout ---------------------------------------------------- */

/* Device information returned by a login (80 bytes). Bytes the library does
 * not interpret are named by their offset. */
typedef struct {
    BYTE sSerialNumber[48];
    BYTE byInfo48;
    BYTE byInfo49;
    BYTE byInfo50;
    BYTE byInfo51;
    BYTE byChanNum;      /* channel count */
    BYTE byInfo53;
    BYTE byInfo54;
    BYTE byInfo55;
    BYTE byInfo56;
    BYTE byMainProto;    /* main-stream protocol flag: 0 or 1 */
    BYTE bySubProto;     /* sub-stream protocol flag: 0 or 1 */
    BYTE byInfo59;
    BYTE byInfo60;
    BYTE byRes61;
    WORD wInfo62;
    BYTE byInfo64;
    BYTE byInfo65;
    BYTE byRes66[14];
} NET_VIG_DEVICE_INFO;

/* The older device information record: the first 54 bytes of the above. */
typedef struct {
    BYTE sSerialNumber[48];
    BYTE byInfo48;
    BYTE byInfo49;
    BYTE byInfo50;
    BYTE byInfo51;
    BYTE byChanNum;
    BYTE byInfo53;
} NET_VIG_DEVICEINFO;

/* Host text: a name or numeric IPv4/IPv6 address of at most 128 characters.
 * Returns the user id (0..2047), or -1. Credentials in clear, which only the
 * oldest devices accept, are not sent unless BREVANT_ALLOW_PLAIN_LOGIN=1 is set
 * in the environment: such a login fails with the error of the device's last
 * refusal (1 for a wrong user name or password, 6 for a version mismatch). */
NET_VIG_API LONG NET_VIG_Login_V30(const char *sDVRIP, WORD wDVRPort, const char *sUserName, const char *sPassword,
                                   NET_VIG_DEVICE_INFO *lpDeviceInfo);
NET_VIG_API LONG NET_VIG_Login(const char *sDVRIP, WORD wDVRPort, const char *sUserName, const char *sPassword,
                               NET_VIG_DEVICEINFO *lpDeviceInfo);
/* Closes every session of the user, logs out from the device and frees the id. */
NET_VIG_API BOOL NET_VIG_Logout_V30(LONG lUserID);
/* Logs out without closing the user's sessions. */
NET_VIG_API BOOL NET_VIG_Logout(LONG lUserID);
/* Address (sGetIP: 16 bytes) and command port of a device, by nickname and/or
 * serial number, from an IP server (port 80: a DDNS web service). */
NET_VIG_API BOOL NET_VIG_GetDVRIPByResolveSvr_EX(const char *sServerIP, WORD wServerPort, const BYTE *sDVRName,
                                                 WORD wDVRNameLen, const BYTE *sDVRSerialNumber, WORD wDVRSerialLen,
                                                 char *sGetIP, DWORD *dwPort);
NET_VIG_API BOOL NET_VIG_GetDVRIPByResolveSvr(const char *sServerIP, WORD wServerPort, const BYTE *sDVRName,
                                              WORD wDVRNameLen, const BYTE *sDVRSerialNumber, WORD wDVRSerialLen,
                                              char *sGetIP);
/* Name of the device at sIP from an IP server (sDVRName: 32 bytes, terminated). */
NET_VIG_API BOOL NET_VIG_GetDVRNAMEByResolveSvr(const char *sServerIP, WORD wServerPort, const char *sIP,
                                                char *sDVRName);

/* ---- Live view ------------------------------------------------------------ */

/* Stream data of a live view: type 1 the 40-byte stream header, then type 2
 * the stream; called on a library thread. */
typedef void (CALLBACK *NET_VIG_REALDATA_CALLBACK)(LONG lRealHandle, DWORD dwDataType, BYTE *pBuffer,
                                                   DWORD dwBufSize, void *pUser);
/* Drawing on the displayed picture of a live view. */
typedef void (CALLBACK *NET_VIG_DrawFunProc)(LONG lRealHandle, HDC hDc, void *pUser);

/* What to view: the channel (0 or more), the link mode word (bits 0-30: 0 TCP,
 * 1 UDP, 2 multicast, 3-8 further modes; bit 31: 1 sub stream), the window of
 * the player (none for callback-only views) and an optional multicast group
 * text (IPv4: at most 16 characters, IPv6: at most 128). */
typedef struct {
    LONG lChannel;
    DWORD dwLinkMode;
    HWND hPlayWnd;
    char *sMultiCastIP;
} NET_VIG_PREVIEW_CLIENT_INFO;

/* The decode-card form: channel, link mode word and multicast text as above,
 * two card words and the four words of the card display region. */
typedef struct {
    LONG lChannel;
    DWORD dwLinkMode;
    char *sMultiCastIP;
    DWORD dwCardWord[2];
    DWORD dwDisplayRegion[4];
} NET_VIG_CARD_CLIENT_INFO;

/* Time of the displayed frame. */
typedef struct {
    DWORD dwYear;
    DWORD dwMonth;
    DWORD dwDay;
    DWORD dwHour;
    DWORD dwMinute;
    DWORD dwSecond;
} NET_VIG_OSD_TIME;

/* Display values of a decode-card live view, passed to the card unchanged. */
typedef struct {
    DWORD dwDisplay[6];
} NET_VIG_DISPLAY_PARA;

/* Start (handle 0..511, or -1) and stop. With bBlocked the link is made before
 * the call returns, else on a thread of the live view. */
NET_VIG_API LONG NET_VIG_RealPlay_V30(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo,
                                      NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser, BOOL bBlocked);
NET_VIG_API LONG NET_VIG_RealPlay(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo);
/* The zero channel (the device's multi-picture channel). */
NET_VIG_API LONG NET_VIG_ZeroStartPlay(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo,
                                       NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser, BOOL bBlocked);
/* On a decode card: lDisplayChannel below the card's channel count; dwUnused is not used. */
NET_VIG_API LONG NET_VIG_RealPlay_Card_V30(LONG lUserID, NET_VIG_CARD_CLIENT_INFO *lpCardInfo, LONG lDisplayChannel,
                                           DWORD dwUnused, BOOL bBlocked,
                                           NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_RealPlay_Card(LONG lUserID, NET_VIG_CARD_CLIENT_INFO *lpCardInfo, LONG lDisplayChannel);
NET_VIG_API BOOL NET_VIG_StopRealPlay(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_ZeroStopPlay(LONG lRealHandle);
/* Not provided: always -1 (the last error is left as it was once initialised). */
NET_VIG_API LONG NET_VIG_StartRealStream(LONG lUserID, void *lpClientInfo, void *fStreamCallBack, void *pUser);

/* On a running live view (error 12 when none runs under the handle). */
NET_VIG_API BOOL NET_VIG_SetRealDataCallBack(LONG lRealHandle, NET_VIG_REALDATA_CALLBACK fRealDataCallBack,
                                             void *pUser);
NET_VIG_API BOOL NET_VIG_SetStandardDataCallBack(LONG lRealHandle, NET_VIG_REALDATA_CALLBACK fStdDataCallBack,
                                                 void *pUser);
NET_VIG_API BOOL NET_VIG_SaveRealData_V30(LONG lRealHandle, DWORD dwFileType, const char *sFileName);
NET_VIG_API BOOL NET_VIG_SaveRealData(LONG lRealHandle, const char *sFileName);
NET_VIG_API BOOL NET_VIG_StopSaveRealData(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_GetRealPlayOsdTime(LONG lRealHandle, NET_VIG_OSD_TIME *lpOsdTime);
NET_VIG_API BOOL NET_VIG_RealPlayPause(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_RealPlayRestart(LONG lRealHandle, HWND hPlayWnd);
NET_VIG_API BOOL NET_VIG_RigisterDrawFun(LONG lRealHandle, NET_VIG_DrawFunProc fDrawFun, void *pUser);
NET_VIG_API BOOL NET_VIG_SetPlayerBufNumber(LONG lRealHandle, DWORD dwBufNum);
NET_VIG_API BOOL NET_VIG_ThrowBFrame(LONG lRealHandle, DWORD dwNum);
NET_VIG_API BOOL NET_VIG_OpenSound(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_OpenSoundShare(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_CloseSoundShare(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_Volume(LONG lRealHandle, WORD wVolume);
NET_VIG_API BOOL NET_VIG_CapturePicture(LONG lRealHandle, const char *sPicFileName);
NET_VIG_API BOOL NET_VIG_CapturePictureBlock(LONG lRealHandle, const char *sPicFileName, DWORD dwValue);
/* The player port of the live view, or -1. */
NET_VIG_API LONG NET_VIG_GetRealPlayerIndex(LONG lRealHandle);
/* Video levels 1..10 of the live view's channel on the device. */
NET_VIG_API BOOL NET_VIG_ClientSetVideoEffect(LONG lRealHandle, DWORD dwBrightValue, DWORD dwContrastValue,
                                              DWORD dwSaturationValue, DWORD dwHueValue);
/* All four pointers are required (error 17, also before NET_VIG_Init). */
NET_VIG_API BOOL NET_VIG_ClientGetVideoEffect(LONG lRealHandle, DWORD *pBrightValue, DWORD *pContrastValue,
                                              DWORD *pSaturationValue, DWORD *pHueValue);
NET_VIG_API BOOL NET_VIG_ResetPara_Card(LONG lRealHandle, NET_VIG_DISPLAY_PARA *lpDisplayPara);
NET_VIG_API BOOL NET_VIG_OpenSound_Card(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_CloseSound_Card(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_SetVolume_Card(LONG lRealHandle, WORD wVolume);
NET_VIG_API BOOL NET_VIG_AudioPreview_Card(LONG lRealHandle, BOOL bEnable);
NET_VIG_API BOOL NET_VIG_CapturePicture_Card(LONG lRealHandle, const char *sPicFileName);
/* The card channel handle of the live view, or 0. */
NET_VIG_API LONG NET_VIG_GetChanHandle_Card(LONG lRealHandle);

/* Player-wide sound and display devices, and the decode card. */
NET_VIG_API BOOL NET_VIG_CloseSound(void);
NET_VIG_API BOOL NET_VIG_InitDevice_Card(LONG *pDeviceTotalChan);
NET_VIG_API BOOL NET_VIG_ReleaseDevice_Card(void);
NET_VIG_API BOOL NET_VIG_InitDDraw_Card(HWND hParent, DWORD colorKey);
NET_VIG_API BOOL NET_VIG_ReleaseDDraw_Card(void);
NET_VIG_API BOOL NET_VIG_RefreshSurface_Card(void);
NET_VIG_API BOOL NET_VIG_ClearSurface_Card(void);
NET_VIG_API BOOL NET_VIG_RestoreSurface_Card(void);
NET_VIG_API BOOL NET_VIG_SetDspErrMsg_Card(DWORD nMessage, HWND hWnd);
NET_VIG_API BOOL NET_VIG_ResetDSP_Card(LONG lChannelIndex);
NET_VIG_API BOOL NET_VIG_GetSerialNum_Card(LONG lChannelIndex, BYTE *pSerialNo);
/* The decode card's last result, -1 when there is none; the last error stays. */
NET_VIG_API LONG NET_VIG_GetCardLastError_Card(void);
NET_VIG_API BOOL NET_VIG_InitDDrawDevice(void);
NET_VIG_API BOOL NET_VIG_ReleaseDDrawDevice(void);
NET_VIG_API LONG NET_VIG_GetDDrawDeviceTotalNums(void);
NET_VIG_API BOOL NET_VIG_SetDDrawDevice(LONG lPlayPort, DWORD nDeviceNum);

/* Device requests of live viewing. Video levels 1..10 (0 and 1 the lowest,
 * above 10 the highest). */
NET_VIG_API BOOL NET_VIG_MakeKeyFrame(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_MakeKeyFrameSub(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_ZeroMakeKeyFrame(LONG lUserID, LONG lZeroChannel);
NET_VIG_API BOOL NET_VIG_ZeroTurnOver(LONG lUserID, LONG lZeroChannel, DWORD dwPage);
NET_VIG_API BOOL NET_VIG_SetVideoEffect(LONG lUserID, LONG lChannel, DWORD dwBrightValue, DWORD dwContrastValue,
                                        DWORD dwSaturationValue, DWORD dwHueValue);
/* Null pointers are skipped. */
NET_VIG_API BOOL NET_VIG_GetVideoEffect(LONG lUserID, LONG lChannel, DWORD *pBrightValue, DWORD *pContrastValue,
                                        DWORD *pSaturationValue, DWORD *pHueValue);

/* ---- Playback and download ------------------------------------------------ */

#ifndef NET_VIG_TIME_DEFINED
#define NET_VIG_TIME_DEFINED
/* Date and time (year, month 1-12, day 1-31, hour, minute, second). */
typedef struct {
    DWORD dwYear;
    DWORD dwMonth;
    DWORD dwDay;
    DWORD dwHour;
    DWORD dwMinute;
    DWORD dwSecond;
} NET_VIG_TIME;
#endif

/* Data of a playback or download: type 1 the 40-byte stream header, 2 stream
 * data, 10 / 11 the direction changed to forward / reverse (no buffer). */
typedef void (CALLBACK *NET_VIG_PlayDataCallBackProc)(LONG lPlayHandle, DWORD dwDataType, BYTE *pBuffer,
                                                      DWORD dwBufSize, void *pUser);

/* Play condition (reverse play by time, download by time V40). */
typedef struct {
    LONG lChannel;
    NET_VIG_TIME struStartTime;
    NET_VIG_TIME struStopTime;
    BYTE byStreamType; /* the stream byte of the start request */
    BYTE byRes[63];
} NET_VIG_PLAYCOND;

/* The stream block of a play condition V40: a word, a zero-terminated stream
 * identifier and the channel (72 bytes). */
typedef struct {
    DWORD dwSize;
    BYTE byID[32];
    DWORD dwChannel;
    BYTE byRes[32];
} NET_VIG_STREAM_INFO;

/* Play condition V40: an empty identifier plays the block's channel by time. */
typedef struct {
    DWORD dwSize; /* not read */
    NET_VIG_STREAM_INFO struIDInfo;
    NET_VIG_TIME struBeginTime;
    NET_VIG_TIME struEndTime;
    HWND hWnd;
    BYTE byDrawFrame; /* the stream byte of the start request */
    BYTE byRes[35];
} NET_VIG_VOD_PARA;

/* Source address record: IPv4 and IPv6 texts. */
typedef struct {
    char sIpV4[16];
    BYTE byIPv6[128];
} NET_VIG_IPADDR;

/* Playback by time on a PC-based recorder; dwSize must be sizeof the record. */
typedef struct {
    DWORD dwSize;
    NET_VIG_IPADDR struSource;
    WORD wSourcePort;
    BYTE byRes1[2];
    char sText1[64];
    char sText2[48];
    LONG lChannel;
    NET_VIG_TIME struStartTime;
    NET_VIG_TIME struStopTime;
    HWND hWnd;
} NET_VIG_PCNVR_PLAYCOND;

/* Recording label (112 bytes) and the device's answer to its insertion. */
typedef struct {
    DWORD dwSize;
    NET_VIG_TIME struTimeLabel;
    DWORD dwLabelWord;
    char sLabelName[40];
    BYTE byRes[40];
} NET_VIG_RECORD_LABEL;
typedef struct {
    BYTE sLabelIdentify[64];
} NET_VIG_LABEL_IDENTIFY;

/* Lock records; each begins with its own size, which must equal the size. */
typedef struct {
    DWORD dwSize; /* 76 */
    LONG lChannel;
    NET_VIG_TIME struStartTime;
    NET_VIG_TIME struStopTime;
    DWORD dwLockDuration;
    DWORD dwRes1;
    BYTE byRes[12];
} NET_VIG_LOCK_FILE_BY_TIME_COND;
typedef struct {
    DWORD dwSize; /* 144 */
    NET_VIG_TIME struStartTime;
    NET_VIG_TIME struStopTime;
    DWORD dwLockDuration;
    BYTE byStreamID[32];
    DWORD dwChannel;
    BYTE byRes1[32];
    DWORD dwRes2[2];
    BYTE byRes3[12];
} NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND;
typedef struct {
    DWORD dwSize; /* 72 */
    NET_VIG_TIME struStartTime;
    NET_VIG_TIME struStopTime;
    BYTE byRes[20];
} NET_VIG_LOCK_FILE_RESULT;
/* Lock by name V40: the first 32 bytes (the name) go unchanged, then dwLockDuration. */
typedef struct {
    char sFileName[32];
    DWORD dwLockDuration;
    BYTE byRes[28];
} NET_VIG_LOCK_FILE_PARAM;

/* Starts (handle 0..511, or -1). A null window plays to the data callbacks only. */
NET_VIG_API LONG NET_VIG_PlayBackByName(LONG lUserID, const char *sPlayBackFileName, HWND hWnd);
NET_VIG_API LONG NET_VIG_PlayBackReverseByName(LONG lUserID, const char *sPlayBackFileName, HWND hWnd);
NET_VIG_API LONG NET_VIG_PlayBackByTime(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                        const NET_VIG_TIME *lpStopTime, HWND hWnd);
NET_VIG_API LONG NET_VIG_PlayBackReverseByTime_V40(LONG lUserID, HWND hWnd, const NET_VIG_PLAYCOND *pPlayCond);
NET_VIG_API LONG NET_VIG_PlayBackByTime_V40(LONG lUserID, const NET_VIG_VOD_PARA *pVodPara);
NET_VIG_API LONG NET_VIG_PlayBackByTime_NEW(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                            const NET_VIG_TIME *lpStopTime, DWORD dwExtra1, DWORD dwExtra2,
                                            HWND hWnd);
NET_VIG_API LONG NET_VIG_PlayBackByTime_PCNVR(LONG lUserID, const NET_VIG_PCNVR_PLAYCOND *pCond);
/* Downloads into a local file (at most 256 characters). */
NET_VIG_API LONG NET_VIG_GetFileByName(LONG lUserID, const char *sDVRFileName, const char *sSavedFileName);
NET_VIG_API LONG NET_VIG_GetFileByTime(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                       const NET_VIG_TIME *lpStopTime, const char *sSavedFileName);
NET_VIG_API LONG NET_VIG_GetFileByTime_V40(LONG lUserID, const char *sSavedFileName,
                                           const NET_VIG_PLAYCOND *pDownloadCond);
NET_VIG_API BOOL NET_VIG_StopPlayBack(LONG lPlayHandle);
/* Leaves the last error as the stop left it. */
NET_VIG_API BOOL NET_VIG_StopGetFile(LONG lFileHandle);

/* On a running playback or download. */
NET_VIG_API BOOL NET_VIG_SetPlayDataCallBack(LONG lPlayHandle, NET_VIG_PlayDataCallBackProc fPlayDataCallBack,
                                             void *pUser);
NET_VIG_API BOOL NET_VIG_SetPlayDataCallBack_V40(LONG lPlayHandle, NET_VIG_PlayDataCallBackProc fPlayDataCallBack,
                                                 void *pUser);
NET_VIG_API BOOL NET_VIG_PlayBackSaveData(LONG lPlayHandle, const char *sFileName);
NET_VIG_API BOOL NET_VIG_StopPlayBackSave(LONG lPlayHandle);
NET_VIG_API BOOL NET_VIG_GetPlayBackOsdTime(LONG lPlayHandle, NET_VIG_TIME *pOsdTime);
NET_VIG_API BOOL NET_VIG_PlayBackCaptureFile(LONG lPlayHandle, const char *sFileName);
NET_VIG_API BOOL NET_VIG_CapturePlaybackPictureBlock(LONG lPlayHandle, const char *sFileName, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_RigisterPlayBackDrawFun(LONG lPlayHandle, NET_VIG_DrawFunProc fDrawFun, void *pUser);
NET_VIG_API BOOL NET_VIG_RefreshPlay(LONG lPlayHandle);
NET_VIG_API LONG NET_VIG_GetPlayBackPlayerIndex(LONG lPlayHandle);
NET_VIG_API BOOL NET_VIG_InsertRecordLabel(LONG lPlayHandle, const NET_VIG_RECORD_LABEL *lpRecordLabel,
                                           NET_VIG_LABEL_IDENTIFY *lpLableIdentify);
/* 0..100, 200 for an abnormal end; -1 on failure. */
NET_VIG_API int NET_VIG_GetDownloadPos(LONG lFileHandle);
NET_VIG_API int NET_VIG_GetPlayBackPos(LONG lPlayHandle);

/* Control codes of NET_VIG_PlayBackControl(_V40). */
#define NET_VIG_PLAYSTART 1
#define NET_VIG_PLAYSTOP 2
#define NET_VIG_PLAYPAUSE 3
#define NET_VIG_PLAYRESTART 4
#define NET_VIG_PLAYFAST 5
#define NET_VIG_PLAYSLOW 6
#define NET_VIG_PLAYNORMAL 7
#define NET_VIG_PLAYFRAME 8
#define NET_VIG_PLAYSTARTAUDIO 9
#define NET_VIG_PLAYSTOPAUDIO 10
#define NET_VIG_PLAYAUDIOVOLUME 11
#define NET_VIG_PLAYSETPOS 12
#define NET_VIG_PLAYGETPOS 13
#define NET_VIG_PLAYGETTIME 14
#define NET_VIG_PLAYGETFRAME 15
#define NET_VIG_GETTOTALFRAMES 16
#define NET_VIG_GETTOTALTIME 17
#define NET_VIG_THROWBFRAME 20
#define NET_VIG_GETTOTALSIZE 23
#define NET_VIG_PLAYSETTIME 26
#define NET_VIG_GETTOTALLEN 27
#define NET_VIG_PLAY_FORWARD 29
#define NET_VIG_PLAY_REVERSE 30
/* lpInBuffer: the input (a 32-bit word, or a NET_VIG_TIME for codes 26, 29, 30);
 * lpOutBuffer: the answer of the query codes; the two lengths are not used. */
NET_VIG_API BOOL NET_VIG_PlayBackControl_V40(LONG lPlayHandle, DWORD dwControlCode, LPVOID lpInBuffer,
                                             DWORD dwInLen, LPVOID lpOutBuffer, DWORD *lpOutLen);
NET_VIG_API BOOL NET_VIG_PlayBackControl(LONG lPlayHandle, DWORD dwControlCode, DWORD dwInValue, DWORD *lpOutValue);

/* Locking recordings against overwriting. */
NET_VIG_API BOOL NET_VIG_LockFileByName(LONG lUserID, const char *sLockFile);
NET_VIG_API BOOL NET_VIG_UnlockFileByName(LONG lUserID, const char *sUnlockFile);
NET_VIG_API BOOL NET_VIG_LockFileByNameV40(LONG lUserID, BOOL bLock, const NET_VIG_LOCK_FILE_PARAM *lpLockFilePara);
NET_VIG_API BOOL NET_VIG_LockFileByTime(LONG lUserID, const NET_VIG_LOCK_FILE_BY_TIME_COND *lpCond,
                                        NET_VIG_LOCK_FILE_RESULT *lpResult);
NET_VIG_API BOOL NET_VIG_UnlockFileByTime(LONG lUserID, const NET_VIG_LOCK_FILE_BY_TIME_COND *lpCond,
                                          NET_VIG_LOCK_FILE_RESULT *lpResult);
NET_VIG_API BOOL NET_VIG_LockStreamFileByTime(LONG lUserID, const NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND *lpCond,
                                              NET_VIG_LOCK_FILE_RESULT *lpResult);
NET_VIG_API BOOL NET_VIG_UnlockStreamFileByTime(LONG lUserID, const NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND *lpCond,
                                                NET_VIG_LOCK_FILE_RESULT *lpResult);

/* ---- PTZ ------------------------------------------------------------------ */

/* Rectangle to zoom into: two corners and a counter word, sent in this order. */
typedef struct {
    LONG lX1;
    LONG lY1;
    LONG lX2;
    LONG lY2;
    LONG lCounter;
} NET_VIG_PTZ_ZOOM_RECT;

/* One PTZ protocol a device supports (20 bytes); the name is not terminated
 * when it is 16 characters long. */
typedef struct {
    DWORD dwType;
    char sName[16];
} NET_VIG_PTZ_PROTOCOL_ENTRY;

/* The PTZ protocols of a device (4016 bytes); dwSize is written by the call. */
typedef struct {
    DWORD dwSize;
    NET_VIG_PTZ_PROTOCOL_ENTRY struEntries[200];
    DWORD dwCount;
    BYTE byRes[8];
} NET_VIG_PTZ_PROTOCOL_LIST;

/* By user id and channel. A nonzero dwStop sends the stop of the command.
 * Device command codes, presets, cruise and track commands pass through. */
NET_VIG_API BOOL NET_VIG_PTZControl_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCommand, DWORD dwStop);
NET_VIG_API BOOL NET_VIG_PTZControlWithSpeed_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCommand, DWORD dwStop,
                                                   DWORD dwSpeed);
NET_VIG_API BOOL NET_VIG_PTZPreset_Other(LONG lUserID, LONG lChannel, DWORD dwPTZPresetCmd, DWORD dwPresetIndex);
NET_VIG_API BOOL NET_VIG_PTZCruise_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute,
                                         BYTE byCruisePoint, WORD wInput);
NET_VIG_API BOOL NET_VIG_PTZTrack_Other(LONG lUserID, LONG lChannel, DWORD dwPTZTrackCmd);
/* Raw bytes for the channel's PTZ port, sent unchanged. */
NET_VIG_API BOOL NET_VIG_TransPTZ_Other(LONG lUserID, LONG lChannel, char *pPTZCodeBuf, DWORD dwBufSize);
/* TRUE when the device grants PTZ control of the channel. */
NET_VIG_API BOOL NET_VIG_GetPTZCtrl_Other(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_PTZSelZoomIn_EX(LONG lUserID, LONG lChannel, NET_VIG_PTZ_ZOOM_RECT *pZoomRect);
/* The device's cruise route record (at most 128 bytes, copied unchanged). */
NET_VIG_API BOOL NET_VIG_GetPTZCruise(LONG lUserID, LONG lChannel, LONG lCruiseRoute, void *lpCruiseRet);
/* Devices that cannot list their protocols get the library's built-in list. */
NET_VIG_API BOOL NET_VIG_GetPTZProtocol(LONG lUserID, NET_VIG_PTZ_PROTOCOL_LIST *pPtzcfg);

/* By live-view handle: the same commands for the live view's device and
 * channel, each on a short exchange of its own. */
NET_VIG_API BOOL NET_VIG_PTZControl(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop);
NET_VIG_API BOOL NET_VIG_PTZControlWithSpeed(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop, DWORD dwSpeed);
NET_VIG_API BOOL NET_VIG_PTZPreset(LONG lRealHandle, DWORD dwPTZPresetCmd, DWORD dwPresetIndex);
NET_VIG_API BOOL NET_VIG_PTZCruise(LONG lRealHandle, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute, BYTE byCruisePoint,
                                   WORD wInput);
NET_VIG_API BOOL NET_VIG_PTZTrack(LONG lRealHandle, DWORD dwPTZTrackCmd);
NET_VIG_API BOOL NET_VIG_TransPTZ(LONG lRealHandle, char *pPTZCodeBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_GetPTZCtrl(LONG lRealHandle);
NET_VIG_API BOOL NET_VIG_PTZSelZoomIn(LONG lRealHandle, NET_VIG_PTZ_ZOOM_RECT *pZoomRect);

/* By live-view handle on the live view's own link, without waiting for an
 * answer (dwStop of NET_VIG_PTZControl_EX: 0 or 1). */
NET_VIG_API BOOL NET_VIG_PTZControl_EX(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop);
NET_VIG_API BOOL NET_VIG_PTZControlWithSpeed_EX(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop, DWORD dwSpeed);
NET_VIG_API BOOL NET_VIG_PTZPreset_EX(LONG lRealHandle, DWORD dwPTZPresetCmd, DWORD dwPresetIndex);
NET_VIG_API BOOL NET_VIG_PTZCruise_EX(LONG lRealHandle, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute,
                                      BYTE byCruisePoint, WORD wInput);
NET_VIG_API BOOL NET_VIG_PTZTrack_EX(LONG lRealHandle, DWORD dwPTZTrackCmd);
NET_VIG_API BOOL NET_VIG_TransPTZ_EX(LONG lRealHandle, char *pPTZCodeBuf, DWORD dwBufSize);

/* ---- Voice codec frames ---------------------------------------------------- */

/* G.711: 160 samples of 16-bit PCM (host order) against 160 code bytes; law 0
 * is mu-law, any other value A-law. */
NET_VIG_API BOOL NET_VIG_EncodeG711Frame(DWORD dwLawType, BYTE *pInBuffer, BYTE *pOutBuffer);
NET_VIG_API BOOL NET_VIG_DecodeG711Frame(DWORD dwLawType, BYTE *pInBuffer, BYTE *pOutBuffer);
/* G.722.1 at 16 kHz: 1280 bytes of PCM against 80 coded bytes. Decoders run at
 * 16000, 24000 or 32000 bit/s (80 bytes hold two frames at 16000, one frame of
 * 640 PCM bytes otherwise); encoders at 16000. Handles are -1 on failure;
 * releases ignore 0 and -1. */
NET_VIG_API LPARAM NET_VIG_InitG722Decoder(LONG nBitrate);
NET_VIG_API BOOL NET_VIG_DecodeG722Frame(LPARAM hDecoder, BYTE *pInBuffer, BYTE *pOutBuffer);
NET_VIG_API void NET_VIG_ReleaseG722Decoder(LPARAM hDecoder);
NET_VIG_API LPARAM NET_VIG_InitG722Encoder(void);
NET_VIG_API BOOL NET_VIG_EncodeG722Frame(LPARAM hEncoder, BYTE *pInBuffer, BYTE *pOutBuffer);
NET_VIG_API void NET_VIG_ReleaseG722Encoder(LPARAM hEncoder);
/* G.726 at 16 kbit/s, 8 kHz: 320 samples (640 bytes) against 80 coded bytes.
 * The inits return the state buffer (-1 on failure) and store the codec handle
 * to pass to the frame functions (the same value) in *ph...Handle; the low bit
 * of byReset restarts the coder from its initial state. */
NET_VIG_API LPARAM NET_VIG_InitG726Decoder(LPARAM *phG726DecHandle);
NET_VIG_API BOOL NET_VIG_DecodeG726Frame(LPARAM hG726DecHandle, BYTE *pInBuffer, BYTE *pOutBuffer, BYTE byReset);
NET_VIG_API void NET_VIG_ReleaseG726Decoder(LPARAM hG726Decoder);
NET_VIG_API LPARAM NET_VIG_InitG726Encoder(LPARAM *phG726EncHandle);
NET_VIG_API BOOL NET_VIG_EncodeG726Frame(LPARAM hG726EncHandle, BYTE *pInBuffer, BYTE *pOutBuffer, BYTE byReset);
NET_VIG_API void NET_VIG_ReleaseG726Encoder(LPARAM hG726Encoder);

/* ---- Voice talk ------------------------------------------------------------ */

/* Voice data: the talk handle, the data, its byte count, the audio flag (0:
 * captured on this computer, 1: from the device) and the user data. */
typedef void (CALLBACK *NET_VIG_VoiceDataCallBack)(LONG lVoiceComHandle, char *pRecvDataBuffer, DWORD dwBufSize,
                                                   BYTE byAudioFlag, void *pUser);
/* Talks with local capture and playback, or (_MR) data only through the
 * callback and NET_VIG_VoiceComSendData. Voice channels count from 1. The
 * talk handle, or -1. */
NET_VIG_API LONG NET_VIG_StartVoiceCom(LONG lUserID, NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_StartVoiceCom_V30(LONG lUserID, DWORD dwVoiceChan, BOOL bNeedCBNoEncData,
                                           NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_StartVoiceCom_MR(LONG lUserID, NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_StartVoiceCom_MR_V30(LONG lUserID, DWORD dwVoiceChan,
                                              NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_StopVoiceCom(LONG lVoiceComHandle);
NET_VIG_API BOOL NET_VIG_SetVoiceComClientVolume(LONG lVoiceComHandle, WORD wVolume);
/* One encoded frame of the device's coding (80 or 160 bytes). */
NET_VIG_API BOOL NET_VIG_VoiceComSendData(LONG lVoiceComHandle, char *pSendBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_SetVoiceDataCallBack(LONG lVoiceComHandle, BOOL bNeedCBNoEncData,
                                              NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser);
/* The device's voice coding: 0 G.722.1, 1 G.711 mu-law, 2 G.711 A-law, 6 G.726. */
NET_VIG_API BOOL NET_VIG_GetCurrentAudioCompress(LONG lUserID, BYTE *pCompressType);

/* ---- Voice broadcast ------------------------------------------------------- */

/* One local capture (16 kHz, 16-bit, one channel, 1280-byte blocks of 40 ms)
 * spoken to up to 100 devices, each in the coding it asks for. The capture and
 * the devices are started and stopped separately; NET_VIG_ClientAudioStop ends
 * both. A device link that breaks posts exception 0x8001 (user id, handle). */
typedef void (CALLBACK *NET_VIG_VoiceCastDataCallBack)(char *pRecvDataBuffer, DWORD dwBufSize, void *pUser);
NET_VIG_API BOOL NET_VIG_ClientAudioStart(void);
/* The callback receives every captured block first. */
NET_VIG_API BOOL NET_VIG_ClientAudioStart_V30(NET_VIG_VoiceCastDataCallBack fVoiceCastDataCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_ClientAudioStop(void);
/* Voice channel 1 of the device. */
NET_VIG_API BOOL NET_VIG_AddDVR(LONG lUserID);
/* dwVoiceChan counts from 1; the broadcast handle (0..99) or -1. */
NET_VIG_API LONG NET_VIG_AddDVR_V30(LONG lUserID, DWORD dwVoiceChan);
/* Removes every broadcast device of the login. */
NET_VIG_API BOOL NET_VIG_DelDVR(LONG lUserID);
NET_VIG_API BOOL NET_VIG_DelDVR_V30(LONG lVoiceHandle);

/* ---- Configuration records ------------------------------------------------ */

/* The records an application passes to NET_VIG_GetDVRConfig and
 * NET_VIG_SetDVRConfig. A record with a dwSize field must carry its own size
 * there on a set; a get writes it. Sizes and offsets are fixed (the comments
 * give the byte offset of each field); the library converts every named field
 * to and from the device's big-endian form. Fields called byRes are not
 * transferred and read back as 0. The values the device gives no fixed
 * meaning (value 1, value 2, ...) are named by their position. */

/* Address pair (144 bytes): dotted IPv4 text and IPv6 text. */
typedef struct {
    char sIpV4[16];         /* +0 */
    char sIpV6[128];        /* +16 */
} NET_VIG_IPADDR_PAIR;

/* Interface entry of the network record (304 bytes). */
typedef struct {
    NET_VIG_IPADDR_PAIR struAddr;      /* +0 interface address */
    NET_VIG_IPADDR_PAIR struAddr2;     /* +144 second address pair */
    DWORD dwValue;                     /* +288 interface value */
    WORD wValue2;                      /* +292 interface value 2 */
    WORD wMTU;                         /* +294 */
    BYTE byMACAddr[6];                 /* +296 */
    BYTE byRes[2];                     /* +302 */
} NET_VIG_NETIF_V30;

/* Network record (1956 bytes), SDK commands 1000 / 1001. */
typedef struct {
    DWORD dwSize;                      /* +0: 1956 */
    NET_VIG_NETIF_V30 struInterface[2]; /* +4 */
    NET_VIG_IPADDR_PAIR struAddr1[3];  /* +612 address pairs 1-3 */
    WORD wValue1[3];                   /* +1044 values 1-3 */
    BYTE byValue4;                     /* +1050 */
    BYTE byRes1;                       /* +1051 */
    NET_VIG_IPADDR_PAIR struAddr4;     /* +1052 address pair 4 */
    NET_VIG_IPADDR_PAIR struAddr5;     /* +1196 address pair 5 */
    BYTE sText[64];                    /* +1340 text field */
    WORD wValue5;                      /* +1404 not carried by this record */
    WORD wValue6;                      /* +1406 */
    NET_VIG_IPADDR_PAIR struAddr6;     /* +1408 address pair 6 */
    NET_VIG_IPADDR_PAIR struAddr7;     /* +1552 address pair 7 */
    DWORD dwValue7;                    /* +1696 */
    BYTE sText2[32];                   /* +1700 text field 2 */
    BYTE byOpaque[16];                 /* +1732 passed in the device's byte order */
    NET_VIG_IPADDR_PAIR struAddr8;     /* +1748 address pair 8 */
    BYTE byRes[64];                    /* +1892 */
} NET_VIG_NETCFG_V30;

/* Interface entry of the multi-interface record (740 bytes). The third
 * address pair is carried for interfaces 0 and 1 only. */
typedef struct {
    NET_VIG_IPADDR_PAIR struAddr;      /* +0 interface address */
    NET_VIG_IPADDR_PAIR struAddr2;     /* +144 second address pair */
    DWORD dwValue;                     /* +288 interface value */
    BYTE byRes1[2];                    /* +292 */
    WORD wMTU;                         /* +294 */
    BYTE byMACAddr[6];                 /* +296 */
    BYTE byRes2[2];                    /* +302 */
    BYTE byValue;                      /* +304 interface byte */
    BYTE byRes3[3];                    /* +305 */
    NET_VIG_IPADDR_PAIR struAddr3;     /* +308 third address pair */
    NET_VIG_IPADDR_PAIR struAddr4;     /* +452 fourth address pair */
    NET_VIG_IPADDR_PAIR struAddr5;     /* +596 fifth address pair */
} NET_VIG_NETIF_MULTI;

/* Multi-interface network record (3848 bytes), SDK commands 1161 / 1162. */
typedef struct {
    DWORD dwSize;                      /* +0: 3848 */
    BYTE byMode1;                      /* +4 mode byte 1 */
    BYTE byMode2;                      /* +5 mode byte 2 */
    BYTE byRes1[2];                    /* +6 */
    NET_VIG_NETIF_MULTI struInterface[4]; /* +8 */
    NET_VIG_IPADDR_PAIR struAddr1[3];  /* +2968 address pairs 1-3 */
    WORD wValue1[3];                   /* +3400 values 1-3 */
    BYTE sText[64];                    /* +3406 text field */
    WORD wValue5;                      /* +3470 */
    WORD wValue8;                      /* +3472 */
    WORD wValue6;                      /* +3474 */
    BYTE byRes2[6];                    /* +3476 */
    NET_VIG_IPADDR_PAIR struAddr6;     /* +3482 address pair 6 */
    BYTE byRes3[2];                    /* +3626 */
    DWORD dwValue7;                    /* +3628 */
    BYTE sText2[32];                   /* +3632 text field 2 */
    BYTE byOpaque[16];                 /* +3664 passed in the device's byte order */
    NET_VIG_IPADDR_PAIR struAddr8;     /* +3680 address pair 8 */
    BYTE byRes[24];                    /* +3824 */
} NET_VIG_NETCFG_MULTI;

/* Interface entry of the old network record (44 bytes). */
typedef struct {
    char sIpV4[16];                    /* +0 interface address */
    char sIpV4Second[16];              /* +16 second address */
    DWORD dwValue;                     /* +32 */
    WORD wValue2;                      /* +36 */
    BYTE byMACAddr[6];                 /* +38 */
} NET_VIG_NETIF;

/* Old network record (376 bytes), SDK commands 102 / 103. */
typedef struct {
    DWORD dwSize;                      /* +0: 376 */
    NET_VIG_NETIF struInterface[2];    /* +4 */
    char sIpV4Text1[16];               /* +92 IPv4 text 1 */
    WORD wValue3;                      /* +108 */
    char sIpV4Text2[4][16];            /* +110 IPv4 texts 2-5 */
    BYTE sText[128];                   /* +174 text field */
    BYTE byRes1[2];                    /* +302 */
    DWORD dwValue7;                    /* +304 */
    BYTE sText2[32];                   /* +308 text field 2 */
    BYTE byOpaque[16];                 /* +340 passed in the device's byte order */
    char sIpV4Text6[16];               /* +356 IPv4 text 6 */
    WORD wValue6;                      /* +372 */
    BYTE byRes[2];                     /* +374 */
} NET_VIG_NETCFG;

/* Time-server record (80 bytes, no size field), SDK commands 224 / 225. A
 * port of 0 from the device reads as 123. Inside the network-service record
 * byRes1 and byRes2 are carried unchanged. */
typedef struct {
    BYTE sServer[64];                  /* +0 server text */
    WORD wInterval;                    /* +64 interval value */
    BYTE byValue[3];                   /* +66 */
    BYTE byRes1;                       /* +69 */
    WORD wPort;                        /* +70 time-server port */
    BYTE byRes2[8];                    /* +72 */
} NET_VIG_NTPCFG;

/* Network-service record (692 bytes), SDK commands 222 / 223. */
typedef struct {
    DWORD dwSize;                      /* +0: 692 */
    char sServerIpV4[16];              /* +4 server address */
    NET_VIG_NTPCFG struNtp;            /* +20 time-server block */
    BYTE byBlock2[128];                /* +100 passed unchanged */
    BYTE byBlock3[464];                /* +228 passed unchanged */
} NET_VIG_NETSERVICECFG;

/* Two-address record (68 bytes), SDK commands 244 / 245. */
typedef struct {
    DWORD dwSize;                      /* +0: 68 */
    char sIpV4[16];                    /* +4 */
    char sIpV4Second[16];              /* +20 */
    BYTE byBlock[32];                  /* +36 passed unchanged */
} NET_VIG_CFG_RECORD_244;

/* Small channel record (24 bytes), SDK commands 120 / 121 and 142 / 143. */
typedef struct {
    DWORD dwSize;                      /* +0: 24 */
    BYTE byValue1;                     /* +4 */
    BYTE byValue2;                     /* +5 */
    WORD wValue;                       /* +6 */
    BYTE byBlock[16];                  /* +8 passed unchanged */
} NET_VIG_CFG_RECORD_120;

/* Channel record (288 bytes), SDK commands 1044-1047, 1104 / 1105 and
 * 1284 / 1285. */
typedef struct {
    DWORD dwSize;                      /* +0: 288 */
    BYTE byValue1;                     /* +4 */
    BYTE byValue2;                     /* +5 */
    WORD wValue;                       /* +6 */
    BYTE byBlock[256];                 /* +8 passed unchanged */
    BYTE byRes[24];                    /* +264 */
} NET_VIG_CFG_RECORD_1044;

/* The 10-byte block of the records 122 and 1028. */
typedef struct {
    BYTE byValue1;                     /* +0 */
    BYTE byValue2;                     /* +1 */
    WORD wValue[3];                    /* +2 */
    BYTE byValue3;                     /* +8 */
    BYTE byValue4;                     /* +9 */
} NET_VIG_CFG_BLOCK10;

/* Record of SDK commands 122 / 123 (36 bytes). */
typedef struct {
    DWORD dwSize;                      /* +0: 36 */
    NET_VIG_CFG_BLOCK10 struBlock[2];  /* +4 */
    WORD wValue1[2];                   /* +24 */
    DWORD dwValue;                     /* +28 */
    WORD wValue2[2];                   /* +32 */
} NET_VIG_CFG_RECORD_122;

/* 8-byte entry of the record 1028. */
typedef struct {
    WORD wValue[2];                    /* +0 */
    DWORD dwValue;                     /* +4 */
} NET_VIG_CFG_ENTRY8;

/* 80-byte entry of the record 1028. */
typedef struct {
    WORD wValue[32];                   /* +0 */
    WORD wValue2;                      /* +64 */
    BYTE byBlock[12];                  /* +66 passed unchanged */
    BYTE byValue3[2];                  /* +78 a u16 in the device's byte order */
} NET_VIG_CFG_ENTRY80;

/* Record of SDK commands 1028 / 1029 (1372 bytes). */
typedef struct {
    DWORD dwSize;                      /* +0: 1372 */
    NET_VIG_CFG_BLOCK10 struBlock[4];  /* +4 */
    NET_VIG_CFG_ENTRY8 struEntry8[4];  /* +44 */
    NET_VIG_CFG_ENTRY80 struEntry80[16]; /* +76 */
    BYTE byRes[16];                    /* +1356 */
} NET_VIG_CFG_RECORD_1028;

/* Entry of the record 126: a value and four flags (0 or 1). */
typedef struct {
    DWORD dwValue;                     /* +0 */
    BYTE byFlag[4];                    /* +4 */
} NET_VIG_CFG_FLAG_ENTRY;

/* Record of SDK commands 126 / 127 (132 bytes). The device keeps entries 5
 * and 6 in the places of entries 9 and 10: a get returns the device's entries
 * 9 and 10 in both places, a set sends entries 5 and 6 in both. */
typedef struct {
    DWORD dwSize;                      /* +0: 132 */
    NET_VIG_CFG_FLAG_ENTRY struEntry[16]; /* +4 */
} NET_VIG_CFG_RECORD_126;

/* Entry of the record 1034: a value and 96 flags (0 or 1). */
typedef struct {
    DWORD dwValue;                     /* +0 */
    BYTE byFlag[96];                   /* +4 */
} NET_VIG_CFG_FLAG96_ENTRY;

/* Record of SDK commands 1034 / 1035 (3204 bytes). */
typedef struct {
    DWORD dwSize;                      /* +0: 3204 */
    NET_VIG_CFG_FLAG96_ENTRY struEntry[32]; /* +4 */
} NET_VIG_CFG_RECORD_1034;

/* Record of SDK commands 128 / 129 (68 bytes). */
typedef struct {
    DWORD dwSize;                      /* +0: 68 */
    BYTE byBlock[12];                  /* +4 passed unchanged */
    BYTE byRes[4];                     /* +16 */
    DWORD dwValue;                     /* +20 */
    BYTE byValue1;                     /* +24 */
    BYTE byValue2[2];                  /* +25 passed unchanged */
    BYTE byValue3;                     /* +27 */
    DWORD dwValue2[10];                /* +28 */
} NET_VIG_CFG_RECORD_128;

/* Record of SDK command 294 (12 bytes, no size field). */
typedef struct {
    WORD wValue[6];                    /* +0 */
} NET_VIG_CFG_RECORD_294;

/* One IP-device entry of the IP-camera records (296 bytes). */
typedef struct {
    BYTE byValue[4];                   /* +0 */
    BYTE sText[32];                    /* +4 */
    BYTE byBlock[16];                  /* +36 four u32 in the device's byte order */
    BYTE byBlock2[64];                 /* +52 passed unchanged */
    NET_VIG_IPADDR_PAIR struAddr;      /* +116 device address */
    WORD wValue;                       /* +260 */
    BYTE byBlock3[34];                 /* +262 passed unchanged */
} NET_VIG_IPC_DEVINFO;

/* One IP-channel entry of the IP-camera records (36 bytes, passed unchanged). */
typedef struct {
    BYTE byValue[4];                   /* +0 */
    BYTE byBlock[32];                  /* +4 */
} NET_VIG_IPC_CHANINFO;

/* Alarm-input record (272 bytes), SDK commands 114 / 115. Flags hold 0 or 1. */
typedef struct {
    DWORD dwSize;                      /* +0: 272 */
    BYTE sName[32];                    /* +4 */
    BYTE byOption[3];                  /* +36 */
    BYTE byRes1;                       /* +39 */
    DWORD dwValue;                     /* +40 */
    BYTE byFlag[4];                    /* +44 */
    BYTE bySchedule[7][4][4];          /* +48 per day 4 segments: start hour, minute, end hour, minute */
    BYTE byFlag2[16];                  /* +160 */
    BYTE byGroup[6][16];               /* +176 passed unchanged */
} NET_VIG_ALARMINCFG;

/* Alarm-input record V30 (1020 bytes), SDK commands 1024 / 1025. */
typedef struct {
    DWORD dwSize;                      /* +0: 1020 */
    BYTE sName[32];                    /* +4 */
    BYTE byOption[3];                  /* +36 */
    BYTE byRes1;                       /* +39 */
    DWORD dwValue;                     /* +40 */
    BYTE byFlag[96];                   /* +44 */
    BYTE bySchedule[7][8][4];          /* +140 per day 8 segments */
    BYTE byFlag2[64];                  /* +364 */
    BYTE byGroup[3][64];               /* +428 passed unchanged */
    WORD wValue[64];                   /* +620 */
    BYTE byGroup2[4][64];              /* +748 passed unchanged */
    BYTE byRes[16];                    /* +1004 */
} NET_VIG_ALARMINCFG_V30;

/* One account of the user record (328 bytes). Rights hold 0 or 1. */
typedef struct {
    BYTE sUserName[32];                /* +0 */
    BYTE sPassword[16];                /* +32 */
    DWORD dwLocalRight[32];            /* +48 rights 0-11 used */
    DWORD dwRemoteRight[32];           /* +176 rights 0-19 used */
    char sIpV4[16];                    /* +304 bound address */
    BYTE byMACAddr[6];                 /* +320 */
    BYTE byRes[2];                     /* +326 */
} NET_VIG_USER_INFO;

/* User record (5252 bytes), SDK commands 124 / 125. */
typedef struct {
    DWORD dwSize;                      /* +0: 5252 */
    NET_VIG_USER_INFO struUser[16];    /* +4 */
} NET_VIG_USER;

/* One account of the extended user record (340 bytes). */
typedef struct {
    BYTE sUserName[32];                /* +0 */
    BYTE sPassword[16];                /* +32 */
    DWORD dwLocalRight[32];            /* +48 */
    DWORD dwChannelBits1;              /* +176 channels 0-15 */
    DWORD dwRemoteRight[32];           /* +180 */
    DWORD dwChannelBits2;              /* +308 */
    DWORD dwChannelBits3;              /* +312 */
    char sIpV4[16];                    /* +316 bound address */
    BYTE byMACAddr[6];                 /* +332 */
    BYTE byRes[2];                     /* +338 */
} NET_VIG_USER_INFO_EX;

/* Extended user record (5444 bytes), SDK commands 202 / 203. */
typedef struct {
    DWORD dwSize;                      /* +0: 5444 */
    NET_VIG_USER_INFO_EX struUser[16]; /* +4 */
} NET_VIG_USER_EX;

/* One account of the user record V30 (792 bytes). Rights hold 0 or 1. */
typedef struct {
    BYTE sUserName[32];                /* +0 */
    BYTE sPassword[16];                /* +32 */
    BYTE byLocalRight[12];             /* +48 */
    BYTE byRes1[20];                   /* +60 */
    BYTE byRemoteRight[20];            /* +80 */
    BYTE byRes2[12];                   /* +100 */
    BYTE byChannelRight[8][64];        /* +112 eight groups of 64 channels */
    NET_VIG_IPADDR_PAIR struAddr;      /* +624 bound address */
    DWORD dwValue1;                    /* +768 */
    WORD wValue2;                      /* +772 */
    BYTE bySettings[4];                /* +774 */
    BYTE byRes3[14];                   /* +778 */
} NET_VIG_USER_INFO_V30;

/* User record V30 (25348 bytes), SDK commands 1006 / 1007. A set refuses two
 * accounts of the same non-empty name (error 79). */
typedef struct {
    DWORD dwSize;                      /* +0: 25348 */
    NET_VIG_USER_INFO_V30 struUser[32]; /* +4 */
} NET_VIG_USER_V30;

/* Picture record V30 (7752 bytes), SDK commands 1002 / 1003. Positions and
 * rectangles (x, y, width, height) lie in a 704 x 576 picture; a set clamps
 * them and writes the clamped values back into this record. */
typedef struct {
    DWORD dwSize;                      /* +0: 7752 */
    BYTE sChanName[32];                /* +4 */
    DWORD dwValue1;                    /* +36 */
    BYTE byDisplay[64];                /* +40 */
    DWORD dwNameValue;                 /* +104 */
    WORD wNameX;                       /* +108 */
    WORD wNameY;                       /* +110 */
    BYTE byValue2;                     /* +112 */
    BYTE byRes1[3];
    DWORD dwHandling1;                 /* +116 */
    BYTE byFlag1[96];                  /* +120 */
    BYTE bySchedule1[7][8][4];         /* +216 */
    BYTE byValue2b;                    /* +440 */
    BYTE byRes2[3];
    DWORD dwHandling2;                 /* +444 */
    BYTE byFlag2[96];                  /* +448 */
    BYTE bySchedule2[7][8][4];         /* +544 */
    BYTE byGrid[64][96];               /* +768 detection grid, one byte per cell */
    BYTE byGridSettings[3];            /* +6912 */
    BYTE byRes3;
    DWORD dwHandling3;                 /* +6916 */
    BYTE byFlag3[96];                  /* +6920 */
    BYTE bySchedule3[7][8][4];         /* +7016 */
    BYTE byFlag3b[64];                 /* +7240 */
    DWORD dwValue4;                    /* +7304 */
    WORD wRect4[4];                    /* +7308 */
    DWORD dwHandling4;                 /* +7316 */
    BYTE byFlag4[96];                  /* +7320 */
    BYTE bySchedule4[7][8][4];         /* +7416 */
    DWORD dwMaskValue;                 /* +7640 */
    WORD wMaskRect[4][4];              /* +7644 */
    DWORD dwValue3;                    /* +7676 */
    WORD wPosX;                        /* +7680 */
    WORD wPosY;                        /* +7682 */
    BYTE byDisplay2[5];                /* +7684 */
    BYTE byRes4[63];                   /* +7689 */
} NET_VIG_PICCFG_V30;

/* One IP-device entry of the IP channel record (232 bytes). */
typedef struct {
    DWORD dwValue;                     /* +0 */
    BYTE sText[32];                    /* +4 */
    BYTE byBlock[16];                  /* +36 passed unchanged */
    NET_VIG_IPADDR_PAIR struAddr;      /* +52 */
    WORD wValue;                       /* +196 */
    BYTE byBlock2[34];                 /* +198 passed unchanged */
} NET_VIG_IPC_DEVINFO_OLD;

/* IP channel record (8612 bytes), SDK commands 1048 / 1049. */
typedef struct {
    DWORD dwSize;                      /* +0: 8612 */
    NET_VIG_IPC_DEVINFO_OLD struDevice[32]; /* +4 */
    BYTE byEnable[32];                 /* +7428 one flag per IP channel */
    NET_VIG_IPC_CHANINFO struChannel[32]; /* +7460 */
} NET_VIG_IPC_CFG;

/* Extended IP channel record (10660 bytes), SDK commands 1060 / 1061. */
typedef struct {
    DWORD dwSize;                      /* +0: 10660 */
    NET_VIG_IPC_DEVINFO struDevice[32]; /* +4 */
    BYTE byEnable[32];                 /* +9476 */
    NET_VIG_IPC_CHANINFO struChannel[32]; /* +9508 */
} NET_VIG_IPC_CFG_EX;

/* One stream source (496 bytes): the form byte chooses the block's layout
 * (0: an IP-channel entry; 1-5: source blocks; others: none). */
typedef struct {
    BYTE byForm;                       /* +0 */
    BYTE byRes[3];
    BYTE byBlock[492];                 /* +4 */
} NET_VIG_STREAM_SOURCE;

/* Stream-source record (50792 bytes), SDK commands 1062 / 1063. */
typedef struct {
    DWORD dwSize;                      /* +0: 50792 */
    DWORD dwCount[3];                  /* +4 */
    DWORD dwFirstIpChannel;            /* +16 */
    BYTE byEnable[64];                 /* +20 */
    NET_VIG_IPC_DEVINFO struDevice[64]; /* +84 */
    NET_VIG_STREAM_SOURCE struSource[64]; /* +19028 */
    BYTE byRes[20];                    /* +50772 */
} NET_VIG_STREAM_SOURCE_CFG;

/* ---- Configuration -------------------------------------------------------- */

/* Reads one configuration record of the SDK command `dwCommand` (for the
 * channel where the command has one) into lpOutBuffer; *lpBytesReturned
 * receives the record length. The buffer must hold the command's record. */
NET_VIG_API BOOL NET_VIG_GetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpOutBuffer,
                                      DWORD dwOutBufferSize, DWORD *lpBytesReturned);
/* Writes one configuration record; the record begins with its own size. */
NET_VIG_API BOOL NET_VIG_SetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpInBuffer,
                                      DWORD dwInBufferSize);
/* Batch forms: dwCount items named by the conditions in lpInBuffer (0 is taken
 * as 1; 0xFFFFFFFF reads every item, and the output then begins with the
 * device's item count). lpStatusList (may be null) receives one error code per
 * item. */
NET_VIG_API BOOL NET_VIG_GetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer,
                                         DWORD dwInBufferSize, LPVOID lpStatusList, LPVOID lpOutBuffer,
                                         DWORD dwOutBufferSize);
NET_VIG_API BOOL NET_VIG_SetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer,
                                         DWORD dwInBufferSize, LPVOID lpStatusList, LPVOID lpInParamBuffer,
                                         DWORD dwInParamBufferSize);
/* NET_VIG_GetDeviceConfig with a condition list, else NET_VIG_GetDVRConfig on channel 0. */
NET_VIG_API BOOL NET_VIG_GetDeviceStatus(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer,
                                         DWORD dwInBufferSize, LPVOID lpStatusList, LPVOID lpOutBuffer,
                                         DWORD dwOutBufferSize);

/* ---- Device work state ---------------------------------------------------- */

/* First-table entry of the work state: three values. */
typedef struct {
    DWORD dwValue[3];                  /* +0 */
} NET_VIG_WORKSTATE_ITEM;

/* Second-table entry of the first-generation work state (36 bytes). */
typedef struct {
    BYTE byValue[4];                   /* +0 */
    DWORD dwValue1;                    /* +4 */
    DWORD dwValue2;                    /* +8 */
    DWORD dwClientIp[6];               /* +12 linked clients' IPv4 words, host order */
} NET_VIG_WORKSTATE_LINK;

/* First-generation work state (796 bytes), NET_VIG_GetDVRWorkState. Devices
 * below 1.2 build 2005-03-15 fill only entries 0-7 of the first table. */
typedef struct {
    DWORD dwState;                     /* +0 */
    NET_VIG_WORKSTATE_ITEM struItem[16]; /* +4 */
    NET_VIG_WORKSTATE_LINK struLink[16]; /* +196 */
    BYTE byStatus1[16];                /* +772 */
    BYTE byStatus2[4];                 /* +788 */
    DWORD dwValue;                     /* +792 */
} NET_VIG_WORKSTATE;

/* Second-table entry of the V30 work state (892 bytes). */
typedef struct {
    BYTE byValue[4];                   /* +0 */
    DWORD dwValue1;                    /* +4 */
    DWORD dwValue2;                    /* +8 */
    NET_VIG_IPADDR_PAIR struClient[6]; /* +12 linked clients */
    DWORD dwValue3;                    /* +876 */
    BYTE byValue4;                     /* +880 */
    BYTE byRes[11];                    /* +881 */
} NET_VIG_WORKSTATE_LINK_V30;

/* V30 work state (57760 bytes), NET_VIG_GetDVRWorkState_V30. For devices up
 * to 3.0 build 2008-02-27 it is built from the first-generation record: 16
 * entries of each table filled, no IPv6 texts, both flags 0xFF. */
typedef struct {
    DWORD dwState;                     /* +0 */
    NET_VIG_WORKSTATE_ITEM struItem[33]; /* +4 */
    NET_VIG_WORKSTATE_LINK_V30 struLink[64]; /* +400 */
    BYTE byStatus[256];                /* +57488 */
    DWORD dwValue;                     /* +57744 */
    BYTE byFlag1;                      /* +57748 */
    BYTE byFlag2;                      /* +57749 */
    BYTE byRes[10];                    /* +57750 */
} NET_VIG_WORKSTATE_V30;

/* One channel of a video-analysis device's work state (172 bytes). */
typedef struct {
    BYTE byState;                      /* +0 */
    BYTE byRes1[3];                    /* +1 */
    NET_VIG_IPADDR_PAIR struAddr;      /* +4 */
    WORD wValue1;                      /* +148 */
    WORD wValue2;                      /* +150 */
    BYTE byValue3;                     /* +152 */
    BYTE byRes2[19];                   /* +153 */
} NET_VIG_VCA_CHAN_WORKSTATE;

/* Work state of a video-analysis device (2920 bytes). */
typedef struct {
    DWORD dwSize;                      /* +0: 2920 */
    BYTE byValue1;                     /* +4 */
    BYTE byValue2;                     /* +5 */
    NET_VIG_VCA_CHAN_WORKSTATE struChan[16]; /* +6 */
    BYTE byRes[162];                   /* +2758 */
} NET_VIG_VCA_DEV_WORKSTATE;

/* The device's work state; the record is filled whole on success. */
NET_VIG_API BOOL NET_VIG_GetDVRWorkState(LONG lUserID, NET_VIG_WORKSTATE *lpWorkState);
NET_VIG_API BOOL NET_VIG_GetDVRWorkState_V30(LONG lUserID, NET_VIG_WORKSTATE_V30 *lpWorkState);
NET_VIG_API BOOL NET_VIG_GetVcaDevWorkState(LONG lUserID, NET_VIG_VCA_DEV_WORKSTATE *lpWorkState);

/* ---- Device control ------------------------------------------------------- */

/* JPEG snapshot parameter: picture size code and quality code. */
typedef struct {
    WORD wPicSize;
    WORD wPicQuality;
} NET_VIG_JPEGPARA;

/* Historic data information (24 bytes): the size word and the device's value. */
typedef struct {
    DWORD dwSize;                      /* +0 set to 24 */
    DWORD dwValue;                     /* +4 */
    BYTE byRes[16];
} NET_VIG_HISTORIC_DATA_INFO;

/* Manual recording start (108 bytes) and stop (72 bytes). */
typedef struct {
    DWORD dwValue1;                    /* +0 */
    BYTE byData[32];                   /* +4 sent unchanged */
    DWORD dwValue2;                    /* +36 */
    BYTE byRes1[32];
    DWORD dwValue3;                    /* +72 */
    BYTE byRes2[32];
} NET_VIG_MANUAL_RECORD_START;
typedef struct {
    DWORD dwValue1;                    /* +0 */
    BYTE byData[32];                   /* +4 sent unchanged */
    DWORD dwValue2;                    /* +36 */
    BYTE byRes[32];
} NET_VIG_MANUAL_RECORD_STOP;

/* Manual snapshot request (24 bytes), sent to the device unchanged. */
typedef struct {
    BYTE byData[24];
} NET_VIG_MANUAL_SNAP_REQUEST;

/* Snapshot result of NET_VIG_ManualSnap (pictures 1 and 2) and
 * NET_VIG_GetHistoricData (pictures 1 to 5). The caller sets the picture
 * buffer pointers it wants filled (null: not wanted); each buffer must hold
 * 2 MiB, the largest reply a device may send. */
typedef struct {
    DWORD dwSize;                      /* +0 */
    BYTE byValue1[2];                  /* +4 */
    BYTE byRes1[2];
    DWORD dwValue;                     /* +8 */
    BYTE byData[32];                   /* +12 */
    DWORD dwPicLen1;                   /* +44 */
    DWORD dwPicLen2;                   /* +48 */
    DWORD dwClipLen;                   /* +52 */
    BYTE byValue2[3];                  /* +56 */
    BYTE byRes2;
    DWORD dwPicLen3;                   /* +60 */
    DWORD dwPicLen4;                   /* +64 */
    DWORD dwPicLen5;                   /* +68 */
    BYTE *pPicBuffer3;                 /* +72 */
    BYTE *pPicBuffer4;
    BYTE *pPicBuffer5;
    BYTE byRes3[8];
    BYTE byDetail[120];
    BYTE byRes4[16];
    BYTE *pPicBuffer1;
    BYTE *pPicBuffer2;
} NET_VIG_SNAP_RESULT;

NET_VIG_API BOOL NET_VIG_RebootDVR(LONG lUserID);
NET_VIG_API BOOL NET_VIG_ShutDownDVR(LONG lUserID);
NET_VIG_API BOOL NET_VIG_LockPanel(LONG lUserID);
NET_VIG_API BOOL NET_VIG_UnLockPanel(LONG lUserID);
NET_VIG_API BOOL NET_VIG_RestoreConfig(LONG lUserID);
NET_VIG_API BOOL NET_VIG_SaveConfig(LONG lUserID);
NET_VIG_API BOOL NET_VIG_TestDVRAlive(LONG lUserID);
NET_VIG_API BOOL NET_VIG_StartPanelKey(LONG lUserID);
NET_VIG_API BOOL NET_VIG_StopPanelKey(LONG lUserID);
NET_VIG_API BOOL NET_VIG_DoorBellControl(LONG lUserID);
NET_VIG_API BOOL NET_VIG_StopLocDisplayPlay(LONG lUserID);
NET_VIG_API BOOL NET_VIG_ShutterCompensation(LONG lUserID);
NET_VIG_API BOOL NET_VIG_SetAlarmOut(LONG lUserID, LONG lAlarmOutPort, LONG lAlarmOutStatic);
NET_VIG_API BOOL NET_VIG_ClickKey(LONG lUserID, LONG lKeyIndex);
NET_VIG_API BOOL NET_VIG_StartDVRRecord(LONG lUserID, LONG lChannel, LONG lRecordType);
NET_VIG_API BOOL NET_VIG_StopDVRRecord(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_Preview(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_PreviewOne(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_ClearHistoricData(LONG lUserID, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_FocusOnePush(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_ResetLens(LONG lUserID, LONG lChannel);
/* The picture is written to the file (created or truncated). */
NET_VIG_API BOOL NET_VIG_CaptureJPEGPicture(LONG lUserID, LONG lChannel, NET_VIG_JPEGPARA *lpJpegPara,
                                            const char *sPicFileName);
NET_VIG_API BOOL NET_VIG_CaptureJPEGPicture_NEW(LONG lUserID, LONG lChannel, NET_VIG_JPEGPARA *lpJpegPara,
                                                char *sJpegPicBuffer, DWORD dwPicSize, DWORD *lpSizeReturned);
/* One byte per alarm output: 4 bytes, or 96 for the V30 form. */
NET_VIG_API BOOL NET_VIG_GetAlarmOut(LONG lUserID, BYTE *lpAlarmOutState);
NET_VIG_API BOOL NET_VIG_GetAlarmOut_V30(LONG lUserID, BYTE *lpAlarmOutState);
NET_VIG_API BOOL NET_VIG_GetConfigFile(LONG lUserID, const char *sFileName);
/* With no buffer and a size of 0 only the file's length is returned. */
NET_VIG_API BOOL NET_VIG_GetConfigFile_V30(LONG lUserID, char *sOutBuffer, DWORD dwOutSize, DWORD *pReturnSize);
NET_VIG_API BOOL NET_VIG_GetConfigFile_EX(LONG lUserID, char *sOutBuffer, DWORD dwOutSize);
NET_VIG_API BOOL NET_VIG_SetConfigFile(LONG lUserID, const char *sFileName);
NET_VIG_API BOOL NET_VIG_SetConfigFile_EX(LONG lUserID, const char *sInBuffer, DWORD dwInSize);
NET_VIG_API BOOL NET_VIG_PlayBackByNameLocDisplay(LONG lUserID, const char *sFileName);
NET_VIG_API BOOL NET_VIG_PlayBackByTimeLocDisplay(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                                  const NET_VIG_TIME *lpStopTime);
/* Codes 5, 6, 7, 8, 18 and 19. */
NET_VIG_API BOOL NET_VIG_PlayControlLocDisplay(LONG lUserID, DWORD dwControlCode);
/* Continuous-shoot record of 40 bytes, dead-pixel record of 28, shutter record of 68. */
NET_VIG_API BOOL NET_VIG_ManualSnap(LONG lUserID, const NET_VIG_MANUAL_SNAP_REQUEST *lpRequest,
                                    NET_VIG_SNAP_RESULT *lpResult);
NET_VIG_API BOOL NET_VIG_GetHistoricData(LONG lUserID, DWORD dwValue, NET_VIG_SNAP_RESULT *lpResult);
NET_VIG_API BOOL NET_VIG_ContinuousShoot(LONG lUserID, LPVOID lpContinuousShoot);
NET_VIG_API BOOL NET_VIG_CorrectDeadPixel(LONG lUserID, LONG lChannel, LPVOID lpDeadPixel);
NET_VIG_API BOOL NET_VIG_GetHistoricDataInfo(LONG lUserID, DWORD dwValue, NET_VIG_HISTORIC_DATA_INFO *lpInfo);
NET_VIG_API BOOL NET_VPD_SetShutter(LONG lUserID, LONG lChannel, LPVOID lpShutter);
/* Sends 2 x dwCount1 x (dwCount2 x dwCount3 + 2) bytes of pData. */
NET_VIG_API BOOL NET_VPD_SendPicture(LONG lUserID, DWORD dwCount1, const BYTE *pData, DWORD dwCount2,
                                     DWORD dwCount3);
NET_VIG_API BOOL NET_VIG_StartManualRecord(LONG lUserID, NET_VIG_MANUAL_RECORD_START *lpRecord);
NET_VIG_API BOOL NET_VIG_StopManualRecord(LONG lUserID, NET_VIG_MANUAL_RECORD_STOP *lpRecord);
NET_VIG_API BOOL NET_VIG_CustomConfig(LONG lUserID, DWORD dwCommand, const void *lpInBuffer, DWORD dwInBufferSize,
                                      void *lpOutBuffer, DWORD dwOutBufferSize, DWORD *lpBytesReturned);
NET_VIG_API BOOL NET_VIG_RemoteControl(LONG lUserID, DWORD dwCommand, LPVOID lpInBuffer, DWORD dwInBufferSize);
/* Always -1: 17 for a bad time or buffer, else 23 (not supported). */
NET_VIG_API LONG NET_VIG_GetBMPByTime(DWORD dwValue1, DWORD dwValue2, const NET_VIG_TIME *lpTime, BYTE *lpBuffer);
NET_VIG_API BOOL NET_VIG_CommandDevice(DWORD dwValue1, DWORD dwValue2, DWORD dwValue3, DWORD dwValue4);
NET_VIG_API BOOL NET_VIG_SetSimAbilityPath(DWORD dwValue);

/* ---- Device abilities ----------------------------------------------------- */

/* Asks the device what it can do: dwAbilityType selects an XML document (types
 * 1-5, 7-9, 12-16, 0x261) or a binary ability record; pInBuf is the request
 * (an XML text, or the record the type asks for). With ability emulation on
 * (first byte of the local configuration), what the device refuses or answers
 * only in part is answered from the library's capability templates. */
NET_VIG_API BOOL NET_VIG_GetDeviceAbility(LONG lUserID, DWORD dwAbilityType, char *pInBuf, DWORD dwInLength,
                                          char *pOutBuf, DWORD dwOutLength);

/* ---- Record, log and picture search -------------------------------------- */

/* Date and time of the search conditions and results (24 bytes). */
typedef struct {
    DWORD dwYear;
    DWORD dwMonth;
    DWORD dwDay;
    DWORD dwHour;
    DWORD dwMinute;
    DWORD dwSecond;
} NET_VIG_SEARCH_TIME;

/* Statuses of the find-next functions. */
#define NET_VIG_FILE_SUCCESS 1000   /* a record was copied */
#define NET_VIG_FILE_NOFIND 1001    /* nothing was found */
#define NET_VIG_ISFINDING 1002      /* still searching: call again */
#define NET_VIG_NOMOREFILE 1003     /* no more records */
#define NET_VIG_FILE_EXCEPTION 1004 /* the search failed */

/* Recording search condition (NET_VIG_FindFile_V30, 96 bytes). */
typedef struct {
    LONG lChannel;
    DWORD dwFileType;
    DWORD dwOption1;                   /* first option value */
    DWORD dwOption2;                   /* second option value (card flag) */
    BYTE sCardNumber[32];              /* the first 20 bytes are sent */
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;
} NET_VIG_FILECOND;

/* The same with one further byte (NET_VIG_FindFile_V40, 128 bytes). */
typedef struct {
    LONG lChannel;
    DWORD dwFileType;
    DWORD dwOption1;
    DWORD dwOption2;
    BYTE sCardNumber[32];
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;
    BYTE byExtra;
    BYTE byRes[31];
} NET_VIG_FILECOND_V40;

/* A found recording (NET_VIG_FindNextFile, 152 bytes). */
typedef struct {
    char sFileName[100];
    NET_VIG_SEARCH_TIME struStartTime; /* +100 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +124 */
    DWORD dwFileSize;                  /* +148 */
} NET_VIG_FINDDATA;

/* With the card number (NET_VIG_FindNextFile_Card, 184 bytes). */
typedef struct {
    char sFileName[100];
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;
    DWORD dwFileSize;
    char sCardNum[32];                 /* +152 */
} NET_VIG_FINDDATA_CARD;

/* NET_VIG_FindNextFile_V30 (188 bytes). byFileNumber: the number that two
 * digits of the file name spell. */
typedef struct {
    char sFileName[100];
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;
    DWORD dwFileSize;
    char sCardNum[32];                 /* +152 */
    BYTE byValue;                      /* +184 */
    BYTE byFileNumber;                 /* +185 */
    BYTE byRes[2];
} NET_VIG_FINDDATA_V30;

/* PC recorder search condition (368 bytes; dwSize 368). */
typedef struct {
    DWORD dwSize;
    NET_VIG_IPADDR_PAIR struAddr;      /* +4 */
    WORD wPort;                        /* +148 */
    BYTE byRes1[2];
    char sText1[64];                   /* +152 */
    char sText2[48];                   /* +216 */
    DWORD dwValue[4];                  /* +264 */
    BYTE byBlock[40];                  /* +280 passed unchanged */
    NET_VIG_SEARCH_TIME struStartTime; /* +320 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +344 */
} NET_VIG_PCNVR_FILECOND;

/* A PC recorder file (NET_VIG_FindNextFile_PCNVR, 196 bytes). */
typedef struct {
    char sFileName[100];
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;
    DWORD dwFileSize;
    char sText[40];                    /* +152 */
    BYTE byValue;                      /* +192 */
    BYTE byFileNumber;                 /* +193 */
    BYTE byRes[2];
} NET_VIG_PCNVR_FINDDATA;

/* Event search condition (NET_VIG_FindFileByEvent, 480 bytes). The block at
 * 180 depends on the event type: 0 and 2: 64 flags (2: and a byte at 244);
 * 1: 128 flags; 3: one byte; 100: a value, 32 bytes, values at 216 and 252. */
typedef struct {
    WORD wMajorType;                   /* event type */
    WORD wMinorType;                   /* event subtype */
    NET_VIG_SEARCH_TIME struStartTime; /* +4 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +28 */
    BYTE byValue;                      /* +52 */
    BYTE byRes[127];
    BYTE byParam[300];                 /* +180 */
} NET_VIG_SEARCH_EVENT_PARAM;

/* A found event (NET_VIG_FindNextEvent, 456 bytes). */
typedef struct {
    WORD wMajorType;
    WORD wMinorType;
    NET_VIG_SEARCH_TIME struStartTime; /* +4 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +28 */
    BYTE byChan[64];                   /* +52 one flag per channel */
    BYTE byRes[36];
    BYTE byParam[304];                 /* +152 by event type */
} NET_VIG_SEARCH_EVENT_RET;

/* Smart search condition (NET_VIG_SmartSearch, 6208 bytes). */
typedef struct {
    BYTE byValue;
    BYTE byRes[3];
    DWORD dwValue[12];                 /* +4; times at +4 and +28 */
    BYTE byFlag[64][96];               /* +52 */
    BYTE byValue2;                     /* +6196 */
    BYTE byRes2[11];
} NET_VIG_SMART_SEARCH_PARAM;

/* A smart-search result (NET_VIG_SearchNextInfo, 64 bytes). */
typedef struct {
    DWORD dwValue[12];
    BYTE byRes[16];
} NET_VIG_SMART_SEARCH_RET;

/* IP-SAN directory condition (156 bytes) and result (148 bytes). */
typedef struct {
    NET_VIG_IPADDR_PAIR struAddr;
    WORD wPort;                        /* +144 */
    BYTE byRes[10];
} NET_VIG_IPSAN_SEARCH_PARAM;
typedef struct {
    BYTE byDirectory[128];
    BYTE byRes[20];
} NET_VIG_IPSAN_SEARCH_RET;

/* Picture search condition (NET_VIG_FindPicture, 140 bytes). */
typedef struct {
    DWORD dwSize;                      /* sent as 140 */
    DWORD dwValue;                     /* +4 */
    BYTE byValue[2];                   /* +8 */
    BYTE byRes1[2];
    BYTE byBlock[40];                  /* +12 passed unchanged */
    NET_VIG_SEARCH_TIME struStartTime; /* +52 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +76 */
    BYTE byRes2[40];
} NET_VIG_FIND_PICTURE_PARAM;

/* A found picture (NET_VIG_FindNextPicture, 164 bytes). */
typedef struct {
    char sFileName[64];
    NET_VIG_SEARCH_TIME struTime;      /* +64 */
    DWORD dwFileSize;                  /* +88 */
    BYTE byBlock[40];                  /* +92 */
    BYTE byRes[32];
} NET_VIG_FIND_PICTURE;

/* Record label condition (NET_VIG_FindRecordLabel, 136 bytes). */
typedef struct {
    DWORD dwSize;                      /* sent as 136 */
    DWORD dwValue;                     /* +4 */
    NET_VIG_SEARCH_TIME struStartTime; /* +8 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +32 */
    BYTE byBlock[40];                  /* +56 passed unchanged */
    BYTE byValue;                      /* +96 */
    BYTE byRes[39];
} NET_VIG_FIND_LABEL;

/* A found label (NET_VIG_FindNextLabel, 168 bytes). */
typedef struct {
    BYTE byBlock[40];
    NET_VIG_SEARCH_TIME struTime;      /* +40 */
    BYTE byLabelId[64];                /* +64 */
    BYTE byRes[40];
} NET_VIG_FINDLABEL_DATA;

/* Interrogation-room record and a found interrogation file (40 bytes). */
typedef struct {
    BYTE byRoomIndex;
    BYTE byRes[3];
} NET_VIG_INQUEST_ROOM;
typedef struct {
    BYTE byData[36];
    DWORD dwValue;                     /* +36 */
} NET_VIG_INQUEST_FILEINFO;

/* Black-list condition (140 bytes) and entry (176 bytes), snapshot conditions
 * (64 and 124 bytes) and a snapshot (6196 bytes, the picture behind the values). */
typedef struct {
    DWORD dwValue[2];
    BYTE byValue[2];
    BYTE byRes[2];
    BYTE byPerson[128];                /* +12 */
} NET_VIG_BLACKLIST_COND;
typedef struct {
    DWORD dwSize;
    DWORD dwValue[2];                  /* +4 */
    BYTE byValue[2];                   /* +12 */
    BYTE byRes[2];
    DWORD dwValue2[8];                 /* +16 passed unchanged */
    BYTE byPerson[128];                /* +48 */
} NET_VIG_BLACKLIST_INFO;
typedef struct {
    DWORD dwValue[13];
    BYTE byRes[12];
} NET_VIG_SNAP_PICTURE_COND;
typedef struct {
    DWORD dwValue[13];
    BYTE byValue;                      /* +52 */
    BYTE byRes[23];
    DWORD dwCount;                     /* +76 */
    DWORD dwItem[11];                  /* +80: dwCount values, ten at most are sent */
} NET_VIG_ADVANCE_SNAP_PICTURE_COND;
typedef struct {
    DWORD dwValue0;
    DWORD dwPicLen;                    /* +4 */
    DWORD dwValue[7];
    BYTE byRes[16];
    BYTE byPicture[6144];              /* +52 */
} NET_VIG_SNAP_PICTURE_RECORD;

/* A device log entry (NET_VIG_FindNextLog, 100 bytes). */
typedef struct {
    NET_VIG_SEARCH_TIME strLogTime;
    DWORD dwMajorType;                 /* +24 */
    DWORD dwMinorType;                 /* +28 */
    BYTE sText1[16];                   /* +32 */
    BYTE sText2[16];                   /* +48 */
    char sRemoteHostAddr[16];          /* +64 */
    DWORD dwValue[5];                  /* +80 */
} NET_VIG_LOG;

/* A device log entry with its information text (12072 bytes). */
typedef struct {
    NET_VIG_SEARCH_TIME strLogTime;
    DWORD dwMajorType;
    DWORD dwMinorType;
    BYTE sText1[16];
    BYTE sText2[16];
    NET_VIG_IPADDR_PAIR struRemoteHostAddr; /* +64 */
    DWORD dwValue[5];                  /* +208 */
    DWORD dwInfoLen;                   /* +228 */
    char sInfo[11840];                 /* +232 */
} NET_VIG_LOG_V30;

/* A people-counting entry (NET_VIG_FindNextPDCInfo, 312 bytes). */
typedef struct {
    NET_VIG_SEARCH_TIME struStartTime;
    NET_VIG_SEARCH_TIME struStopTime;  /* +24 */
    DWORD dwValue2;                    /* +48 */
    DWORD dwValue1;                    /* +52 */
    BYTE byRes[256];
} NET_VIG_PDC_INFO;

/* The 56 further bytes of the matrix log search. */
typedef struct {
    BYTE byData[56];
} NET_VIG_MATRIX_LOG_COND;

/* Alarm-panel log condition (60 bytes) and entry (12060 bytes). */
typedef struct {
    WORD wMajorType;
    WORD wMinorType;
    NET_VIG_SEARCH_TIME struStartTime; /* +4 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +28 */
    BYTE byRes[8];
} NET_VIG_ALARMHOST_LOG_COND;
typedef struct {
    NET_VIG_SEARCH_TIME struLogTime;
    BYTE sText[32];                    /* +24 */
    NET_VIG_IPADDR_PAIR struAddr;      /* +56 */
    WORD wValue[3];                    /* +200 */
    BYTE byRes[10];
    DWORD dwInfoLen;                   /* +216 */
    char sInfo[11840];                 /* +220 */
} NET_VIG_ALARMHOST_LOG_RET;

/* Face-match alarm condition (64 bytes) and alarm (448 bytes). */
typedef struct {
    DWORD dwValue;
    NET_VIG_SEARCH_TIME struStartTime; /* +4 */
    NET_VIG_SEARCH_TIME struStopTime;  /* +28 */
    DWORD dwValue2[3];                 /* +52 */
} NET_VIG_FACEMATCH_ALARM_COND;
typedef struct {
    DWORD dwSize;                      /* 448 */
    float fSimilarity;                 /* +4 */
    DWORD dwValue[3];                  /* +8 */
    NET_VIG_IPADDR_PAIR struAddr;      /* +20 */
    WORD wPort;                        /* +164 */
    BYTE byValue[2];                   /* +166 */
    BYTE byRes[20];
    NET_VIG_BLACKLIST_INFO struBlackList; /* +188 */
    DWORD dwValue2;                    /* +364 */
    BYTE byRes2[80];
} NET_VIG_FACEMATCH_ALARM;

/* Start a search: a find handle (0..511), or -1. The log searches take a
 * select mode: 0 all, 1 by type, 2 by time, 3 by type and time. */
NET_VIG_API LONG NET_VIG_FindFile(LONG lUserID, LONG lChannel, DWORD dwFileType, NET_VIG_SEARCH_TIME *lpStartTime,
                                  NET_VIG_SEARCH_TIME *lpStopTime);
NET_VIG_API LONG NET_VIG_FindFile_V30(LONG lUserID, NET_VIG_FILECOND *pFindCond);
NET_VIG_API LONG NET_VIG_FindFile_V40(LONG lUserID, NET_VIG_FILECOND_V40 *pFindCond);
NET_VIG_API LONG NET_VIG_FindFileByCard(LONG lUserID, LONG lChannel, DWORD dwFileType, BOOL bNeedCardNum,
                                        BYTE *sCardNumber, NET_VIG_SEARCH_TIME *lpStartTime,
                                        NET_VIG_SEARCH_TIME *lpStopTime);
NET_VIG_API LONG NET_VIG_FindFile_PCNVR(LONG lUserID, NET_VIG_PCNVR_FILECOND *pFindCond);
NET_VIG_API LONG NET_VIG_FindFileByEvent(LONG lUserID, NET_VIG_SEARCH_EVENT_PARAM *lpSearchEventParam);
NET_VIG_API LONG NET_VIG_SmartSearch(LONG lUserID, NET_VIG_SMART_SEARCH_PARAM *lpSmartSearchParam);
NET_VIG_API LONG NET_VIG_FindPicture(LONG lUserID, NET_VIG_FIND_PICTURE_PARAM *pFindParam);
NET_VIG_API LONG NET_VIG_InquestFindFile(LONG lUserID);
NET_VIG_API LONG NET_VIG_InquestFindFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom);
NET_VIG_API LONG NET_VIG_FindIpSanDirectory(LONG lUserID, NET_VIG_IPSAN_SEARCH_PARAM *pIpsanSearchParam);
NET_VIG_API LONG NET_VIG_FindRecordLabel(LONG lUserID, NET_VIG_FIND_LABEL *lpFindLabel);
NET_VIG_API LONG NET_VIG_FindBlackList(LONG lUserID, NET_VIG_BLACKLIST_COND *pBlackListCond);
NET_VIG_API LONG NET_VIG_FindSnapPicture(LONG lUserID, NET_VIG_SNAP_PICTURE_COND *pSnapCond);
NET_VIG_API LONG NET_VIG_AdvanceFindSnapPicture(LONG lUserID, NET_VIG_ADVANCE_SNAP_PICTURE_COND *pAdvanceCond);
NET_VIG_API LONG NET_VIG_FindDVRLog(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                                    NET_VIG_SEARCH_TIME *lpStartTime, NET_VIG_SEARCH_TIME *lpStopTime);
NET_VIG_API LONG NET_VIG_FindDVRLog_V30(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                                        NET_VIG_SEARCH_TIME *lpStartTime, NET_VIG_SEARCH_TIME *lpStopTime,
                                        BOOL bOnlySmart);
NET_VIG_API LONG NET_VIG_FindPDCInfo(LONG lUserID, LONG lChannel, NET_VIG_SEARCH_TIME *lpStartTime,
                                     NET_VIG_SEARCH_TIME *lpStopTime);
NET_VIG_API LONG NET_VIG_FindDVRLog_Matrix(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                                           NET_VIG_MATRIX_LOG_COND *pMatrixCond, NET_VIG_SEARCH_TIME *lpStartTime,
                                           NET_VIG_SEARCH_TIME *lpStopTime);
NET_VIG_API LONG NET_VIG_FindAlarmHostLog(LONG lUserID, LONG lSelectMode, NET_VIG_ALARMHOST_LOG_COND *lpSearchParam);
NET_VIG_API LONG NET_VIG_FindFaceMatchAlarm(LONG lUserID, NET_VIG_FACEMATCH_ALARM_COND *lpFaceMatchCond);

/* The next result: a status 1000-1004, or -1 when the call failed. */
NET_VIG_API LONG NET_VIG_FindNextFile(LONG lFindHandle, NET_VIG_FINDDATA *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextFile_V30(LONG lFindHandle, NET_VIG_FINDDATA_V30 *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextFile_Card(LONG lFindHandle, NET_VIG_FINDDATA_CARD *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextFile_PCNVR(LONG lFindHandle, NET_VIG_PCNVR_FINDDATA *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextEvent(LONG lSearchHandle, NET_VIG_SEARCH_EVENT_RET *lpSearchEventRet);
NET_VIG_API LONG NET_VIG_SearchNextInfo(LONG lSearchHandle, NET_VIG_SMART_SEARCH_RET *lpSmartSearchRet);
NET_VIG_API LONG NET_VIG_FindNextPicture(LONG lFindHandle, NET_VIG_FIND_PICTURE *lpFindData);
NET_VIG_API LONG NET_VIG_InquestFindNextFile(LONG lFindHandle, NET_VIG_INQUEST_FILEINFO *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextDirectory(LONG lFindHandle, NET_VIG_IPSAN_SEARCH_RET *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextLabel(LONG lFindHandle, NET_VIG_FINDLABEL_DATA *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextBlackList(LONG lFindHandle, NET_VIG_BLACKLIST_INFO *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextSnapPic(LONG lFindHandle, NET_VIG_SNAP_PICTURE_RECORD *lpFindData);
NET_VIG_API LONG NET_VIG_FindNextLog(LONG lLogHandle, NET_VIG_LOG *lpLogData);
NET_VIG_API LONG NET_VIG_FindNextLog_V30(LONG lLogHandle, NET_VIG_LOG_V30 *lpLogData);
NET_VIG_API LONG NET_VIG_FindNextLog_MATRIX(LONG lLogHandle, NET_VIG_LOG_V30 *lpLogData);
NET_VIG_API LONG NET_VIG_FindNextPDCInfo(LONG lLogHandle, NET_VIG_PDC_INFO *lpInfo);
NET_VIG_API LONG NET_VIG_FindNextAlarmHostLog(LONG lSearchHandle, NET_VIG_ALARMHOST_LOG_RET *lpSearchRet);
NET_VIG_API LONG NET_VIG_FindNextFaceMatchAlarm(LONG lHandle, NET_VIG_FACEMATCH_ALARM *lpFaceMatchAlarm);

/* End a search. */
NET_VIG_API BOOL NET_VIG_FindClose_V30(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindClose(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindClose_PCNVR(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_CloseFindPicture(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_StopSearch(LONG lSearchHandle);
NET_VIG_API BOOL NET_VIG_InquestFindClose(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindDirectoryClose(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_StopFindLabel(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindBlackListClose(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindSnapPicClose(LONG lFindHandle);
NET_VIG_API BOOL NET_VIG_FindLogClose_V30(LONG lLogHandle);
NET_VIG_API BOOL NET_VIG_FindLogClose(LONG lLogHandle);
NET_VIG_API BOOL NET_VIG_FindPDCClose(LONG lLogHandle);
NET_VIG_API BOOL NET_VIG_FindAlarmHostLogClose(LONG lSearchHandle);
NET_VIG_API BOOL NET_VIG_FindFaceMatchAlarmClose(LONG lHandle);

/* One picture by its name on the device: into a local file, or into a buffer
 * (without a buffer, dwBufLen 0 and lpdwRetLen give the picture's length). */
NET_VIG_API BOOL NET_VIG_GetPicture(LONG lUserID, char *sDVRFileName, const char *sSavedFileName);
NET_VIG_API BOOL NET_VIG_GetPicture_V30(LONG lUserID, char *sDVRFileName, char *sSavedFileBuf, DWORD dwBufLen,
                                        DWORD *lpdwRetLen);
/* ---- Single-command configuration ------------------------------------------ */

/* Each of these functions sends one device command of its own. Records with a
 * dwSize field get it written on a read; a write checks it where said. */

/* RTSP port (60 bytes). */
typedef struct {
    DWORD dwSize;     /* +0 60 */
    WORD wPort;       /* +4 RTSP port */
    BYTE byRes[54];
} NET_VIG_RTSPCFG;

/* Output scale (20 bytes); older devices know dwScale alone. */
typedef struct {
    DWORD dwSize;     /* +0 20 */
    DWORD dwScale;    /* +4 */
    DWORD dwValue;    /* +8 */
    BYTE byRes[8];
} NET_VIG_SCALECFG;

/* IP-camera protocol list (1016 bytes). */
typedef struct {
    DWORD dwType;
    char sName[16];
} NET_VIG_IPC_PROTO_ENTRY;
typedef struct {
    DWORD dwSize;                            /* +0 1016 */
    DWORD dwCount;                           /* +4 */
    NET_VIG_IPC_PROTO_ENTRY struProto[50];   /* +8 */
    DWORD dwValue1;                          /* +1008 */
    DWORD dwValue2;                          /* +1012 */
} NET_VIG_IPC_PROTO_LIST;

/* ATM protocol lists (36920 bytes). */
typedef struct {
    DWORD dwId;
    char sName[32];
} NET_VIG_ATM_PROTO_ENTRY;
typedef struct {
    DWORD dwCount;
    NET_VIG_ATM_PROTO_ENTRY struEntry[256];
} NET_VIG_ATM_PROTO_LIST;
typedef struct {
    DWORD dwSize;                     /* +0 36920 */
    NET_VIG_ATM_PROTO_LIST struList1; /* +4 */
    NET_VIG_ATM_PROTO_LIST struList2; /* +9224 */
    BYTE byRes[18476];
} NET_VIG_ATM_PROTOCOL;

/* Disk list (13320 bytes): up to 256 entries of index, name and value. */
typedef struct {
    DWORD dwIndex;
    char sName[32];
    DWORD dwValue;
    BYTE byRes[12];
} NET_VIG_INDEX_NAME_ITEM;
typedef struct {
    DWORD dwSize;                            /* +0 13320 */
    DWORD dwCount;                           /* +4 */
    NET_VIG_INDEX_NAME_ITEM struDisk[256];   /* +8 */
} NET_VIG_DISK_LIST;

/* Record time span: condition (68 bytes) and result (88 bytes). */
typedef struct {
    DWORD dwSize;     /* +0 68 */
    BYTE byType;      /* +4 */
    BYTE byRes[63];
} NET_VIG_RECORD_TIMESPAN_COND;
typedef struct {
    DWORD dwSize;        /* +0 88 */
    DWORD dwValue[12];   /* +4 */
    BYTE byValue;        /* +52 */
    BYTE byRes[35];
} NET_VIG_RECORD_TIMESPAN;

/* UPnP NAT state: 12 entries of 316 bytes. */
typedef struct {
    DWORD dwValue;           /* +0 */
    WORD wValue1;            /* +4 */
    WORD wValue2;            /* +6 */
    DWORD dwValue2;          /* +8 */
    char sIpV4[16];          /* +12 */
    char sIpV6[128];         /* +28 */
    char sIpV4Second[16];    /* +156 */
    char sIpV6Second[128];   /* +172 */
    BYTE byRes[16];
} NET_VIG_UPNP_NAT_ENTRY;
typedef struct {
    NET_VIG_UPNP_NAT_ENTRY struEntry[12];
} NET_VIG_UPNP_NAT_STATE;

/* Status of a mobile device (68 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 68 */
    BYTE byStatus[64];   /* +4 as the device sends it */
} NET_VIG_MOBILE_DEV_STATUS;

NET_VIG_API BOOL NET_VIG_GetRtspConfig(LONG lUserID, DWORD dwUnused, NET_VIG_RTSPCFG *lpRtspCfg, DWORD dwSize);
NET_VIG_API BOOL NET_VIG_SetRtspConfig(LONG lUserID, DWORD dwUnused, NET_VIG_RTSPCFG *lpRtspCfg, DWORD dwSize);
NET_VIG_API BOOL NET_VIG_SetScaleCFG(LONG lUserID, DWORD dwScale);
NET_VIG_API BOOL NET_VIG_GetScaleCFG(LONG lUserID, DWORD *lpScale);
NET_VIG_API BOOL NET_VIG_GetScaleCFG_V30(LONG lUserID, NET_VIG_SCALECFG *lpScaleCfg);
NET_VIG_API BOOL NET_VIG_SetScaleCFG_V30(LONG lUserID, NET_VIG_SCALECFG *lpScaleCfg);
NET_VIG_API BOOL NET_VIG_SetATMPortCFG(LONG lUserID, WORD wATMPort);
NET_VIG_API BOOL NET_VIG_GetATMPortCFG(LONG lUserID, WORD *lpATMPort);
NET_VIG_API BOOL NET_VIG_SetTrackMode(LONG lUserID, LONG lChannel, LPVOID lpTrackMode);
NET_VIG_API BOOL NET_VIG_GetTrackMode(LONG lUserID, LONG lChannel, LPVOID lpTrackMode);
NET_VIG_API BOOL NET_VCA_RestartLib(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_GetVCADrawMode(LONG lUserID, LONG lChannel, LPVOID lpDrawMode);
NET_VIG_API BOOL NET_VIG_SetVCADrawMode(LONG lUserID, LONG lChannel, LPVOID lpDrawMode);
NET_VIG_API BOOL NET_VIG_SetBehaviorParamKey(LONG lUserID, LONG lChannel, DWORD dwParameterKey, DWORD dwParameterValue);
NET_VIG_API BOOL NET_VIG_GetBehaviorParamKey(LONG lUserID, LONG lChannel, DWORD dwParameterKey, DWORD *lpParameterValue);
NET_VIG_API BOOL NET_VIG_ResetCounter(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_VerifyCalibration(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpInBuffer,
                                           DWORD dwInBufferSize, LPVOID lpOutBuffer, DWORD dwOutBufferSize);
NET_VIG_API BOOL NET_VIG_GetVCAVersion(LONG lUserID, LONG lChannel, LPVOID lpVersion);
NET_VIG_API BOOL NET_VIG_SetSceneMode(LONG lUserID, LONG lChannel, DWORD dwSceneMode);
NET_VIG_API BOOL NET_VIG_GetSceneMode(LONG lUserID, LONG lChannel, DWORD *lpSceneMode);
NET_VIG_API BOOL NET_VIG_ClientGetframeformat(LONG lUserID, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_ClientSetframeformat(LONG lUserID, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_ClientGetframeformat_V30(LONG lUserID, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_ClientSetframeformat_V30(LONG lUserID, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_GetAtmFrameFormat_V30(LONG lUserID, LONG lChannel, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_SetAtmFrameFormat_V30(LONG lUserID, LONG lChannel, LPVOID lpFrameFormat);
NET_VIG_API BOOL NET_VIG_GetAtmProtocol(LONG lUserID, NET_VIG_ATM_PROTOCOL *lpProtocol);
NET_VIG_API BOOL NET_VIG_GetIPCProtoList(LONG lUserID, NET_VIG_IPC_PROTO_LIST *lpProtoList);
NET_VIG_API BOOL NET_VIG_GetTransparentParam(LONG lUserID, LPVOID lpInBuffer, DWORD dwInBufferSize,
                                             LPVOID lpOutBuffer, DWORD dwOutBufferSize);
NET_VIG_API BOOL NET_VIG_SetTransparentParam(LONG lUserID, LPVOID lpInBuffer, DWORD dwInBufferSize);
NET_VIG_API BOOL NET_VIG_GetPtzPosition(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPtzPosition);
NET_VIG_API BOOL NET_VIG_SetPtzPosition(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPtzPosition);
NET_VIG_API BOOL NET_VIG_SetPatrolTrack(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpPatrolTrack);
NET_VIG_API BOOL NET_VIG_GetPatrolTrack(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpPatrolTrack);
NET_VIG_API BOOL NET_VIG_SetPositionLimitAngle(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpLimitAngle);
NET_VIG_API BOOL NET_VIG_GetPositionLimitAngle(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpLimitAngle);
NET_VIG_API BOOL NET_VIG_SetPatrolLimitAngle(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpLimitAngle);
NET_VIG_API BOOL NET_VIG_GetPatrolLimitAngle(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpLimitAngle);
NET_VIG_API BOOL NET_VIG_GetPositionRule(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule);
NET_VIG_API BOOL NET_VIG_SetPositionRule(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule);
NET_VIG_API BOOL NET_VIG_GetPositionRule_V41(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule);
NET_VIG_API BOOL NET_VIG_SetPositionRule_V41(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule);
NET_VIG_API BOOL NET_VIG_GetDiskList(LONG lUserID, NET_VIG_DISK_LIST *lpDiskList);
NET_VIG_API BOOL NET_VIG_GetMirnInfoList(LONG lUserID, LPVOID lpMirnInfoList);
NET_VIG_API BOOL NET_VIG_UpdateMirnInfo(LONG lUserID, LPVOID lpUpdate, LPVOID lpMirnInfo);
NET_VIG_API BOOL NET_VIG_DelRecordLabel(LONG lUserID, LPVOID lpDelLabel);
NET_VIG_API BOOL NET_VIG_ModifyRecordLabel(LONG lUserID, LPVOID lpRecordLabel);
NET_VIG_API BOOL NET_VIG_InquiryRecordTimeSpan(LONG lUserID, LONG lChannel, NET_VIG_RECORD_TIMESPAN_COND *lpCond,
                                               NET_VIG_RECORD_TIMESPAN *lpResult);
NET_VIG_API BOOL NET_VIG_UpdateRecordIndex(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_GetUpnpNatState(LONG lUserID, NET_VIG_UPNP_NAT_STATE *lpState);
NET_VIG_API BOOL NET_VIG_GetMobileDevStatus(LONG lUserID, LONG lChannel, NET_VIG_MOBILE_DEV_STATUS *lpStatus);

/* ---- Alarm hosts ----------------------------------------------------------- */

/* Alarm input channels (zones) to arm, disarm, bypass or resume (512 bytes):
 * a flag whose lowest bit is 1 selects its channel. */
typedef struct {
    BYTE byChannel[512];
} NET_VIG_ALARMHOST_CHAN_MASK;

/* One entry of a device-type or device-protocol list (20 bytes). */
typedef struct {
    DWORD dwId;
    char sName[16];
} NET_VIG_DEVICE_LIST_ITEM;
/* A device-type or device-protocol list (5140 bytes). */
typedef struct {
    DWORD dwSize;                            /* +0 5140 */
    DWORD dwCount;                           /* +4 entries filled */
    NET_VIG_DEVICE_LIST_ITEM struItem[256];  /* +8 */
    BYTE byRes[12];
} NET_VIG_DEVICE_LIST;

/* A device attached to the alarm host as a user (440 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 440 */
    char sName[32];      /* +4 */
    BYTE byValue1[16];   /* +36 */
    char sIpV4[16];      /* +52 */
    char sIpV6[128];     /* +68 */
    BYTE byValue2[4];    /* +196 as the device sends it */
    BYTE byValue3[2];    /* +200 as the device sends it */
    BYTE byValue4[4];    /* +202 */
    BYTE byFlag[32];     /* +206 one byte per flag */
    BYTE byRes[202];
} NET_VIG_ALARM_DEVICE_USER;

/* A keyboard user (1080 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 1080 */
    DWORD dwValue;       /* +4 */
    BYTE byFlag[512];    /* +8 one byte per flag */
    BYTE byRes[560];
} NET_VIG_KEYBOARD_USER;

/* An operator (116 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 116 */
    BYTE byName[32];     /* +4 */
    BYTE byValue[20];    /* +36 five words as the device sends them */
    BYTE byRes[60];
} NET_VIG_OPERATE_USER;

/* An air-condition control (16 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 16 */
    BYTE byValue[3];     /* +4 */
    BYTE byRes[9];
} NET_VIG_AIR_CONDITION;

/* One report mode (44 bytes). */
typedef struct {
    DWORD dwSize;        /* +0 44 */
    BYTE byValue[40];    /* +4 */
} NET_VIG_ALARMHOST_REPORT_MODE;

NET_VIG_API BOOL NET_VIG_AlarmHostSetupAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask);
NET_VIG_API BOOL NET_VIG_AlarmHostCloseAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask);
NET_VIG_API BOOL NET_VIG_BypassAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask);
NET_VIG_API BOOL NET_VIG_UnBypassAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask);
NET_VIG_API BOOL NET_VIG_AlarmHostSubSystemSetupAlarmChan(LONG lUserID, LONG lSubSystem);
NET_VIG_API BOOL NET_VIG_AlarmHostSubSystemCloseAlarmChan(LONG lUserID, LONG lSubSystem);
NET_VIG_API BOOL NET_VIG_AlarmHostArrayBypass(LONG lUserID);
NET_VIG_API BOOL NET_VIG_AlarmHostArrayBypassResume(LONG lUserID);
NET_VIG_API BOOL NET_VIG_AlarmHostAutoAlarmIn(LONG lUserID);
NET_VIG_API BOOL NET_VIG_AlarmHostAfreshAlarmIn(LONG lUserID);
NET_VIG_API BOOL NET_VIG_AlarmHostClearAlarm(LONG lUserID, DWORD dwValue);
/* Control type 1..4; any other type fails with error 17. */
NET_VIG_API BOOL NET_VIG_AlarmHostAssistantControl(LONG lUserID, DWORD dwType, DWORD dwValue1, DWORD dwValue2);
NET_VIG_API BOOL NET_VIG_SetAlarmHostOut(LONG lUserID, LONG lOutput, LONG lState);
NET_VIG_API BOOL NET_VIG_MatrixAlarmOffMonitor(LONG lUserID, DWORD dwValue1, DWORD dwValue2);
NET_VIG_API BOOL NET_VIG_ControlGateway(LONG lUserID, LONG lGateway, DWORD dwCommand);
NET_VIG_API BOOL NET_VIG_SetAirCondition(LONG lUserID, LONG lValue, NET_VIG_AIR_CONDITION *lpAirCondition);
NET_VIG_API BOOL NET_VIG_GetDeviceTypeList(LONG lUserID, NET_VIG_DEVICE_LIST *lpList);
NET_VIG_API BOOL NET_VIG_GetDeviceProtoList(LONG lUserID, LONG lDeviceType, NET_VIG_DEVICE_LIST *lpList);
/* The battery voltage in volts. */
NET_VIG_API BOOL NET_VIG_GetBatteryVoltage(LONG lUserID, float *lpVoltage);
NET_VIG_API BOOL NET_VIG_SetAlarmDeviceUser(LONG lUserID, LONG lUserIndex, NET_VIG_ALARM_DEVICE_USER *lpUser);
NET_VIG_API BOOL NET_VIG_GetAlarmDeviceUser(LONG lUserID, LONG lUserIndex, NET_VIG_ALARM_DEVICE_USER *lpUser);
NET_VIG_API BOOL NET_VIG_SetKeyboardUser(LONG lUserID, LONG lUserIndex, NET_VIG_KEYBOARD_USER *lpUser);
NET_VIG_API BOOL NET_VIG_GetKeyboardUser(LONG lUserID, LONG lUserIndex, NET_VIG_KEYBOARD_USER *lpUser);
NET_VIG_API BOOL NET_VIG_SetOperateUser(LONG lUserID, LONG lUserIndex, NET_VIG_OPERATE_USER *lpUser);
NET_VIG_API BOOL NET_VIG_GetOperateUser(LONG lUserID, LONG lUserIndex, NET_VIG_OPERATE_USER *lpUser);
/* The report modes into lpOutBuf (report-mode records of 44 bytes); the
 * buffer size must be the device's entry count times 44. */
NET_VIG_API BOOL NET_VIG_AlarmHostGetReportMode(LONG lUserID, LPVOID lpOutBuf, DWORD dwOutBufSize);
/* dwCount report modes (at most 255); dwSize must be dwCount times 44. */
NET_VIG_API BOOL NET_VIG_AlarmHostSetReportMode(LONG lUserID, DWORD dwCount, NET_VIG_ALARMHOST_REPORT_MODE *lpModes,
                                                DWORD dwSize);
/* ---- Decoders and matrix decoding ------------------------------------------- */

/* One source a decoding channel decodes from (76 bytes). The address is dotted
 * IPv4 text; the source bytes and the three further bytes are carried as they are. */
typedef struct {
    DWORD dwSize;          /* 76 in a single record; carried in a list */
    char sAddress[16];
    WORD wPort;
    BYTE bySource[3];
    BYTE byRes[3];
    char sUserName[32];
    char sPassword[16];
} NET_VIG_DECODER_SOURCE;
/* The sources of loop decoding (1224 bytes). */
typedef struct {
    DWORD dwSize;          /* 1224: written by a read, not checked by a write */
    DWORD dwListWord;
    NET_VIG_DECODER_SOURCE struSource[16];
} NET_VIG_DECODER_SOURCE_LIST;
/* A source with two address groups (492 bytes); group B is the device decoded from. */
typedef struct {
    DWORD dwSize;          /* 492 */
    BYTE byFlagA;
    BYTE byRes1[3];
    char sAddressA[16];
    BYTE byRes2[128];
    WORD wPortA;
    BYTE byValueA;
    BYTE byRes3[69];
    char sAddressB[16];
    BYTE byRes4[128];
    WORD wPortB;
    BYTE bySource[4];
    BYTE byRes5[3];
    BYTE byValueB5;
    WORD wValueB6;
    BYTE byRes6[64];
    char sUserName[32];
    char sPassword[16];
} NET_VIG_DECODER_SOURCE_V30;
/* The sources of loop decoding, V30 form (31512 bytes). */
typedef struct {
    DWORD dwSize;          /* 31512: checked by a write, written by a read */
    DWORD dwListWord;
    NET_VIG_DECODER_SOURCE_V30 struSource[64];
    BYTE byRes[16];
} NET_VIG_DECODER_SOURCE_LIST_V30;
/* One display output of a matrix decoder (48 bytes). The block is carried
 * only when the mode byte is 0 or 1. */
typedef struct {
    DWORD dwSize;          /* 48 on a read; not checked by a write */
    BYTE bySetting[4];
    DWORD dwOutput;
    DWORD dwWords[4];      /* carried without a byte-order change */
    BYTE byValue[2];
    BYTE byBlock[16];
    BYTE byMode;
    BYTE byLast;
} NET_VIG_MATRIX_DISPLAY_CONFIG;
/* Start of a decoder channel (56 bytes) and its state (60 bytes). */
typedef struct {
    BYTE byData[50];
    WORD wValue;
    BYTE byRes[4];
} NET_VIG_DECODER_START;
typedef struct {
    BYTE byData[50];
    WORD wValue;
    DWORD dwState;
    BYTE byRes[4];
} NET_VIG_DECODER_STATE;
/* Control of a passive-decode channel (28 bytes). */
typedef struct {
    DWORD dwSize;          /* not read */
    DWORD dwWord1;
    DWORD dwWord2;
    BYTE byData[16];
} NET_VIG_PASSIVE_DECODE_CONTROL;

/* Passive decoding: the application pushes its own stream into a decoder
 * channel. The start record is the passive-decode parameter record (149
 * bytes: 16-bit transport, 16-bit UDP port, IPv4 text at 4, stream type at
 * 148). Handle 0..511, or -1. Blocks are shorter than 524288 bytes. */
NET_VIG_API LONG NET_VIG_MatrixStartPassiveDecode(LONG lUserID, DWORD dwDecChanNum, LPVOID lpPassiveMode);
NET_VIG_API BOOL NET_VIG_MatrixSendData(LONG lPassiveHandle, char *pSendBuf, DWORD dwBufSize);
/* The decoder's last status (1 normal, 2 pause, 3 resume, 4 error, 5 heartbeat), -1 before the first one. */
NET_VIG_API LONG NET_VIG_MatrixGetPassiveDecodeStatus(LONG lPassiveHandle);
NET_VIG_API BOOL NET_VIG_MatrixStopPassiveDecode(LONG lPassiveHandle);
NET_VIG_API BOOL NET_VIG_MatrixPassiveDecodeControl(LONG lUserID, DWORD dwDecChanNum,
                                                    NET_VIG_PASSIVE_DECODE_CONTROL *lpInter);
/* Decoder channels. The records of SetDecInfo/GetDecInfo (1144 bytes),
 * the transparent ports (60), playback control (124), special connections
 * (70) and the link status (516) are the decoder records. */
NET_VIG_API BOOL NET_VIG_StartDecode(LONG lUserID, LONG lChannel, NET_VIG_DECODER_START *lpDecoderInfo);
NET_VIG_API BOOL NET_VIG_StopDecode(LONG lUserID, LONG lChannel);
NET_VIG_API BOOL NET_VIG_GetDecoderState(LONG lUserID, LONG lChannel, NET_VIG_DECODER_STATE *lpDecoderState);
NET_VIG_API BOOL NET_VIG_SetDecInfo(LONG lUserID, LONG lChannel, LPVOID lpDecoderInfo);
NET_VIG_API BOOL NET_VIG_GetDecInfo(LONG lUserID, LONG lChannel, LPVOID lpDecoderInfo);
NET_VIG_API BOOL NET_VIG_SetDecTransPort(LONG lUserID, LPVOID lpTransPort);
NET_VIG_API BOOL NET_VIG_GetDecTransPort(LONG lUserID, LPVOID lpTransPort);
/* The record's date-times at its bytes 76 and 100 must form a valid range. */
NET_VIG_API BOOL NET_VIG_DecPlayBackCtrl(LONG lUserID, LONG lChannel, DWORD dwControlCode, DWORD dwInValue,
                                         DWORD *lpOutValue, LPVOID lpRemoteFileInfo);
NET_VIG_API BOOL NET_VIG_StartDecSpecialCon(LONG lUserID, LONG lChannel, LPVOID lpDecChanInfo);
NET_VIG_API BOOL NET_VIG_StopDecSpecialCon(LONG lUserID, LONG lChannel, LPVOID lpDecChanInfo);
NET_VIG_API BOOL NET_VIG_DecCtrlDec(LONG lUserID, LONG lChannel, DWORD dwControlCode);
NET_VIG_API BOOL NET_VIG_DecCtrlScreen(LONG lUserID, DWORD dwValue1, DWORD dwValue2);
NET_VIG_API BOOL NET_VIG_GetDecCurLinkStatus(LONG lUserID, LONG lChannel, LPVOID lpDecStatus);
/* Matrix decoding channels. The status record is 76 bytes, the information
 * record 256 (V30: 864). Devices before version 3.0 build 2008-02-28 get the
 * older commands: a V30 list then carries only its first 16 sources. */
NET_VIG_API BOOL NET_VIG_MatrixGetDecChanStatus(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetDecChanInfo(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetLoopDecChanInfo(LONG lUserID, DWORD dwDecChanNum,
                                                  NET_VIG_DECODER_SOURCE_LIST *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopDecChanInfo(LONG lUserID, DWORD dwDecChanNum,
                                                  NET_VIG_DECODER_SOURCE_LIST *lpOuter);
NET_VIG_API BOOL NET_VIG_MatrixSetLoopDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum,
                                                      NET_VIG_DECODER_SOURCE_LIST_V30 *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum,
                                                      NET_VIG_DECODER_SOURCE_LIST_V30 *lpOuter);
NET_VIG_API BOOL NET_VIG_MatrixSetLoopDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD dwEnable);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwEnable);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopDecEnable(LONG lUserID, DWORD *lpdwEnable);
NET_VIG_API BOOL NET_VIG_MatrixSetVideoStandard(LONG lUserID, DWORD dwDecChanNum, DWORD dwVideoStandard);
NET_VIG_API BOOL NET_VIG_MatrixGetVideoStandard(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwVideoStandard);
NET_VIG_API BOOL NET_VIG_MatrixSetDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD dwEnable);
NET_VIG_API BOOL NET_VIG_MatrixGetDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwEnable);
/* Transparent (serial) channel tables: 2056 bytes, V30 14344 bytes. */
NET_VIG_API BOOL NET_VIG_MatrixSetTranInfo(LONG lUserID, LPVOID lpTranInfo);
NET_VIG_API BOOL NET_VIG_MatrixGetTranInfo(LONG lUserID, LPVOID lpTranInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetTranInfo_V30(LONG lUserID, LPVOID lpTranInfo);
NET_VIG_API BOOL NET_VIG_MatrixGetTranInfo_V30(LONG lUserID, LPVOID lpTranInfo);
/* Display outputs. */
NET_VIG_API BOOL NET_VIG_MatrixGetDisplayCfg(LONG lUserID, DWORD dwDispChanNum,
                                             NET_VIG_MATRIX_DISPLAY_CONFIG *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixSetDisplayCfg(LONG lUserID, DWORD dwDispChanNum,
                                             NET_VIG_MATRIX_DISPLAY_CONFIG *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixDiaplayControl(LONG lUserID, DWORD dwDispChanNum, DWORD dwValue1, DWORD dwValue2);

/* ---- Upgrade and disk format --------------------------------------------- */

/* Firmware upgrade from a local file (the device's own firmware; for an alarm
 * host the alarm-host upload). Handle 0..511, or -1. A package file of
 * several language images sends the image of the device's language. */
NET_VIG_API LONG NET_VIG_Upgrade(LONG lUserID, char *sFileName);
/* A network adapter's firmware. */
NET_VIG_API LONG NET_VIG_AdapterUpgrade(LONG lUserID, char *sFileName);
/* A channel's calibration data. */
NET_VIG_API LONG NET_VIG_VcalibUpgrade(LONG lUserID, LONG lChannel, char *sFileName);
/* An optical module's firmware; lpOpticalParam is the 24-byte optical record
 * whose first 32-bit field is its size (24). */
NET_VIG_API LONG NET_VIG_OpticalUpgrade(LONG lUserID, char *sFileName, LPVOID lpOpticalParam);
/* State of an upgrade: -1 not yet running, 1 finished, 2 upgrading, 3 failed,
 * 4 network failure, 5 language mismatch; -1 also on failure. */
NET_VIG_API LONG NET_VIG_GetUpgradeState(LONG lUpgradeHandle);
/* The last percent the device reported, -1 on failure. */
NET_VIG_API LONG NET_VIG_GetUpgradeProgress(LONG lUpgradeHandle);
/* The device's upgrade step (-1 before the first one, or on failure); the
 * sub-step progress goes to *pSubProgress when given. */
NET_VIG_API LONG NET_VIG_GetUpgradeStep(LONG lUpgradeHandle, LONG *pSubProgress);
NET_VIG_API BOOL NET_VIG_CloseUpgradeHandle(LONG lUpgradeHandle);

/* Device-side upgrade: the device fetches and installs the upgrade that the
 * 56-byte record (first 32-bit field 56) names. Each report of the device
 * reaches the callback as a 36-byte record: 32-bit progress, 32-bit state
 * (2 running, 1 finished, 3 failed), 28 zero bytes. */
typedef void (CALLBACK *NET_VIG_UpgradeProgressProc)(LONG lUpgradeHandle, void *pProgress, DWORD dwLength,
                                                     void *pUser);
NET_VIG_API LONG NET_VIG_StartUpgrade(LONG lUserID, LPVOID lpUpgradeParam, NET_VIG_UpgradeProgressProc fnCallBack,
                                      void *pUser);
/* Sends the stop order (the 56-byte record) to the device, then ends the session. */
NET_VIG_API BOOL NET_VIG_StopUpgrade(LONG lUserID, LPVOID lpUpgradeParam, LONG lUpgradeHandle);

/* Disk format: the disk number as the device reads it. Progress: the disk
 * being formatted (-1 before the first report), its percent and the state
 * (-1 not yet running, 0 formatting, 1 finished, 2 failed). */
NET_VIG_API LONG NET_VIG_FormatDisk(LONG lUserID, LONG lDiskNumber);
NET_VIG_API BOOL NET_VIG_GetFormatProgress(LONG lFormatHandle, LONG *pCurrentFormatDisk, LONG *pCurrentDiskPos,
                                           LONG *pFormatStatic);
NET_VIG_API BOOL NET_VIG_CloseFormatHandle(LONG lFormatHandle);

/* Picture upload: the local picture file goes to the device with the 80-byte
 * picture record (first 32-bit field 80). State: 2 uploading, 1 finished,
 * 3 refused by the device, 4 link lost or the device fell silent; progress
 * 0..100. Handle 0..511, or -1. */
NET_VIG_API LONG NET_VIG_PicUpload(LONG lUserID, char *sFileName, LPVOID lpPictureInfo);
NET_VIG_API LONG NET_VIG_GetPicUploadProgress(LONG lUploadHandle);
NET_VIG_API LONG NET_VIG_GetPicUploadState(LONG lUploadHandle);
NET_VIG_API BOOL NET_VIG_CloseUploadHandle(LONG lUploadHandle);
/* Picture preview: the device sends pictures on a lasting link; each reaches
 * the callback with the preview handle and its data type (2 picture, 0 and 3
 * the device's other kinds). A broken link is re-established as the reconnect
 * setting allows (exceptions 0x8019 reconnecting, 0x8020 reconnected; 0x8021
 * when reconnecting is off). NET_VIG_StartPicPreview takes the 56-byte
 * preview record (first 32-bit field 56). */
typedef void (CALLBACK *NET_VIG_PicViewDataCallBack)(LONG lHandle, DWORD dwDataType, BYTE *pBuffer, DWORD dwBufSize,
                                                     void *pUser);
NET_VIG_API LONG NET_VIG_StartScreenPic(LONG lUserID, LONG lScreenNo, NET_VIG_PicViewDataCallBack fnCallBack,
                                        void *pUser);
NET_VIG_API LONG NET_VIG_StartPicPreview(LONG lUserID, LPVOID lpPicPreview, NET_VIG_PicViewDataCallBack fnCallBack,
                                         void *pUser);
NET_VIG_API BOOL NET_VIG_StopScreenPic(LONG lHandle);
NET_VIG_API BOOL NET_VIG_SetPicViewDataCallBack(LONG lHandle, NET_VIG_PicViewDataCallBack fnCallBack, void *pUser);
/* Asks the device to open a picture-view link to the client address of the
 * 180-byte record (first 32-bit field 180; the address record of 16 bytes of
 * IPv4 text and 128 bytes of IPv6 text at 4, the 16-bit port at 148). */
NET_VIG_API BOOL NET_VIG_PicViewRequest(LONG lUserID, LPVOID lpPicViewInfo);

/* Alarm channels: a lasting link to a logged-in device over which it pushes
 * its alarms; each reaches the message callback with its message command.
 * The channel relinks by itself when the link drops (exceptions 0x8006
 * reconnecting, 0x8016 reconnected; 0x8002 when relinking is off).
 * Optional set-up record of NET_VIG_SetupAlarmChan_V41 (20 bytes; dwSize 20),
 * sent to devices that take it. */
typedef struct {
    DWORD dwSize;
    BYTE byLevel;
    BYTE byAlarmInfoType;
    BYTE byRes[14];
} NET_VIG_SETUPALARM_PARAM;
/* Each returns the alarm handle (0..1023), or -1. */
NET_VIG_API LONG NET_VIG_SetupAlarmChan_V41(LONG lUserID, NET_VIG_SETUPALARM_PARAM *lpSetupParam);
NET_VIG_API LONG NET_VIG_SetupAlarmChan_V30(LONG lUserID);
NET_VIG_API LONG NET_VIG_SetupAlarmChan(LONG lUserID);
NET_VIG_API BOOL NET_VIG_CloseAlarmChan_V30(LONG lAlarmHandle);
NET_VIG_API BOOL NET_VIG_CloseAlarmChan(LONG lAlarmHandle);

/* ---- Listen servers ---------------------------------------------------------- */

/* Servers on which devices open connections to the application: alarm
 * datagrams, logons of push-mode devices and links the devices offer. Up to
 * ten servers (handles 0..9) and one older listener without a handle. A null
 * address listens on "0.0.0.0". A V30 listener delivers alarms to its own
 * callback when it has one; the others use the message callback set with the
 * setters above. bProtocol of NET_VIG_StartServer: 0 TCP, 1 UDP. */
NET_VIG_API LONG NET_VIG_StartListen_V30(char *sLocalIP, WORD wLocalPort, NET_VIG_MessageCallBackV30Proc DataCallback,
                                         void *pUserData);
NET_VIG_API BOOL NET_VIG_StopListen_V30(LONG lListenHandle);
NET_VIG_API LONG NET_VIG_StartServer(char *sLocalIP, WORD wLocalPort, BYTE bProtocol);
NET_VIG_API BOOL NET_VIG_StopServer(LONG lServerHandle);
NET_VIG_API BOOL NET_VIG_StartListen(char *sLocalIP, WORD wLocalPort);
NET_VIG_API BOOL NET_VIG_StopListen(void);

/* ---- Device requests ------------------------------------------------------- */

/* Ask a device that logged on by itself (push mode) to open a link back to
 * the client's address and port; the device's link then arrives on a listen
 * server and goes to the response callbacks. Client addresses are dotted
 * IPv4 texts; any other text is sent as 0.0.0.0. */
typedef struct {
    BYTE byLinkType;         /* 0 TCP, 1 UDP */
    BYTE byStreamType;
    char sClientIP[16];
    char sClientIPv6[128];
    WORD wClientPort;
    WORD wSecondPort;
    BYTE byExtra;
    BYTE byQuery;            /* 1: only ask where the device would send the stream */
} NET_VIG_PREVIEW_REQUEST;
typedef struct {
    char sAddress[16];       /* filled by the query form */
    char sAddressV6[128];
    WORD wPort;
    WORD wSecondPort;
    DWORD dwSessionID;
} NET_VIG_PREVIEW_REQUEST_RESULT;
typedef struct {
    BYTE byKind;             /* 1 by file name, 2 by time */
    BYTE byRes1[3];
    union {
        char sFileName[100];
        struct {
            WORD wChannel;
            BYTE byRes[2];
            NET_VIG_TIME struStartTime;
            NET_VIG_TIME struStopTime;
        } struByTime;
    } uSelection;
    char sClientIP[16];
    char sClientIPv6[128];
    WORD wClientPort;
    BYTE byRes2[2];
    DWORD dwSessionID;       /* written by NET_VIG_PlaybackRequest */
} NET_VIG_PLAYBACK_REQUEST;
typedef struct {
    BYTE byVoiceChannel;
    BYTE byRes1[3];
    char sClientIP[16];
    char sClientIPv6[128];
    WORD wClientPort;
    BYTE byRes2[2];
} NET_VIG_VOICE_REQUEST;
typedef struct {
    char sClientIP[16];
    char sClientIPv6[128];
    WORD wClientPort;
    BYTE byRes[2];
} NET_VIG_ALARMSETUP_REQUEST;
NET_VIG_API BOOL NET_VIG_PreviewRequest(LONG lUserID, LONG lChannel, NET_VIG_PREVIEW_REQUEST *pRequest,
                                        NET_VIG_PREVIEW_REQUEST_RESULT *pResult);
NET_VIG_API BOOL NET_VIG_PlaybackRequest(LONG lUserID, NET_VIG_PLAYBACK_REQUEST *pRequest);
NET_VIG_API BOOL NET_VIG_VoiceRequest(LONG lUserID, NET_VIG_VOICE_REQUEST *pRequest);
NET_VIG_API BOOL NET_VIG_AlarmSetupRequest(LONG lUserID, NET_VIG_ALARMSETUP_REQUEST *pRequest);

/* ---- Mobile devices: dial parameters, SMS messages, pushed pictures -------- */

/* Which dial parameters: the reading sends the first byte, the writing the
 * first two; the device interprets them. */
typedef struct {
    BYTE byValue1;
    BYTE byValue2;
    BYTE byRes[6];
} NET_VIG_DIAL_REQUEST;
/* Mobile-dial parameters (532 bytes); dwSize must be 532 on writing. */
typedef struct {
    DWORD dwSize;
    BYTE byValues1[4];
    DWORD dwValue1;          /* carried as the bytes stand */
    DWORD dwValue2;          /* carried as the bytes stand */
    WORD wValue1;            /* carried as the bytes stand */
    WORD wValue2;
    char sText[4][32];
    char sIpV4First[16];
    char sIpV6First[128];
    char sIpV4Second[16];
    char sIpV6Second[128];
    WORD wValue3;
    BYTE byValue1;
    BYTE byBytes1[24];
    BYTE byValue2;
    WORD wValue4;
    WORD wValue5;
    BYTE byValue3;
    BYTE byBytes2[6];
    BYTE byValue4;
    DWORD dwWords[8];        /* carried as the bytes stand */
    BYTE byBytes3[24];
} NET_VIG_DIAL_PARAM;
NET_VIG_API BOOL NET_VIG_GetDialParam(LONG lUserID, NET_VIG_DIAL_REQUEST *lpRequest, NET_VIG_DIAL_PARAM *lpParam);
NET_VIG_API BOOL NET_VIG_SetDialParam(LONG lUserID, NET_VIG_DIAL_REQUEST *lpRequest, NET_VIG_DIAL_PARAM *lpParam);

/* A time of the SMS list query: a year and six bytes. */
typedef struct {
    WORD wYear;
    BYTE byMonth;
    BYTE byDay;
    BYTE byHour;
    BYTE byMinute;
    BYTE bySecond;
    BYTE byRes;
} NET_VIG_SMS_TIME;
/* One entry of the SMS list (20 bytes). */
typedef struct {
    DWORD dwIndex;
    BYTE byValues[8];
    WORD wValue;
    BYTE byRes[6];
} NET_VIG_SMS_ENTRY;
/* The SMS list: the caller gives the entry array and its size in bytes; the
 * export writes dwSize (the struct's size) and the device's count, and copies
 * the entries when they fit. */
typedef struct {
    DWORD dwSize;
    DWORD dwCount;
    BYTE byRes[8];
    NET_VIG_SMS_ENTRY *pEntries;
    DWORD dwEntriesSize;
} NET_VIG_SMS_LIST;
/* One SMS message (172 bytes): a 32-byte number and the 140-byte content. */
typedef struct {
    char sNumber[32];
    char sContent[140];
} NET_VIG_SMS_CONTENT;
NET_VIG_API BOOL NET_VIG_GetSmsListInfo(LONG lUserID, NET_VIG_SMS_TIME *lpStartTime, NET_VIG_SMS_TIME *lpStopTime,
                                        NET_VIG_SMS_LIST *lpList);
NET_VIG_API BOOL NET_VIG_GetSmsContent(LONG lUserID, DWORD dwIndex, NET_VIG_SMS_CONTENT *lpContent);
NET_VIG_API BOOL NET_VIG_SendSms(LONG lUserID, NET_VIG_SMS_CONTENT *lpContent);

/* Asks the device to push a JPEG picture of a channel (16 bytes). */
typedef struct {
    WORD wValue1;
    WORD wValue2;
    BYTE byValue1;
    BYTE byBytes[10];
    BYTE byValue2;
} NET_VIG_SPRING_JPEG_PARAM;
NET_VIG_API BOOL NET_VIG_SpringJPEGPicture(LONG lUserID, LONG lChannel, NET_VIG_SPRING_JPEG_PARAM *lpParam);

/* ---- Transparent serial channels ------------------------------------------ */

/* A channel to a serial port of the device: lSerialPort is the port type
 * (1 RS-232, 2 RS-485) or number as the device reads it. Bytes from the port
 * reach the callback on a library thread. Handle 0..511, or -1. */
typedef void (CALLBACK *NET_VIG_SerialDataCallBack)(LONG lSerialHandle, char *pRecvDataBuffer, DWORD dwBufSize,
                                                    void *pUser);
NET_VIG_API LONG NET_VIG_SerialStart(LONG lUserID, LONG lSerialPort, NET_VIG_SerialDataCallBack fnCallBack,
                                     void *pUser);
/* Sends the bytes in packets of at most 1016 bytes, each tagged with lChannel. */
NET_VIG_API BOOL NET_VIG_SerialSend(LONG lSerialHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_SerialStop(LONG lSerialHandle);
/* The debug port of the device's algorithms: the callback also gets the port value. */
typedef void (CALLBACK *NET_VIG_AlgoDebugDataCallBack)(LONG lHandle, LONG lPort, char *pRecvDataBuffer,
                                                       DWORD dwBufSize, void *pUser);
NET_VIG_API LONG NET_VIG_AlgoDebugStart(LONG lUserID, LONG lPort, NET_VIG_AlgoDebugDataCallBack fnCallBack,
                                        void *pUser);
NET_VIG_API BOOL NET_VIG_AlgoDebugSend(LONG lHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_AlgoDebugStop(LONG lHandle);
/* The serial bus of an alarm host: the callback gets the packet's 32-bit value
 * and its kind (0 data, 1 event) before the bytes. */
typedef void (CALLBACK *NET_VIG_AlarmHostSerialDataCallBack)(LONG lHandle, LONG lValue, LONG lKind,
                                                             char *pRecvDataBuffer, DWORD dwBufSize, void *pUser);
NET_VIG_API LONG NET_VIG_AlarmHostSerialStart(LONG lUserID, LONG lSerialPort,
                                              NET_VIG_AlarmHostSerialDataCallBack fnCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_AlarmHostSerialSend(LONG lHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_AlarmHostSerialStop(LONG lHandle);
/* One write to a serial port without a channel session: at most 1016 bytes,
 * sent in one command after the port type (1 RS-232, 2 RS-485) and the
 * serial channel. NET_VIG_SendTo232Port writes to RS-232 channel 0. */
NET_VIG_API BOOL NET_VIG_SendTo232Port(LONG lUserID, char *pSendBuf, DWORD dwBufSize);
NET_VIG_API BOOL NET_VIG_SendToSerialPort(LONG lUserID, DWORD dwSerialPort, DWORD dwSerialIndex, char *pSendBuf,
                                          DWORD dwBufSize);

/* E-mail sending test: the device sends a test mail; the state follows the
 * device's status (0 before the first, 100 sent, 500 failed, 400 the link was
 * lost or timed out) and keeps its last value until the stop. */
NET_VIG_API LONG NET_VIG_StartEmailTest(LONG lUserID);
NET_VIG_API BOOL NET_VIG_GetEmailTestProgress(LONG lEmailTestHandle, LONG *pState);
NET_VIG_API BOOL NET_VIG_StopEmailTest(LONG lEmailTestHandle);

/* Long configuration: an operation whose device answers with progress and a
 * final status on a link of its own. The state requests call the callback
 * with each new state: 1 success, 2 failed, 3 in progress; pull disk also
 * 4 no array and 5 not supported; scan also 4 not supported. */
typedef void (CALLBACK *NET_VIG_LongCfgStateCallBackProc)(LONG lHandle, LONG lState, void *pUser);
NET_VIG_API LONG NET_VIG_RaidPullDiskStart(LONG lUserID, LONG lArrayID, NET_VIG_LongCfgStateCallBackProc fnStateCallBack,
                                           void *pUser);
NET_VIG_API LONG NET_VIG_ScanRaidStart(LONG lUserID, NET_VIG_LongCfgStateCallBackProc fnStateCallBack, void *pUser);
/* The 68-byte access-camera record is sent after the channel; the caller's record is not changed. */
NET_VIG_API LONG NET_VIG_SetAccessCameraInfo(LONG lUserID, LONG lChannel, const void *lpAccessCameraInfo,
                                             NET_VIG_LongCfgStateCallBackProc fnStateCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_RemoteConfigGetState(LONG lHandle, LONG *pState);
NET_VIG_API BOOL NET_VIG_StopRemoteConfig(LONG lHandle);
NET_VIG_API BOOL NET_VIG_CloseLongCfgHandle(LONG lHandle);
/* Long configuration by command (6023 stream-information list, 6202 access
 * camera with a 68-byte record, 6203 RAID pull disk with a 4-byte array,
 * 6204 RAID scan, 8016 vehicle GPS records with a 132-byte condition). The
 * callback gets type 2 with one result record (72 bytes for the list, 68 for
 * GPS) and type 0 with a status carried in the buffer argument itself (length
 * 4): 1000 the list is complete, 1002 it failed; the state of a state
 * request; the GPS events 0 (more to come), 2 (end) and 3 (failed). A list
 * started without a callback is read with NET_VIG_RemoteConfigGetNext. */
typedef void (CALLBACK *NET_VIG_RemoteConfigCallBackProc)(DWORD dwType, void *lpBuffer, DWORD dwBufLen, void *pUserData);
NET_VIG_API LONG NET_VIG_StartRemoteConfig(LONG lUserID, DWORD dwCommand, void *lpInBuffer, DWORD dwInBufferSize,
                                           NET_VIG_RemoteConfigCallBackProc cbStateCallBack, void *pUserData);
/* One queued record into the buffer: 1000 a record was copied, 1001 nothing
 * yet (call again), 1002 the results are complete, 1003 they ended because
 * the link failed; -1 for a bad handle or buffer. */
NET_VIG_API LONG NET_VIG_RemoteConfigGetNext(LONG lHandle, void *lpOutBuff, DWORD dwOutBuffSize);
/* Vehicle GPS records: the 132-byte condition starts with its mode (0 a time
 * range at bytes 4 and 28, 1 one time at byte 4; six 32-bit fields each).
 * The callback gets type 1 with one 68-byte record, and the events 0 (more
 * to come), 2 (end) and 3 (failed) without a buffer. */
typedef void (CALLBACK *NET_VIG_VehicleGpsCallBackProc)(LONG lHandle, DWORD dwType, void *lpBuffer, DWORD dwBufLen,
                                                        void *pUser);
NET_VIG_API LONG NET_VIG_GetVehicleGpsInfo(LONG lUserID, const void *lpGpsCond, NET_VIG_VehicleGpsCallBackProc fnGpsCallBack,
                                           void *pUser);

/* Network-flow test: the device reports link figures while the test runs.
 * The test parameter is five 32-bit words (20 bytes). Each device report calls
 * the result callback with the test handle and a 32-byte result: the report's
 * length, the device status and the first figure, then zero. A lost link posts
 * exception 0x8018 and ends the reports; the test runs until it is stopped. */
typedef void (CALLBACK *NET_VIG_NetworkFlowResultProc)(LONG lHandle, void *pResult, void *pUser);
NET_VIG_API LONG NET_VIG_StartNetworkFlowTest(LONG lUserID, void *pTestParam,
                                              NET_VIG_NetworkFlowResultProc fResultCallBack, void *pUser);
NET_VIG_API BOOL NET_VIG_StopNetworkFlowTest(LONG lHandle);

/* Backups to a device's own backup media and the restore of an interrogation
 * event. The records: by file name 3832 bytes, by time 120 bytes (start and
 * end date-times at the second and eighth 32-bit fields), pictures 8276 bytes,
 * event restore 364 bytes (first field: 1 or 2 segments); NET_VIG_Backup takes
 * a kind 1..5 (5: a 196-byte file record) and the record's size. The state
 * polled is 0 after the start, then the device's latest status; 100, 101 and
 * 400..600 end the task, 400 also for a lost or timed-out link (exception
 * 0x8014). */
NET_VIG_API LONG NET_VIG_Backup(LONG lUserID, DWORD dwBackupType, void *lpBackupBuff, DWORD dwBackupBuffSize);
NET_VIG_API LONG NET_VIG_BackupByName(LONG lUserID, void *lpBackupByName);
NET_VIG_API LONG NET_VIG_BackupByTime(LONG lUserID, void *lpBackupByTime);
NET_VIG_API LONG NET_VIG_BackupPicture(LONG lUserID, void *lpBackupPicture);
NET_VIG_API LONG NET_VIG_InquestResumeEvent(LONG lUserID, void *lpResumeEvent);
NET_VIG_API BOOL NET_VIG_GetBackupProgress(LONG lHandle, DWORD *pState);
NET_VIG_API BOOL NET_VIG_InquestGetResumeProgress(LONG lHandle, DWORD *pState);
NET_VIG_API BOOL NET_VIG_StopBackup(LONG lHandle);
NET_VIG_API BOOL NET_VIG_InquestStopResume(LONG lHandle);

/* Face-database and snapshot-database queries. Conditions: face inquiry 204
 * bytes, face search by picture 328 bytes, snapshot inquiry a 32-bit value and
 * 152 bytes, snapshot search by picture 348 bytes (the two searches take a
 * picture-model mode 0 or 1 at offsets 124 and 144). Each result record
 * reaches the callback on the link's thread: the session handle, 0, the
 * device's latest status-160 value, the record followed by a copy of its
 * picture, and the length of both (the record's dwSize + dwPicLen); the record
 * and its picture pointer are valid only during the call. Progress: 0 after
 * the start, the device's figures, 100 when the query is complete, 400 after
 * a lost or silent link. */
typedef struct {
    DWORD dwSize;
    DWORD dwValue[2];
    BYTE byPersonInfo[88];
    BYTE byRes1[20];
    BYTE byText1[32];
    BYTE byText2[64];
    DWORD dwValue3;
    DWORD dwPicLen;
    BYTE byRes2[80];
    BYTE *pPicture;
} NET_VIG_FACEDB_INQUIRE_RESULT;

typedef struct {
    DWORD dwSize;
    DWORD dwValue[2];
    BYTE byPersonInfo[88];
    BYTE byRes1[20];
    BYTE byText1[32];
    BYTE byText2[64];
    float fSimilarity;
    DWORD dwValue3;
    DWORD dwPicLen;
    BYTE byRes2[80];
    BYTE *pPicture;
} NET_VIG_FACEDB_SEARCH_RESULT;

typedef struct {
    DWORD dwSize;
    DWORD dwValue[8];
    BYTE byValue;
    BYTE byRes0[3];
    BYTE byText1[10];
    BYTE byText2[10];
    BYTE byText3[32];
    BYTE byText4[32];
    DWORD dwValue3;
    DWORD dwPicLen;
    BYTE byRes1[80];
    BYTE *pPicture;
} NET_VIG_SNAPDB_INQUIRE_RESULT;

typedef struct {
    DWORD dwSize;
    DWORD dwValue[8];
    BYTE byValue;
    BYTE byRes0[3];
    BYTE byText1[10];
    BYTE byText2[10];
    BYTE byText3[32];
    BYTE byText4[32];
    float fSimilarity;
    DWORD dwValue3;
    DWORD dwPicLen;
    BYTE byRes1[80];
    BYTE *pPicture;
} NET_VIG_SNAPDB_SEARCH_RESULT;

typedef void (CALLBACK *NET_VIG_FaceSearchResultProc)(LONG lHandle, DWORD dwReserved, DWORD dwStatusValue,
                                                      char *pRecord, DWORD dwLength, void *pUser);
NET_VIG_API LONG NET_VIG_InquireFaceDBRecord(LONG lUserID, void *lpInquireCond,
                                             NET_VIG_FaceSearchResultProc fCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_SearchFaceDB(LONG lUserID, void *lpSearchCond, NET_VIG_FaceSearchResultProc fCallBack,
                                      void *pUser);
NET_VIG_API LONG NET_VIG_InquireSnapDBRecord(LONG lUserID, DWORD dwValue, void *lpInquireCond,
                                             NET_VIG_FaceSearchResultProc fCallBack, void *pUser);
NET_VIG_API LONG NET_VIG_SearchSnapDB(LONG lUserID, void *lpSearchCond, NET_VIG_FaceSearchResultProc fCallBack,
                                      void *pUser);
NET_VIG_API BOOL NET_VIG_GetInquireFaceDBProgress(LONG lHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_GetSearchFaceDBProgress(LONG lHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_GetInquireSnapDBProgress(LONG lHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_GetSearchSnapDBProgress(LONG lHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_StopSearchDB(LONG lHandle);
/* Interrogation-room recorder. Records (bytes): CD burning scheme 368, file
 * list 812 (its first word is the count, at least 1), burning state 124,
 * picture-in-picture layout 28, system information 320, stream key block 80
 * (the 16-byte key first), room message 44, version 64 (its first four bytes
 * are set). The _V30 forms address the caller's room on devices from
 * version 3.0, build 2008-02-28 on, and take the older form before. */
NET_VIG_API BOOL NET_VIG_InquestGetCDRWScheme(LONG lUserID, LPVOID lpScheme);
NET_VIG_API BOOL NET_VIG_InquestSetCDRWScheme(LONG lUserID, LPVOID lpScheme);
NET_VIG_API BOOL NET_VIG_InquestDeleteFile(LONG lUserID, LPVOID lpFileList);
NET_VIG_API BOOL NET_VIG_InquestCDWByFile(LONG lUserID, LPVOID lpFileList);
NET_VIG_API BOOL NET_VIG_InquestDeleteFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpFileList);
NET_VIG_API BOOL NET_VIG_InquestStartCDW(LONG lUserID, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_InquestStopCDW(LONG lUserID, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_InquestStartCDW_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_InquestStopCDW_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_InquestGetCDWState(LONG lUserID, LPVOID lpState);
NET_VIG_API BOOL NET_VIG_InquestGetCDWState_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpState);
NET_VIG_API BOOL NET_VIG_InquestGetPIPStatus(LONG lUserID, LPVOID lpStatus);
NET_VIG_API BOOL NET_VIG_InquestSetPIPStatus(LONG lUserID, LPVOID lpStatus);
NET_VIG_API BOOL NET_VIG_InquestGetPIPStatus_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpStatus);
NET_VIG_API BOOL NET_VIG_InquestSetPIPStatus_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpStatus);
NET_VIG_API BOOL NET_VIG_InquestGetSystemInfo(LONG lUserID, LPVOID lpSystemInfo);
NET_VIG_API BOOL NET_VIG_InquestSetSystemInfo(LONG lUserID, LPVOID lpSystemInfo);
NET_VIG_API BOOL NET_VIG_InquestSendMessage(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, char *pMessage);
NET_VIG_API BOOL NET_VIG_InquestCheckSecretKey(LONG lUserID, DWORD *pSecretKeyState);
NET_VIG_API BOOL NET_VIG_InquestSetSecretKey(LONG lUserID, LPVOID lpSecretKey);
NET_VIG_API BOOL NET_VIG_InquestStreamEncrypt(LONG lUserID, LONG lChannel, DWORD dwEncrypt);
NET_VIG_API BOOL NET_VIG_InquestGetEncryptState(LONG lUserID, LONG lChannel, DWORD *pEncryptState);
NET_VIG_API BOOL NET_VIG_InquestGetDeviceVersion(LONG lUserID, BYTE *pVersion);
/* The login's 16-byte stream key, kept for the players that decrypt its streams. */
NET_VIG_API BOOL NET_VIG_SetSDKSecretKey(LONG lUserID, const BYTE *pSecretKey);

/* Storage arrays. Records (bytes): physical-disk list 2760 (size word, count,
 * 16 entries of 172), array list 1544 (8 entries of 192), virtual-disk list
 * 18440 (128 entries of 144), space allocation 2052 (count byte, entries of 16
 * from byte 4), array operation 72, virtual-disk operation 44, spare disk 12.
 * Disk expansion and one-step configuration run on the device; their handles
 * are polled for the device's status until they are closed. */
NET_VIG_API BOOL NET_VIG_GetArraySpaceAlloc(LONG lUserID, DWORD dwArrayID, LPVOID lpSpaceAlloc);
NET_VIG_API BOOL NET_VIG_DelArray(LONG lUserID, DWORD dwArrayID);
NET_VIG_API BOOL NET_VIG_CreateArray(LONG lUserID, LPVOID lpArrayParam);
NET_VIG_API BOOL NET_VIG_MigrateArray(LONG lUserID, LPVOID lpArrayParam);
NET_VIG_API BOOL NET_VIG_RebuildArray(LONG lUserID, LPVOID lpArrayParam);
NET_VIG_API BOOL NET_VIG_CalcArraySize(LONG lUserID, LPVOID lpArrayParam, UINT64 *lpArraySize);
NET_VIG_API BOOL NET_VIG_CreateVD(LONG lUserID, LPVOID lpVDParam);
NET_VIG_API BOOL NET_VIG_DelVD(LONG lUserID, DWORD dwVDID);
NET_VIG_API BOOL NET_VIG_RepairVD(LONG lUserID, DWORD dwVDID);
NET_VIG_API BOOL NET_VIG_SetSpareDisk(LONG lUserID, LPVOID lpSpareDisk);
NET_VIG_API BOOL NET_VIG_GetPDList(LONG lUserID, LPVOID lpPDList);
NET_VIG_API BOOL NET_VIG_GetArrayList(LONG lUserID, LPVOID lpArrayList);
NET_VIG_API BOOL NET_VIG_GetVDList(LONG lUserID, LPVOID lpVDList);
NET_VIG_API LONG NET_VIG_ExpandDisk(LONG lUserID, DWORD dwVDNo);
NET_VIG_API BOOL NET_VIG_GetExpandProgress(LONG lExpandHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_CloseExpandHandle(LONG lExpandHandle);
NET_VIG_API LONG NET_VIG_RaidFastConfig(LONG lUserID, const char *sName);
NET_VIG_API BOOL NET_VIG_FastConfigProcess(LONG lHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_CloseFastConfig(LONG lHandle);

/* Face black lists, face and snapshot databases. Records that carry pictures
 * hold a length and a pointer per picture (natural layout: the pointers are
 * pointer-sized); a request sends the pictures behind its record, a reply's
 * pictures are copied into the buffers the record points at (each buffer must
 * hold its picture). Records without pointers are passed as bytes in their
 * documented layouts. */
typedef struct {
    DWORD dwLength1;
    DWORD dwLength2;
    BYTE byRes[20];
    BYTE *pPicture1;
    BYTE *pPicture2;
} NET_VIG_PICTURE_ITEM;
typedef struct {
    DWORD dwSize;      /* sizeof(NET_VIG_BLACKLIST) */
    BYTE byInfo[176];  /* the black-list information block */
    DWORD dwValue;
    NET_VIG_PICTURE_ITEM struPicture[10];
} NET_VIG_BLACKLIST;
typedef struct {
    DWORD dwSize;
    DWORD dwValue;
    BYTE byRes[20];
    NET_VIG_PICTURE_ITEM struPicture[10];
} NET_VIG_BLACKLIST_PICTURE;
typedef struct {
    DWORD dwSize;       /* sizeof(NET_VIG_FAST_ADD_BLACKLIST) */
    BYTE byInfo[176];   /* the black-list information block */
    DWORD dwPicLen;
    BYTE byRes[124];
    BYTE *pPicture;
} NET_VIG_FAST_ADD_BLACKLIST;
typedef struct {
    DWORD dwSize;       /* sizeof(NET_VIG_FAST_ADD_FACEDB_RECORD) */
    BYTE byInfo[204];   /* person, two texts */
    DWORD dwPicLen;
    BYTE byRes[80];
    BYTE *pPicture;
} NET_VIG_FAST_ADD_FACEDB_RECORD;
typedef struct {
    DWORD dwSize;       /* sizeof(NET_VIG_DETECT_IMAGE) */
    BYTE byInfo[144];   /* type bytes, filter and polygon */
    DWORD dwValue[2];
    DWORD dwPicLen;
    BYTE byRes1[20];
    BYTE *pPicture;
    BYTE byRes2[20];
} NET_VIG_DETECT_IMAGE;
typedef struct {
    DWORD dwLength;
    DWORD dwValue;
    float fRect[4];
    BYTE byRes[20];
    BYTE *pPicture;
} NET_VIG_DETECT_RESULT_ITEM;
typedef struct {
    DWORD dwSize;
    DWORD dwValue1;
    BYTE byRes[20];
    DWORD dwValue2;
    NET_VIG_DETECT_RESULT_ITEM struItem[30];
} NET_VIG_DETECT_IMAGE_RESULT;
typedef struct {
    DWORD dwSize;
    DWORD dwLength1;
    DWORD dwLength2;
    BYTE byRes[20];
    BYTE *pPicture1;
    BYTE *pPicture2;
} NET_VIG_FACE_MATCH_PIC_RESULT;
typedef struct {
    DWORD dwLength1;
    DWORD dwLength2;
    BYTE byRes[20];
    BYTE *pPicture1;
    BYTE *pPicture2;
} NET_VIG_PICTURE_MODEL_RESULT;
typedef struct {
    DWORD dwSize;
    DWORD dwValue[3];
    DWORD dwLength;
    BYTE byRes[64];
    BYTE *pPicture;
} NET_VIG_FIND_MATCH_PICTURE_RESULT;
/* Background picture: *pLength non-zero on entry is the buffer's size (a longer
 * picture fails with 43 and leaves the buffer as it was); 0 leaves the buffer
 * unchecked. The picture's length is written back. */
NET_VIG_API BOOL NET_VIG_FindBackgroundPic(LONG lUserID, LONG lChannel, BYTE *pOutBuffer, DWORD *pLength);
NET_VIG_API BOOL NET_VIG_DetectImage(LONG lUserID, NET_VIG_DETECT_IMAGE *pDetect,
                                     NET_VIG_DETECT_IMAGE_RESULT *pResult);
NET_VIG_API BOOL NET_VIG_GetPictureModel(LONG lUserID, void *pModelCond, NET_VIG_PICTURE_MODEL_RESULT *pResult);
NET_VIG_API BOOL NET_VIG_AddBlackList(LONG lUserID, DWORD dwValue, NET_VIG_BLACKLIST *pBlackList);
NET_VIG_API BOOL NET_VIG_UpdateBlackList(LONG lUserID, DWORD dwValue, NET_VIG_BLACKLIST *pBlackList);
NET_VIG_API BOOL NET_VIG_FastAddBlackList(LONG lUserID, DWORD dwValue, NET_VIG_FAST_ADD_BLACKLIST *pRecord);
NET_VIG_API BOOL NET_VIG_GetBlackListPicture(LONG lUserID, DWORD dwRecordID, NET_VIG_BLACKLIST_PICTURE *pPicture);
NET_VIG_API BOOL NET_VIG_DelBlackList(LONG lUserID, DWORD dwValue1, DWORD dwValue2);
NET_VIG_API BOOL NET_VIG_GetFaceMatchPic(LONG lUserID, void *pMatchCond, NET_VIG_FACE_MATCH_PIC_RESULT *pResult);
NET_VIG_API BOOL NET_VIG_AddFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pRecord);
NET_VIG_API BOOL NET_VIG_UpdateFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pRecord);
NET_VIG_API BOOL NET_VIG_FastAddFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, NET_VIG_FAST_ADD_FACEDB_RECORD *pRecord);
NET_VIG_API BOOL NET_VIG_DeleteFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pDeleteCond);
NET_VIG_API BOOL NET_VIG_AddDataBase(LONG lUserID, void *pDataBase);
NET_VIG_API BOOL NET_VIG_UpdateDataBase(LONG lUserID, void *pDataBase);
NET_VIG_API BOOL NET_VIG_DeleteDataBase(LONG lUserID, void *pDeleteDataBase);
NET_VIG_API BOOL NET_VIG_DeleteSnapDBRecord(LONG lUserID, DWORD dwValue, void *pDeleteCond);
NET_VIG_API BOOL NET_VIG_FindMatchPicture(LONG lUserID, void *pFindCond, NET_VIG_FIND_MATCH_PICTURE_RESULT *pResult);
NET_VIG_API LONG NET_VIG_FindDataBase(LONG lUserID, void *pFindCond);
NET_VIG_API LONG NET_VIG_FindNextDataBase(LONG lFindHandle, void *pDataBase);
NET_VIG_API BOOL NET_VIG_FindDataBaseClose(LONG lFindHandle);
/* Video-wall controllers. The list records hand over the caller's entry
 * buffer: a call with a null buffer and a size of 0 asks for the count only. */
typedef struct {
    DWORD dwSize;       /* written: sizeof(NET_VIG_WALL_LIST_COND) */
    DWORD dwValue[3];   /* window list: the screen number in the low 16 bits of the first */
    DWORD dwCount;      /* written */
    BYTE *pBuffer;
    DWORD dwBufSize;    /* screen list: the size needed is written back */
} NET_VIG_WALL_LIST_COND;
typedef struct {
    DWORD dwSize;       /* sizeof(NET_VIG_VIDEOWALL_LIST); the device list writes 2468 */
    DWORD dwCount;      /* written */
    BYTE *pBuffer;
    DWORD dwValue;
    DWORD dwBufSize;
    BYTE byRes[64];
} NET_VIG_VIDEOWALL_LIST;
typedef struct {
    DWORD dwSize;       /* 28 */
    WORD wValue;
    BYTE byRes1[2];
    DWORD dwValue[4];   /* sent as they stand */
    BYTE byRes2[4];
} NET_VIG_SCREEN_RELATION;
typedef struct {
    DWORD dwSize;       /* 40 */
    BYTE byData[36];
} NET_VIG_TEXT_SHOW;
NET_VIG_API BOOL NET_VIG_GetAllValidWinInfo(LONG lUserID, NET_VIG_WALL_LIST_COND *pList);
NET_VIG_API BOOL NET_VIG_ScreenWinCtrl(LONG lUserID, DWORD dwValue1, DWORD dwValue2, void *pWinInfo);
NET_VIG_API BOOL NET_VIG_GetScreenInputStatus(LONG lUserID, NET_VIG_WALL_LIST_COND *pList);
NET_VIG_API BOOL NET_VIG_PicControl(LONG lUserID, BYTE byValue1, BYTE byValue2, BYTE byValue3);
NET_VIG_API BOOL NET_VIG_ScreenCtrl(LONG lUserID, DWORD dwValue, void *pScreenCtrl);
NET_VIG_API BOOL NET_VIG_GetInputSignalList(LONG lUserID, DWORD dwValue, NET_VIG_VIDEOWALL_LIST *pList);
NET_VIG_API BOOL NET_VIG_GetPlanList(LONG lUserID, DWORD dwValue, NET_VIG_VIDEOWALL_LIST *pList);
NET_VIG_API BOOL NET_VIG_GetDevList(LONG lUserID, NET_VIG_VIDEOWALL_LIST *pList);
NET_VIG_API BOOL NET_VIG_GetScreenList(LONG lUserID, NET_VIG_WALL_LIST_COND *pList);
NET_VIG_API BOOL NET_VIG_SetScreenRelation(LONG lUserID, NET_VIG_SCREEN_RELATION *pRelation);
NET_VIG_API BOOL NET_VIG_TextShowCtrl(LONG lUserID, void *pBlock, NET_VIG_TEXT_SHOW *pText);
NET_VIG_API BOOL NET_VIG_AddNetSignal(LONG lUserID, void *pNetSignal, void *pResult, DWORD dwResultSize);
/* File uploads: to an interrogation-room recorder (room 1, or the caller's
 * room), and a file of an upload type with its 44-byte parameter record.
 * The state polls return the upload state (-1 not started, 1 finished,
 * 2 uploading, 3 failed, 4 link lost, 5 waiting, 6-10 device errors 501-505)
 * and write the percentage sent. */
NET_VIG_API LONG NET_VIG_InquestUploadFile(LONG lUserID, char *sFileName);
NET_VIG_API LONG NET_VIG_InquestUploadFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, char *sFileName);
NET_VIG_API LONG NET_VIG_InquestGetUploadState(LONG lUploadHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_InquestUploadClose(LONG lUploadHandle);
NET_VIG_API LONG NET_VIG_UploadFile(LONG lUserID, DWORD dwUploadType, void *lpInBuffer, DWORD dwInBufferLen,
                                    char *sFileName);
NET_VIG_API LONG NET_VIG_GetUploadState(LONG lUploadHandle, DWORD *pProgress);
NET_VIG_API BOOL NET_VIG_UploadClose(LONG lUploadHandle);
/* Audio files stored on a device under an audio index: upload from a local
 * file or from memory, download to a local file or to a data callback. A
 * download to a file is written under a temporary name beside it and takes the
 * file's name only when the device reports the end and every announced byte
 * arrived; until then (and after a failure) the file is left as it was.
 * Progress is the percent of the announced bytes moved so far. State: -1 not
 * started, 1 finished, 2 running, 3 failed (refusal, time-out, lost link, a
 * read or write that failed, more or fewer bytes than announced). A memory
 * upload reads the caller's block until the session ends. */
typedef void (CALLBACK *AudioDownloadDataCallBack)(LONG lUserID, LONG lReserved, char *pData, DWORD dwDataLength,
                                                   void *pUser);
typedef struct {
    DWORD dwSize;          /* not read */
    BYTE bySource;         /* 1 file, 2 memory */
    BYTE byFileType;       /* 1 audio, the only kind */
    BYTE byAudioIndex;
    BYTE byAudioType;
    char szFilePath[260];  /* source 1 */
    void *pData;           /* source 2: the bytes and their count */
    DWORD dwDataLength;
} AudioUploadFileParam;
typedef struct {
    DWORD dwSize;          /* not read */
    BYTE byDestination;    /* 1 file, 2 callback */
    BYTE byRes1;
    BYTE byAudioIndex;
    BYTE byRes2;
    char szFilePath[260];  /* destination 1 */
    AudioDownloadDataCallBack fnDataCallBack;  /* destination 2: each piece of data, with the user id */
    void *pUser;
} AudioDownloadFileParam;
NET_VIG_API LONG NET_VIG_StartUploadAudio(LONG lUserID, DWORD dwAudioIndex, DWORD dwAudioType, const char *sFileName);
NET_VIG_API LONG NET_VIG_StartDownloadAudio(LONG lUserID, DWORD dwAudioIndex, const char *sFileName);
NET_VIG_API LONG NET_VIG_GetAudioProgress(LONG lHandle);
NET_VIG_API BOOL NET_VIG_StopAudioOperate(LONG lHandle);
NET_VIG_API LONG NET_VIG_StartUploadFile(LONG lUserID, AudioUploadFileParam *pParam);
NET_VIG_API LONG NET_VIG_GetUploadFileProgress(LONG lHandle);
NET_VIG_API LONG NET_VIG_GetUploadFileState(LONG lHandle);
NET_VIG_API BOOL NET_VIG_StopUploadFile(LONG lHandle);
NET_VIG_API LONG NET_VIG_StartDownloadFile(LONG lUserID, AudioDownloadFileParam *pParam);
NET_VIG_API LONG NET_VIG_GetDownloadFileProgress(LONG lHandle);
NET_VIG_API LONG NET_VIG_GetDownloadFileState(LONG lHandle);
NET_VIG_API BOOL NET_VIG_StopDownloadFile(LONG lHandle);
/* Sends two values to the device's audio control; the device interprets them. */
NET_VIG_API BOOL NET_VIG_AudioCtrl(LONG lUserID, DWORD dwValue1, DWORD dwValue2);

/* ---- Matrix tables, lists, united matrices and scenes ---- */
/* Records converted by the matrix converters are passed as untyped pointers of their documented sizes:
   camera 128, monitor 124, matrix 396, user 72, resource 2108, user group 1108, trunk 72, serial port 68,
   united matrix blocks 2168, encode joint 176, scene entry 2516, scene channel block 5840, scene item 140. */
/* List request: filled by the list exports (size and count) with entries in the caller's buffer. */
typedef struct {
    DWORD dwSize;        /* written: the size of this record */
    DWORD dwValue1;      /* not used by these exports */
    DWORD dwValue2;
    DWORD dwValue3;
    DWORD dwCount;       /* written: the number of entries returned */
    void *pBuffer;       /* the caller's entry buffer */
    DWORD dwBufferSize;  /* its size in bytes */
} NET_VIG_MATRIX_LIST;
/* Configuration file header. */
typedef struct {
    DWORD dwValue1;
    DWORD dwValue2;
    BYTE byValue;
    BYTE byRes[3];
} NET_VIG_MATRIX_FILE_HEAD;
/* Switch record (36 bytes). */
typedef struct {
    DWORD dwValue1;
    DWORD dwValue2;
    BYTE byValue[2];
    WORD wValue;
    DWORD dwValue3;
    BYTE byRes[20];
} NET_VIG_MATRIX_SWITCH;
/* Span-switch record (64 bytes, carried unchanged; byte 32 is replaced by the channel). */
typedef struct {
    BYTE byRes1[32];
    BYTE byChannel;
    BYTE byRes2[31];
} NET_VIG_MATRIX_SPAN_SWITCH;
/* Screen zoom record (40 bytes). */
typedef struct {
    DWORD dwSize;
    DWORD dwValue[6];
    BYTE byValue;
    BYTE byRes[11];
} NET_VIG_SCREEN_ZOOM;
/* United matrix entry (692 bytes) and table (5572 bytes). */
typedef struct {
    BYTE byRes1[12];
    NET_VIG_IPADDR_PAIR struAddress1;  /* +12 */
    WORD wPort;                        /* +156 */
    BYTE byRes2[6];                    /* +158 */
    NET_VIG_IPADDR_PAIR struAddress2;  /* +164 */
    NET_VIG_IPADDR_PAIR struAddress3;  /* +308 */
    BYTE byRes3[240];                  /* +452; only bytes 452-627 are sent by a set */
} NET_VIG_UNITED_MATRIX_ENTRY;
typedef struct {
    DWORD dwSize;                                /* 5572 */
    NET_VIG_UNITED_MATRIX_ENTRY struEntry[8];
    BYTE byRes[32];                              /* read, not sent */
} NET_VIG_UNITED_MATRIX_INFO;
/* Matrix gateway table (40996 bytes). */
typedef struct {
    WORD wValue1;
    WORD wValue2;
    BYTE byRes[36];
} NET_VIG_MATRIX_GATEWAY_ENTRY;
typedef struct {
    DWORD dwSize;                                /* 40996 */
    NET_VIG_MATRIX_GATEWAY_ENTRY struEntry[1024];
    BYTE byRes[32];
} NET_VIG_MATRIX_GATEWAY_INFO;
/* Monitor list entry (244 bytes) and trunk list entry (300 bytes). */
typedef struct {
    DWORD dwValue1;
    DWORD dwValue2;
    BYTE byRes1[32];
    NET_VIG_IPADDR_PAIR struAddress;   /* +40 */
    WORD wValue;                       /* +184 */
    BYTE byRes2[58];
} NET_VIG_MONITOR_LIST_ENTRY;
typedef struct {
    DWORD dwValue1;
    DWORD dwValue2;
    BYTE byRes[292];
} NET_VIG_TRUNK_LIST_ENTRY;
/* Video-wall scene: the head and the caller's arrays of scene entries, channel blocks and items. */
typedef struct {
    DWORD dwSize;
    BYTE byRes1[32];
    BYTE byEntryCount;   /* +36 */
    BYTE byRes2[3];
    WORD wChannelCount;  /* +40 */
    WORD wItemCount;     /* +42 */
    BYTE byRes3[12];
    void *pEntries;      /* byEntryCount entries of 2516 bytes */
    void *pChannels;     /* wChannelCount blocks of 5840 bytes */
    void *pItems;        /* wItemCount items of 140 bytes */
} NET_VIG_MATRIX_SCENE_CFG;
NET_VIG_API BOOL NET_VIG_MatrixSetConfigFile(LONG lUserID, NET_VIG_MATRIX_FILE_HEAD *lpHead, const char *pData,
                                             DWORD dwLength);
NET_VIG_API BOOL NET_VIG_MatrixGetConfigFile(LONG lUserID, NET_VIG_MATRIX_FILE_HEAD *lpHead, char *pBuffer,
                                             DWORD dwBufferSize, DWORD *lpReturned);
NET_VIG_API BOOL NET_VIG_MatrixPicAdjust(LONG lUserID, LONG lChannel, DWORD dwValue1, DWORD dwValue2);
NET_VIG_API BOOL NET_VIG_AlarmJoinedRecord(LONG lUserID, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3,
                                           DWORD dwValue4);
NET_VIG_API BOOL NET_VIG_MatrixStartSwitch(LONG lUserID, NET_VIG_MATRIX_SWITCH *lpSwitch);
NET_VIG_API BOOL NET_VIG_MatrixSpanSwitch(LONG lUserID, LONG lChannel, NET_VIG_MATRIX_SPAN_SWITCH *lpSwitch);
NET_VIG_API BOOL NET_VIG_GetUnitedMatrixInfo(LONG lUserID, void *lpInfo);
NET_VIG_API BOOL NET_VIG_GetGlobalNum(LONG lUserID, DWORD *lpValue1, DWORD *lpValue2);
NET_VIG_API BOOL NET_VIG_MatrixGetUnitedMatrixInfo(LONG lUserID, NET_VIG_UNITED_MATRIX_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetUnitedMatrixInfo(LONG lUserID, NET_VIG_UNITED_MATRIX_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixGetGatewayInfo(LONG lUserID, NET_VIG_MATRIX_GATEWAY_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetGatewayInfo(LONG lUserID, NET_VIG_MATRIX_GATEWAY_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixGetEncodeJoint(LONG lUserID, LONG lChannel, void *lpJoint);
NET_VIG_API BOOL NET_VIG_ScreenZoomIn(LONG lUserID, NET_VIG_SCREEN_ZOOM *lpZoom);
NET_VIG_API BOOL NET_VIG_MatrixGetSceneCfg(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene);
NET_VIG_API BOOL NET_VIG_MatrixSetSceneCfg(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene);
NET_VIG_API BOOL NET_VIG_MatrixSceneControl(LONG lUserID, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3);
NET_VIG_API BOOL NET_VIG_MatrixGetCurrentSceneMode(LONG lUserID, DWORD *lpMode);
NET_VIG_API BOOL NET_VIG_MatrixGetAllCameraInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_MatrixGetSingleCameraInfo(LONG lUserID, DWORD dwId, void *lpCamera);
NET_VIG_API BOOL NET_VIG_MatrixAddCamera(LONG lUserID, DWORD dwCount, void *lpCameras, DWORD dwFlag);
NET_VIG_API BOOL NET_VIG_MatrixModCameraInfo(LONG lUserID, void *lpCamera);
NET_VIG_API BOOL NET_VIG_MatrixDelCamera(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetAllMonitorInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_MatrixGetSingleMonitorInfo(LONG lUserID, DWORD dwId, void *lpMonitor);
NET_VIG_API BOOL NET_VIG_MatrixAddMonitor(LONG lUserID, DWORD dwCount, void *lpMonitors, DWORD dwFlag);
NET_VIG_API BOOL NET_VIG_MatrixModMonitorInfo(LONG lUserID, void *lpMonitor);
NET_VIG_API BOOL NET_VIG_MatrixDelMonitor(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetAllMatrixInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_GetSingleMatrixInfo(LONG lUserID, DWORD dwId, void *lpMatrix);
NET_VIG_API BOOL NET_VIG_AddMatrix(LONG lUserID, void *lpMatrix);
NET_VIG_API BOOL NET_VIG_ModMatrixInfo(LONG lUserID, void *lpMatrix);
NET_VIG_API BOOL NET_VIG_DelMatrix(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetAllTrunkInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_MatrixGetTrunkInfo(LONG lUserID, DWORD dwId, void *lpTrunk);
NET_VIG_API BOOL NET_VIG_MatrixAddTrunk(LONG lUserID, void *lpTrunk);
NET_VIG_API BOOL NET_VIG_MatrixModTrunkInfo(LONG lUserID, void *lpTrunk);
NET_VIG_API BOOL NET_VIG_MatrixGetUserInfo(LONG lUserID, DWORD dwId, void *lpUser);
NET_VIG_API BOOL NET_VIG_MatrixAddUser(LONG lUserID, DWORD dwId, void *lpUser);
NET_VIG_API BOOL NET_VIG_MatrixModUserInfo(LONG lUserID, DWORD dwId, void *lpUser);
NET_VIG_API BOOL NET_VIG_MatrixDelUser(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetResourceInfo(LONG lUserID, DWORD dwId, void *lpResource);
NET_VIG_API BOOL NET_VIG_MatrixAddResourceInfo(LONG lUserID, DWORD dwId, void *lpResource);
NET_VIG_API BOOL NET_VIG_MatrixModResourceInfo(LONG lUserID, DWORD dwId, void *lpResource);
NET_VIG_API BOOL NET_VIG_MatrixDelResourceInfo(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup);
NET_VIG_API BOOL NET_VIG_MatrixAddUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup);
NET_VIG_API BOOL NET_VIG_MatrixModUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup);
NET_VIG_API BOOL NET_VIG_MatrixDelUserGroup(LONG lUserID, DWORD dwId);
NET_VIG_API BOOL NET_VIG_MatrixGetUartParam(LONG lUserID, DWORD dwPort, void *lpParam);
NET_VIG_API BOOL NET_VIG_MatrixSetUartParam(LONG lUserID, DWORD dwPort, void *lpParam);
NET_VIG_API BOOL NET_VIG_GetMonitorListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_GetCameraListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList);
NET_VIG_API BOOL NET_VIG_GetTrunkListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList,
                                          DWORD *lpReturned);
NET_VIG_API BOOL NET_VIG_MatrixTrunkCtrl(LONG lUserID, DWORD dwTrunkId, DWORD dwType);
NET_VIG_API BOOL NET_VIG_MatrixTrunkStatusQuery(LONG lUserID, DWORD dwTrunkId, BYTE *lpStatus);

/* ---- Matrix controllers and matrix decoders: logo, status, channels, subsystems, plans, splitters,
 * joins, display outputs, remote playback and dynamic decoding ---- */

/* NET_VIG_DECODER_SOURCE and NET_VIG_DECODER_SOURCE_V30 are declared with the decoders above. */

/* The V30 source followed by 8 further bytes (500 bytes). */
typedef struct {
    NET_VIG_DECODER_SOURCE_V30 struSource;
    BYTE byFurther[8];     /* +492 */
} NET_VIG_DECODER_SOURCE_EX;

/* Remote playback on a decoder channel (252 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 252 */
    char sAddress[16];     /* +4 */
    WORD wPort;            /* +20 */
    BYTE byRes1[2];
    char sUserName[32];    /* +24 */
    char sPassword[16];    /* +56 */
    DWORD dwPlayMode;      /* +72 1: by time */
    NET_VIG_TIME struStartTime;  /* +76 */
    NET_VIG_TIME struStopTime;   /* +100 */
    BYTE byFile[128];      /* +124 */
} NET_VIG_MATRIX_REMOTE_PLAY;

/* Remote playback, newest form (444 bytes; its size word holds 252). */
typedef struct {
    DWORD dwSize;          /* +0 252 */
    char sAddress[16];     /* +4 */
    char sAddressV6[128];  /* +20 */
    WORD wPort;            /* +148 */
    BYTE byRes1[2];
    char sUserName[32];    /* +152 */
    char sPassword[16];    /* +184 */
    DWORD dwPlayMode;      /* +200 1: by time */
    NET_VIG_TIME struStartTime;  /* +204 */
    NET_VIG_TIME struStopTime;   /* +228 */
    BYTE byFile[128];      /* +252 */
    BYTE byRes2[64];       /* +380 */
} NET_VIG_MATRIX_REMOTE_PLAY_V41;

/* Remote playback state (100 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 100 */
    DWORD dwValue[6];      /* +4 */
    BYTE byData[72];       /* +28 */
} NET_VIG_MATRIX_REMOTE_PLAY_STATUS;

/* Header of a logo upload (28 bytes). */
typedef struct {
    DWORD dwWord1;
    DWORD dwWord2;
    WORD wValue1;
    WORD wValue2;
    BYTE byRes1[4];
    BYTE byByte1;
    BYTE byByte2;
    BYTE byRes2[6];
    DWORD dwLogoLength;    /* bytes of logo data */
} NET_VIG_LOGO_HEADER;

/* Decoder channel configuration (72 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 72 */
    BYTE byData[68];
} NET_VIG_DECODER_CHAN_CFG;

/* A channel entry of the matrix device status (52 bytes). */
typedef struct {
    BYTE byRes1[12];
    DWORD dwValue1;        /* +12 */
    DWORD dwValue2;        /* +16 */
    WORD wValue3;          /* +20 */
    WORD wValue4;          /* +22 */
    BYTE byData[28];       /* +24 */
} NET_VIG_MATRIX_CHAN_STATUS;

/* Matrix device status (3492 bytes). */
typedef struct {
    DWORD dwSize;                            /* +0 3492 */
    NET_VIG_MATRIX_CHAN_STATUS struChan[32]; /* +4 */
    BYTE byOutput[24][68];                   /* +1668 */
    BYTE byRes[192];                         /* +3300 */
} NET_VIG_MATRIX_DEVICE_STATUS;

/* Matrix device status, newest form (5316 bytes). */
typedef struct {
    DWORD dwSize;                            /* +0 5316 */
    NET_VIG_MATRIX_CHAN_STATUS struChan[32]; /* +4 */
    BYTE byOutput[32][108];                  /* +1668 */
    BYTE byRes[192];                         /* +5124 */
} NET_VIG_MATRIX_DEVICE_STATUS_V41;

/* Matrix subsystem table (53772 bytes) and its V40 form (87852 bytes). */
typedef struct {
    DWORD dwSize;
    BYTE byEntry[80][672];
    DWORD dwValue[2];
} NET_VIG_MATRIX_SUBSYSTEM_INFO;
typedef struct {
    DWORD dwSize;
    BYTE byEntry[120][732];
    DWORD dwValue[2];
} NET_VIG_MATRIX_SUBSYSTEM_INFO_V40;

/* Loop plan of a decode channel (31512 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 31512 */
    DWORD dwListWord;      /* +4 */
    NET_VIG_DECODER_SOURCE_V30 struItem[64];  /* +8 */
    BYTE byRes[16];
} NET_VIG_MATRIX_LOOP_PLAN_ARRAY;

/* Plan decoding of a channel (14124 bytes): 4 groups of 7 items. */
typedef struct {
    DWORD dwValue;
    NET_VIG_DECODER_SOURCE_EX struSource;
} NET_VIG_MATRIX_PLAN_ITEM;
typedef struct {
    DWORD dwSize;          /* +0 14124 */
    BYTE byData[8];        /* +4 */
    NET_VIG_MATRIX_PLAN_ITEM struItem[28];  /* +12 */
} NET_VIG_MATRIX_PLAN_DECODE;

/* Alarm show mode (20 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 20 */
    BYTE byMode;           /* +4 */
    BYTE byRes1;
    WORD wValue;           /* +6 */
    BYTE byData[9];        /* +8 */
    BYTE byRes2[3];
} NET_VIG_ALARM_SHOW_MODE;

/* Code splitter (220 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 220 */
    char sAddress[16];     /* +4 */
    BYTE byRes[128];
    WORD wPort;            /* +148 */
    BYTE byData[70];       /* +150 */
} NET_VIG_CODE_SPLITTER_CFG;

/* Associated decoding (520 bytes). */
typedef struct {
    DWORD dwSize;
    BYTE byValue;          /* +4 */
    BYTE byRes1;
    WORD wValue;           /* +6 */
    BYTE byData[9];        /* +8 */
    BYTE byRes2[3];
    NET_VIG_DECODER_SOURCE_EX struSource;  /* +20 */
} NET_VIG_ASSOCIATE_DECODE;

/* Sub-decoding system joins: 3532 bytes, V40 12532, V41 85492. */
typedef struct {
    DWORD dwSize;
    BYTE byEntry[80][44];
    BYTE byRes[8];
} NET_VIG_SUBDEC_JOIN_INFO;
typedef struct {
    DWORD dwSize;
    BYTE byEntry[120][104];
    BYTE byRes[48];
} NET_VIG_SUBDEC_JOIN_INFO_V40;
typedef struct {
    DWORD dwSize;
    BYTE byEntry[120][712];
    BYTE byRes[48];
} NET_VIG_SUBDEC_JOIN_INFO_V41;

/* Display output configuration, V40 (312 bytes) and V41 (296 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 312 */
    BYTE byData[308];
} NET_VIG_MATRIX_DISPLAY_CFG_V40;
typedef struct {
    DWORD dwSize;          /* +0 296 */
    BYTE byData[292];
} NET_VIG_MATRIX_DISPLAY_CFG_V41;

/* Extended source (624 bytes) and the list of 64 of them (39960 bytes). */
typedef struct {
    DWORD dwSize;          /* +0 624 (a list item: its first word) */
    BYTE byValue1;         /* +4 */
    BYTE byRes1[3];
    BYTE byValue2;         /* +8 */
    BYTE byRes2[3];
    char sAddressA[16];    /* +12 */
    BYTE byRes3[128];
    WORD wPortA;           /* +156 */
    BYTE byByteA;          /* +158 */
    BYTE byRes4[69];
    char sAddressB[16];    /* +228 */
    BYTE byRes5[128];
    WORD wPortB;           /* +372 */
    BYTE bySource[4];      /* +374 */
    BYTE byRes6[4];
    BYTE byValue3[2];      /* +382 */
    BYTE byRes7[64];
    char sUserName[32];    /* +448 */
    char sPassword[16];    /* +480 */
    BYTE byData[128];      /* +496 */
} NET_VIG_DECODER_SOURCE_EXTENDED;
typedef struct {
    DWORD dwSize;          /* +0 39960 */
    DWORD dwListWord;      /* +4 */
    NET_VIG_DECODER_SOURCE_EXTENDED struItem[64];
    BYTE byRes[16];
} NET_VIG_DECODER_SOURCE_LIST_EX;

NET_VIG_API BOOL NET_VIG_MatrixStartDynamic(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE *lpDynamicInfo);
NET_VIG_API BOOL NET_VIG_MatrixStartDynamic_V30(LONG lUserID, DWORD dwDecChanNum,
                                                NET_VIG_DECODER_SOURCE_V30 *lpDynamicInfo);
NET_VIG_API BOOL NET_VIG_MatrixStopDynamic(LONG lUserID, DWORD dwDecChanNum);
NET_VIG_API BOOL NET_VIG_MatrixSetRemotePlay(LONG lUserID, DWORD dwDecChanNum, NET_VIG_MATRIX_REMOTE_PLAY *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetRemotePlayControl(LONG lUserID, DWORD dwDecChanNum, DWORD dwControlCode,
                                                    DWORD dwInValue, DWORD *lpOutValue);
NET_VIG_API BOOL NET_VIG_MatrixGetRemotePlayStatus(LONG lUserID, DWORD dwDecChanNum,
                                                   NET_VIG_MATRIX_REMOTE_PLAY_STATUS *lpOuter);
NET_VIG_API BOOL NET_VIG_UploadLogo(LONG lUserID, DWORD dwDispChanNum, NET_VIG_LOGO_HEADER *lpDispLogoCfg,
                                    char *sLogoBuffer);
NET_VIG_API BOOL NET_VIG_LogoSwitch(LONG lUserID, DWORD dwDecChan, DWORD dwLogoSwitch);
NET_VIG_API BOOL NET_VIG_MatrixGetDeviceStatus(LONG lUserID, NET_VIG_MATRIX_DEVICE_STATUS *lpDecoderCfg);
NET_VIG_API BOOL NET_VIG_MatrixGetDeviceStatus_V41(LONG lUserID, NET_VIG_MATRIX_DEVICE_STATUS_V41 *lpDecoderCfg);
NET_VIG_API BOOL NET_VIG_MatrixGetDecChanCfg(LONG lUserID, DWORD dwDecChan, NET_VIG_DECODER_CHAN_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetDecChanCfg(LONG lUserID, DWORD dwDecChan, NET_VIG_DECODER_CHAN_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetSubSystemInfo(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetSubSystemInfo(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixGetSubSystemInfo_V40(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetSubSystemInfo_V40(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 *lpInfo);
NET_VIG_API BOOL NET_VIG_MatrixSetLoopPlanArray(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_LOOP_PLAN_ARRAY *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopPlanArray(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_LOOP_PLAN_ARRAY *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetPlanDecode(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_PLAN_DECODE *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetPlanDecode(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_PLAN_DECODE *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetAlarmShowMode(LONG lUserID, NET_VIG_ALARM_SHOW_MODE *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetAlarmShowMode(LONG lUserID, NET_VIG_ALARM_SHOW_MODE *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixAlarmShowControl(LONG lUserID, DWORD dwDecChan, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_MatrixAlarmTurn(LONG lUserID, DWORD dwDecChan, DWORD dwValue);
NET_VIG_API BOOL NET_VIG_MatrixSetCodeSplitter(LONG lUserID, DWORD dwDecChan, NET_VIG_CODE_SPLITTER_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetCodeSplitter(LONG lUserID, DWORD dwDecChan, NET_VIG_CODE_SPLITTER_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_SetCodeSplitterAssociate(LONG lUserID, DWORD dwValue1, DWORD dwValue2,
                                                  NET_VIG_CODE_SPLITTER_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_GetCodeSplitterAssociate(LONG lUserID, DWORD dwValue1, DWORD dwValue2,
                                                  NET_VIG_CODE_SPLITTER_CFG *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixStartDynamicAssociateDecode(LONG lUserID, DWORD dwDecChan,
                                                           NET_VIG_ASSOCIATE_DECODE *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo_V40(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO_V40 *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO_V41 *lpInter);
NET_VIG_API BOOL NET_VIG_GetPTZProtocol_Ex(LONG lUserID, LONG lChannel, NET_VIG_PTZ_PROTOCOL_LIST *lpPtzList);
NET_VIG_API BOOL NET_VIG_MatrixGetDisplayCfg_V40(LONG lUserID, DWORD dwDispChanNum,
                                                 NET_VIG_MATRIX_DISPLAY_CFG_V40 *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixSetDisplayCfg_V40(LONG lUserID, DWORD dwDispChanNum,
                                                 NET_VIG_MATRIX_DISPLAY_CFG_V40 *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixGetDisplayCfg_V41(LONG lUserID, DWORD dwDispChanNum,
                                                 NET_VIG_MATRIX_DISPLAY_CFG_V41 *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixSetDisplayCfg_V41(LONG lUserID, DWORD dwDispChanNum,
                                                 NET_VIG_MATRIX_DISPLAY_CFG_V41 *lpDisplayCfg);
NET_VIG_API BOOL NET_VIG_MatrixSetRemotePlay_V41(LONG lUserID, DWORD dwDecChanNum,
                                                 NET_VIG_MATRIX_REMOTE_PLAY_V41 *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixSetLoopDecChanInfo_EX(LONG lUserID, DWORD dwDecChanNum,
                                                     NET_VIG_DECODER_SOURCE_LIST_EX *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixGetLoopDecChanInfo_EX(LONG lUserID, DWORD dwDecChanNum,
                                                     NET_VIG_DECODER_SOURCE_LIST_EX *lpInter);
NET_VIG_API BOOL NET_VIG_MatrixStartDynamic_EX(LONG lUserID, DWORD dwDecChanNum,
                                               NET_VIG_DECODER_SOURCE_EXTENDED *lpDynamicInfo);

#ifdef __cplusplus
}
#endif

#endif /* BREVANT_H */
