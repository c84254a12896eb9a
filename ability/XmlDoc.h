// An XML document with a cursor on one of its elements. Navigation is
// relative to the cursor and moves it; edits act at the cursor. The ability
// component reads, merges and prints every template, device answer and
// condition text through this class.
//
// Besides an element the cursor can stand on an empty level: inside an
// element that has no child element (after an EnterElement that found none,
// or after the last child element of a level was removed). Nothing is found
// there, and LeaveElement returns to the element that holds the level, so
// that an enter/leave pair always ends where it began.
#ifndef ABILITY_XML_DOC_H
#define ABILITY_XML_DOC_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// Longest text that Parse accepts (the ability buffers hold 1 MB).
constexpr size_t kXmlDocMaxText = 1048576;
// Deepest element nesting that Parse accepts; deeper texts are refused
// before the recursive parser sees them.
constexpr int kXmlDocMaxDepth = 200;

// Result codes of WriteToBuffer (the ability component's codes).
constexpr int32_t kXmlWriteOk = 0;
constexpr int32_t kXmlWriteNoBuffer = 1001;
constexpr int32_t kXmlWriteNoElement = 1006;

class CXmlDoc {
public:
    CXmlDoc();
    virtual ~CXmlDoc();
    // The copy has its own document; its cursor is on its root element.
    CXmlDoc(const CXmlDoc &other);
    CXmlDoc &operator=(const CXmlDoc &other);

    // Navigation: true when the cursor moved or the element was found.
    bool FindElement(const char *name);
    bool EnterElement();
    bool LeaveElement();
    bool NextElement();
    bool PrevNode();
    bool ResetToRoot();

    // Reading: "" without cursor or value.
    std::string GetText() const;
    std::string GetTagName() const;
    std::string GetAttribute(const char *name) const;
    std::string GetFirstAttributeValue() const;
    bool HasCursor() const { return m_cursor != nullptr; }

    // Editing at the cursor.
    bool SetChildText(const char *name, const char *text);
    bool SetAttribute(const char *name, const char *value);
    bool AddRoot(const char *name);
    bool AddChild(const char *name);
    bool AddChildWithText(const char *name, const char *text);
    bool AddChildCopy(const CXmlDoc &other);
    bool RemoveCurrent();
    bool RemoveChildNamed(const char *name);
    bool RemoveChildNamedWithText(const char *name, const char *text);
    bool RemoveNthChild(uint32_t n);
    bool RemovePrevSibling();
    bool RemoveNextElement();
    // Removes the current element; the cursor goes to the first child
    // element of its parent, or to the parent's empty level when none is left.
    bool RemoveCurrentToFirstSibling();
    // Removes the current element; the cursor goes to the element that
    // followed it, else to the one before it, else to the empty level.
    bool RemoveCurrentKeepPlace();

    // Whole document.
    void Parse(const char *text);
    bool ParseChecked(const char *text);
    int32_t WriteToBuffer(char *buffer, uint32_t size, uint32_t *length) const;
    bool WriteDocument(char *buffer, uint32_t size, uint32_t *length) const;
    std::string ToText() const;
    bool SaveToFile(const char *path) const;

private:
    void Clear();
    void SetCursor(TiXmlElement *element);
    void SetEmptyLevel(TiXmlElement *holder);

    std::unique_ptr<TiXmlDocument> m_doc;
    TiXmlElement *m_cursor = nullptr;
    TiXmlElement *m_emptyLevelOf = nullptr;  // set only while the cursor is null
};

#endif  // ABILITY_XML_DOC_H
