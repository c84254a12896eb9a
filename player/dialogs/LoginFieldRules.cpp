/*
 * Checks the login fields by running an ordered table of rules and returning the text number of
 * the first that fails, or 0. Rules may also trim the field they test, so ValidateLoginFields
 * changes its argument and later rules see the trimmed text. The parsing and trimming helpers work
 * on bytes and do not depend on the locale for white space.
 */
#include "dialogs/LoginFieldRules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

/* UTF-8 sequences a device refuses in user names and passwords, the full-width percent sign among them. */
const char *const kForbidden[] = {"%", "'", "\xEF\xBC\x85", "/", ":", "*", "?", "\"", "<", ">", "|", "\\", "&"};

// The fields are passed by non-const reference so that a rule can trim them in place. The lambdas
// must stay without captures to convert to this plain function pointer.
struct Rule {
    DWORD failureText;
    bool (*passes)(LoginFields &fields);
};

/* In the order the dialog checks them; the first failure is the one shown. */
const Rule kRules[] = {
    {90, [](LoginFields &f) {
         f.address = TrimWhiteSpace(f.address);
         return IsValidDeviceAddress(f.address);
     }},
    {91, [](LoginFields &f) { return f.port >= 1 && f.port <= 65535; }},
    {92, [](LoginFields &f) {
         // The length rule that follows counts the bytes of this trimmed name, so it must stay
         // after this one.
         f.userName = TrimWhiteSpace(f.userName);
         return !f.userName.empty() && IsFreeOfForbiddenChars(f.userName);
     }},
    {93, [](LoginFields &f) { return f.userName.size() <= kMaxLoginUserNameBytes; }},
    {94, [](LoginFields &f) {
         // Unlike the user name, an empty password passes.
         f.password = TrimWhiteSpace(f.password);
         return IsFreeOfForbiddenChars(f.password);
     }},
    {95, [](LoginFields &f) { return f.password.size() <= kMaxLoginPasswordBytes; }},
    {96, [](LoginFields &f) { return f.channel > 0; }},
};

} // namespace

std::string TrimWhiteSpace(const std::string &text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsWhiteSpace(text[first]))
        ++first;
    while (last > first && IsWhiteSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool IsValidDeviceAddress(const std::string &text)
{
    const std::string address = TrimWhiteSpace(text);
    if (address.empty() || address.front() == '.' || address.back() == '.')
        return false;
    int dots = 0;
    int part = 0;
    for (const char c : address) {
        if (c == '.') {
            ++dots;
            part = 0;
        } else if (c >= '0' && c <= '9') {
            part = part * 10 + (c - '0');
            // Testing after each digit refuses 256 at its third digit and keeps a long run of
            // digits from overflowing part.
            if (part > 255)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3;
}

bool IsFreeOfForbiddenChars(const std::string &text)
{
    const std::string trimmed = TrimWhiteSpace(text);
    for (const char *forbidden : kForbidden) {
        // The search compares whole byte sequences, so the three-byte percent sign matches only as
        // a complete character.
        if (trimmed.find(forbidden) != std::string::npos)
            return false;
    }
    return true;
}

LONG ParseFieldInteger(const std::string &text)
{
    const std::string digits = TrimWhiteSpace(text);
    if (digits.empty())
        return 0;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a new one.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    // The whole text must be consumed: "80a" stops at the a and gives 0, the same result as an
    // empty field or a typed 0.
    if (errno != 0 || end == nullptr || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<LONG>(value);
}

DWORD ValidateLoginFields(LoginFields &fields)
{
    // Fields whose rules come after the failing one are neither checked nor trimmed.
    for (const Rule &rule : kRules) {
        if (!rule.passes(fields))
            return rule.failureText;
    }
    return 0;
}
