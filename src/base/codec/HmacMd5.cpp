/*
 * Computes an HMAC-MD5 in one pass with nettle: key, then text, then digest, with the context
 * wiped last.
 */
#include "base/codec/HmacMd5.h"

#include <nettle/hmac.h>
#include <string.h>

int32_t HmacMd5(const uint8_t *text, size_t textLength, const uint8_t *key, size_t keyLength, uint8_t output[16]) {
    if (!output || (!text && textLength != 0) || (!key && keyLength != 0)) return -1;
    // Gives nettle a valid pointer when a null key comes with length zero.
    static const uint8_t kEmpty[1] = {0};
    hmac_md5_ctx context;
    hmac_md5_set_key(&context, keyLength, key ? key : kEmpty);
    if (textLength != 0) hmac_md5_update(&context, textLength, text);
    hmac_md5_digest(&context, MD5_DIGEST_SIZE, output);
    // The context holds the key's pads.
    explicit_bzero(&context, sizeof(context));
    return 0;
}
