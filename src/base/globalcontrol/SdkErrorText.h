// The table of error texts and its lookup.
#ifndef SDK_ERROR_TEXT_H
#define SDK_ERROR_TEXT_H

#include <stddef.h>
#include <stdint.h>

struct SdkErrorTextRow {
    int32_t code;
    const char *text;
};

extern const SdkErrorTextRow kSdkErrorTexts[];
extern const size_t kSdkErrorTextCount;

// The text of any code; codes without a row read "Unknown Error".
const char *GetErrorMsgByCode(int32_t code);

#endif  // SDK_ERROR_TEXT_H
