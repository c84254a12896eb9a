/*
 * Keeps a TinyXML document together with a cursor that marks one element, and does look-ups, edits
 * and printing relative to it. Text is checked for size and nesting before TinyXML builds the
 * tree; callers then search forward among siblings, step into or out of levels, and print the
 * element they stand on. A second pointer remembers the parent when the cursor is inside an
 * element without child elements, so that entering and leaving stay balanced. At most one of the
 * two pointers is set, and removals must move the cursor off a node that is freed.
 */
#include "ability/XmlDoc.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include <tinyxml.h>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves past a quoted value starting at text[i] (a quote); returns the index
// after the closing quote, or `length` when it never closes.
size_t SkipQuoted(const char *text, size_t length, size_t i) {
    const char quote = text[i];
    const void *end = memchr(text + i + 1, quote, length - i - 1);
    return end ? (size_t)(static_cast<const char *>(end) - text) + 1 : length;
}

// Moves to the end of the markup that starts at text[i] (after its '<' and
// first character): attribute values in quotes are skipped the way the
// parser reads them. Sets `*selfClosing` when the markup ends with "/>".
size_t SkipMarkup(const char *text, size_t length, size_t i, bool *selfClosing) {
    *selfClosing = false;
    // A quote opens a value only after '=', with blanks allowed between. In <a b = "x>y"> the
    // first '>' is therefore skipped, while a stray quote elsewhere cannot swallow the elements
    // after it and lower the depth.
    bool afterEquals = false;
    while (i < length) {
        const char c = text[i];
        if (c == '>') return i + 1;
        if (c == '/' && i + 1 < length && text[i + 1] == '>') {
            *selfClosing = true;
            return i + 2;
        }
        if ((c == '"' || c == '\'') && afterEquals) {
            i = SkipQuoted(text, length, i);
            afterEquals = false;
            continue;
        }
        if (c == '=') {
            afterEquals = true;
        } else if (!IsSpace(c)) {
            afterEquals = false;
        }
        ++i;
    }
    return length;
}

size_t SkipPast(const char *text, size_t length, size_t i, const char *end) {
    const size_t n = strlen(end);
    for (; i + n <= length; ++i)
        if (memcmp(text + i, end, n) == 0) return i + n;
    return length;
}

// The deepest element nesting of the text as the parser would build it (an
// upper bound for texts that do not parse), stopping once it passes `limit`.
int NestingDepth(const char *text, size_t length, int limit) {
    // Self-closing elements do not raise the depth: <a><b/><c></c></a> goes to 1 at a, stays 1 at
    // b, reaches 2 at c and returns 2.
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    while (i < length && deepest <= limit) {
        const void *lt = memchr(text + i, '<', length - i);
        if (!lt) break;
        i = (size_t)(static_cast<const char *>(lt) - text) + 1;
        if (i >= length) break;
        bool selfClosing = false;
        if (text[i] == '/') {
            i = SkipMarkup(text, length, i + 1, &selfClosing);
            // A surplus end tag must not push the depth below zero, or later nesting would be
            // counted too low.
            if (depth > 0) --depth;
        } else if (length - i >= 3 && memcmp(text + i, "!--", 3) == 0) {
            // A '<' inside a comment or CDATA section is no element and must not be counted.
            i = SkipPast(text, length, i + 3, "-->");
        } else if (length - i >= 8 && memcmp(text + i, "![CDATA[", 8) == 0) {
            i = SkipPast(text, length, i + 8, "]]>");
        } else if (text[i] == '!' || text[i] == '?') {
            i = SkipMarkup(text, length, i + 1, &selfClosing);
        } else {
            i = SkipMarkup(text, length, i, &selfClosing);
            if (!selfClosing && ++depth > deepest) deepest = depth;
        }
    }
    return deepest;
}

TiXmlElement *PrevSiblingElement(TiXmlElement *element) {
    for (TiXmlNode *n = element->PreviousSibling(); n; n = n->PreviousSibling())
        if (TiXmlElement *e = n->ToElement()) return e;
    return nullptr;
}

std::string Print(const TiXmlNode &node) {
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    node.Accept(&printer);
    return printer.Str();
}

}  // namespace

namespace {

// Texts keep their blanks (" 0" is not "0"); blank-only texts between
// elements are still dropped. Set once, before the first document exists.
void KeepBlanksInTexts() {
    static std::once_flag once;
    // The setting is static in TinyXML and applies to every document in the process.
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

}  // namespace

CXmlDoc::CXmlDoc() : m_doc(new TiXmlDocument()) { KeepBlanksInTexts(); }

CXmlDoc::~CXmlDoc() = default;

// The copy's cursor goes to its own root, not to the place where the other document stood.
CXmlDoc::CXmlDoc(const CXmlDoc &other) : m_doc(new TiXmlDocument(*other.m_doc)) {
    m_cursor = m_doc->RootElement();
}

CXmlDoc &CXmlDoc::operator=(const CXmlDoc &other) {
    if (this != &other) {
        m_doc.reset(new TiXmlDocument(*other.m_doc));
        SetCursor(m_doc->RootElement());
    }
    return *this;
}

void CXmlDoc::SetCursor(TiXmlElement *element) {
    m_cursor = element;
    m_emptyLevelOf = nullptr;
}

// Marks a place inside `holder` when it has no child elements: look-ups fail there, and
// LeaveElement returns to `holder`.
void CXmlDoc::SetEmptyLevel(TiXmlElement *holder) {
    m_cursor = nullptr;
    m_emptyLevelOf = holder;
}

void CXmlDoc::Clear() {
    m_doc->Clear();
    m_doc->ClearError();
    // The old cursor would point at a deleted element.
    SetCursor(nullptr);
}

// ---- navigation ------------------------------------------------------------

bool CXmlDoc::FindElement(const char *name) {
    // Searches from the cursor itself forward among its siblings, never back or down; a failed
    // search does not move a set cursor. With siblings A, B, C and the cursor on B, "C" is found,
    // after which "A" fails and the cursor stays on C.
    if (!name) return false;
    if (!m_cursor) {
        // Falling back to the root here would let a look-up inside an empty element match the
        // document's root.
        if (m_emptyLevelOf) return false;
        TiXmlElement *root = m_doc->RootElement();
        if (!root) return false;
        SetCursor(root);
    }
    for (TiXmlElement *e = m_cursor; e; e = e->NextSiblingElement()) {
        if (strcmp(e->Value(), name) == 0) {
            SetCursor(e);
            return true;
        }
    }
    return false;
}

bool CXmlDoc::EnterElement() {
    if (!m_cursor) return false;
    TiXmlElement *child = m_cursor->FirstChildElement();
    if (!child) {
        // The result is false, yet the level has been entered, so a matching LeaveElement is still
        // needed. Only a call without a cursor changes nothing.
        SetEmptyLevel(m_cursor);
        return false;
    }
    SetCursor(child);
    return true;
}

bool CXmlDoc::LeaveElement() {
    if (!m_cursor) {
        if (!m_emptyLevelOf) return false;
        SetCursor(m_emptyLevelOf);
        return true;
    }
    TiXmlNode *parent = m_cursor->Parent();
    // The root's parent is the document, which is no element: the cursor becomes null and the next
    // FindElement starts at the root again.
    SetCursor(parent ? parent->ToElement() : nullptr);
    return m_cursor != nullptr;
}

bool CXmlDoc::NextElement() {
    if (!m_cursor) return false;
    TiXmlElement *next = m_cursor->NextSiblingElement();
    // On the last element the cursor stays put.
    if (!next) return false;
    SetCursor(next);
    return true;
}

bool CXmlDoc::PrevNode() {
    if (!m_cursor) return false;
    TiXmlElement *prev = PrevSiblingElement(m_cursor);
    if (!prev) return false;
    SetCursor(prev);
    return true;
}

bool CXmlDoc::ResetToRoot() {
    SetCursor(m_doc->RootElement());
    return m_cursor != nullptr;
}

// ---- reading ---------------------------------------------------------------

std::string CXmlDoc::GetText() const {
    if (!m_cursor) return {};
    // TinyXML gives text only when it is the first child, so <a><b/>x</a> reads as "".
    const char *text = m_cursor->GetText();
    return text ? text : "";
}

std::string CXmlDoc::GetTagName() const { return m_cursor ? m_cursor->Value() : ""; }

std::string CXmlDoc::GetAttribute(const char *name) const {
    if (!m_cursor || !name) return {};
    const char *value = m_cursor->Attribute(name);
    return value ? value : "";
}

std::string CXmlDoc::GetFirstAttributeValue() const {
    if (!m_cursor) return {};
    const TiXmlAttribute *first = m_cursor->FirstAttribute();
    return first ? first->Value() : "";
}

// ---- editing ---------------------------------------------------------------

bool CXmlDoc::SetChildText(const char *name, const char *text) {
    // Looks at the cursor's own level, so the caller must enter the parent first. The cursor stays
    // on the element found, which makes a series of calls depend on element order.
    if (!FindElement(name)) return false;
    const char *value = text ? text : "";
    TiXmlNode *first = m_cursor->FirstChild();
    if (!first) {
        // An empty element gains the text.
        m_cursor->LinkEndChild(new TiXmlText(value));
    } else if (first->ToText()) {
        // On an element SetValue would change the tag name, hence the check for a text node.
        first->SetValue(value);
    }
    // A first child that is an element keeps its name: only texts are set.
    return true;
}

bool CXmlDoc::SetAttribute(const char *name, const char *value) {
    if (!m_cursor || !name) return false;
    m_cursor->SetAttribute(name, value ? value : "");
    return true;
}

bool CXmlDoc::AddRoot(const char *name) {
    if (!name) return false;
    m_doc->LinkEndChild(new TiXmlElement(name));
    // If the document already had a root, the new one is appended after it and the cursor goes to
    // the first.
    return ResetToRoot();
}

bool CXmlDoc::AddChild(const char *name) {
    if (!m_cursor || !name) return false;
    TiXmlNode *added = m_cursor->LinkEndChild(new TiXmlElement(name));
    // The cursor moves onto the new child; call LeaveElement before adding a sibling.
    SetCursor(added ? added->ToElement() : nullptr);
    return m_cursor != nullptr;
}

bool CXmlDoc::AddChildWithText(const char *name, const char *text) {
    if (!AddChild(name)) return false;
    m_cursor->LinkEndChild(new TiXmlText(text ? text : ""));
    return true;
}

bool CXmlDoc::AddChildCopy(const CXmlDoc &other) {
    if (!m_cursor || !other.m_cursor) return false;
    // Clone copies the whole subtree, so the result does not depend on the other document's
    // lifetime.
    TiXmlNode *added = m_cursor->LinkEndChild(other.m_cursor->Clone());
    if (!added) return false;
    SetCursor(added->ToElement());
    return true;
}

bool CXmlDoc::RemoveCurrent() {
    if (!m_cursor) return false;
    TiXmlNode *parent = m_cursor->Parent();
    if (!parent) return false;
    // RemoveChild frees the node, so the parent has to be fetched beforehand. Removing the root
    // leaves no cursor.
    parent->RemoveChild(m_cursor);
    SetCursor(parent->ToElement());
    return true;
}

bool CXmlDoc::RemoveChildNamed(const char *name) {
    if (!m_cursor || !name) return false;
    // Only the first child of that name goes; duplicates stay, and the cursor does not move.
    TiXmlElement *child = m_cursor->FirstChildElement(name);
    if (!child) return false;
    return m_cursor->RemoveChild(child);
}

bool CXmlDoc::RemoveChildNamedWithText(const char *name, const char *text) {
    if (!m_cursor || !name) return false;
    const std::string wanted = text ? text : "";
    for (TiXmlElement *child = m_cursor->FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        const char *value = child->GetText();
        // A child without text matches a null or empty `text`. Returning at once matters, as
        // `child` is freed.
        if (wanted == (value ? value : "")) return m_cursor->RemoveChild(child);
    }
    return false;
}

bool CXmlDoc::RemoveNthChild(uint32_t n) {
    if (!m_cursor) return false;
    // Counting starts at 1 and covers elements only; 0 is taken as 1. An `n` beyond the last child
    // removes nothing and still gives true.
    if (n == 0) n = 1;
    uint32_t index = 0;
    for (TiXmlElement *child = m_cursor->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (++index == n) {
            m_cursor->RemoveChild(child);
            break;
        }
    }
    return true;
}

bool CXmlDoc::RemovePrevSibling() {
    if (!m_cursor || !m_cursor->Parent()) return false;
    TiXmlElement *prev = PrevSiblingElement(m_cursor);
    return prev && m_cursor->Parent()->RemoveChild(prev);
}

bool CXmlDoc::RemoveNextElement() {
    if (!m_cursor || !m_cursor->Parent()) return false;
    TiXmlElement *next = m_cursor->NextSiblingElement();
    return next && m_cursor->Parent()->RemoveChild(next);
}

bool CXmlDoc::RemoveCurrentToFirstSibling() {
    if (!m_cursor || !m_cursor->Parent()) return false;
    TiXmlNode *parent = m_cursor->Parent();
    parent->RemoveChild(m_cursor);
    // Going back to the first sibling lets the next forward search see all that remain.
    TiXmlElement *first = parent->FirstChildElement();
    if (first) {
        SetCursor(first);
    } else if (parent->ToElement()) {
        SetEmptyLevel(parent->ToElement());
    } else {
        SetCursor(nullptr);
    }
    return true;
}

bool CXmlDoc::RemoveCurrentKeepPlace() {
    if (!m_cursor || !m_cursor->Parent()) return false;
    TiXmlNode *parent = m_cursor->Parent();
    // Both neighbours are read before the removal frees the current node. From A, B, C, removing B
    // lands on C and removing C lands on B; an only child leaves an empty level, so LeaveElement
    // still reaches the parent.
    TiXmlElement *next = m_cursor->NextSiblingElement();
    TiXmlElement *prev = PrevSiblingElement(m_cursor);
    parent->RemoveChild(m_cursor);
    if (next) {
        SetCursor(next);
    } else if (prev) {
        SetCursor(prev);
    } else if (parent->ToElement()) {
        SetEmptyLevel(parent->ToElement());
    } else {
        SetCursor(nullptr);
    }
    return true;
}

// ---- whole document --------------------------------------------------------

void CXmlDoc::Parse(const char *text) { ParseChecked(text); }

bool CXmlDoc::ParseChecked(const char *text) {
    Clear();
    if (!text) return false;
    // Reading one character past the limit tells a text of exactly the maximum from a longer one
    // without scanning all of it.
    const size_t length = strnlen(text, kXmlDocMaxText + 1);
    // Oversized or too deeply nested texts stay unparsed: the document is empty.
    if (length > kXmlDocMaxText) return false;
    // TinyXML handles nested elements recursively, so the depth limit also bounds stack use.
    if (NestingDepth(text, length, kXmlDocMaxDepth) > kXmlDocMaxDepth) return false;
    m_doc->Parse(text);
    // After a syntax error the elements read so far may remain in the document, and Parse drops
    // this result.
    return !m_doc->Error();
}

int32_t CXmlDoc::WriteToBuffer(char *buffer, uint32_t size, uint32_t *length) const {
    if (!m_cursor) return kXmlWriteNoElement;
    const std::string text = Print(*m_cursor);
    // The terminating zero needs room too: 99 characters fit in a size of 100, not 99. On failure
    // the buffer and `*length` stay untouched.
    if (!buffer || (uint64_t)text.size() + 1 > size) return kXmlWriteNoBuffer;
    // Clears the whole buffer, which also supplies the terminating zero; `*length` does not count
    // it.
    memset(buffer, 0, size);
    memcpy(buffer, text.data(), text.size());
    if (length) *length = (uint32_t)text.size();
    return kXmlWriteOk;
}

bool CXmlDoc::WriteDocument(char *buffer, uint32_t size, uint32_t *length) const {
    // Prints everything in the document wherever the cursor stands, and leaves the bytes after the
    // terminating zero as they were.
    const std::string text = Print(*m_doc);
    if (!buffer || (uint64_t)text.size() + 1 > size) return false;
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    if (length) *length = (uint32_t)text.size();
    return true;
}

std::string CXmlDoc::ToText() const { return m_cursor ? Print(*m_cursor) : std::string(); }

bool CXmlDoc::SaveToFile(const char *path) const { return path && m_doc->SaveFile(path); }
