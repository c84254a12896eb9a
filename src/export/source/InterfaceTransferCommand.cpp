// Exported transfer functions that send one device command of their own: the
// audio control, whose two values the device interprets.
#include "Brevant.h"
#include "export/source/ConfigCommandRun.h"

extern "C" {

BOOL NET_VIG_AudioCtrl(LONG lUserID, DWORD dwValue1, DWORD dwValue2) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue1;
    c.words[1] = dwValue2;
    c.wordCount = 2;
    return cfgcmd::RunExport("NET_VIG_AudioCtrl", c);
}

}  // extern "C"
