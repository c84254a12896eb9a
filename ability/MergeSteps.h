// Small cursor steps the chapter merges share: entering an element in both
// documents, walking down a path and back, and writing the merged chapter.
#ifndef ABILITY_MERGE_STEPS_H
#define ABILITY_MERGE_STEPS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "ability/XmlDoc.h"

namespace mergesteps {

// Both have `name` at their level: both enter it (true). Otherwise nothing is
// entered; a template that has it stands on it.
inline bool EnterBoth(CXmlDoc &tmpl, CXmlDoc &device, const char *name) {
    if (!tmpl.FindElement(name) || !device.FindElement(name)) return false;
    tmpl.EnterElement();
    device.EnterElement();
    return true;
}

inline void LeaveBoth(CXmlDoc &tmpl, CXmlDoc &device) {
    tmpl.LeaveElement();
    device.LeaveElement();
}

// Finds and enters each name in turn; `*entered` counts the levels entered
// (an element without children counts: its empty level is left like any
// other). True when every name was found.
inline bool EnterPath(CXmlDoc &doc, std::initializer_list<const char *> names, int *entered) {
    *entered = 0;
    for (const char *name : names) {
        if (!doc.FindElement(name)) return false;
        doc.EnterElement();
        ++*entered;
    }
    return true;
}

inline void LeaveLevels(CXmlDoc &doc, int levels) {
    for (int i = 0; i < levels; ++i) doc.LeaveElement();
}

// Both documents walk down the same path, each level only when both have it.
// `*entered` counts the levels both entered. True when both have the whole path.
inline bool EnterPathBoth(CXmlDoc &tmpl, CXmlDoc &device, std::initializer_list<const char *> names, int *entered) {
    *entered = 0;
    for (const char *name : names) {
        if (!EnterBoth(tmpl, device, name)) return false;
        ++*entered;
    }
    return true;
}

inline void LeaveLevelsBoth(CXmlDoc &tmpl, CXmlDoc &device, int levels) {
    for (int i = 0; i < levels; ++i) LeaveBoth(tmpl, device);
}

// The last step of every chapter merge: with the template's cursor at the
// chapter's level, the chapter marked "mix" is written and the cursor leaves
// to DecviceAbility; a template without the chapter clears the output and
// gives 1006.
inline int32_t WriteMixedChapter(CXmlDoc &tmpl, const char *chapter, char *output, uint32_t outputSize,
                                 uint32_t *length) {
    if (tmpl.FindElement(chapter)) {
        tmpl.SetAttribute("xmlType", "mix");
        const int32_t result = tmpl.WriteToBuffer(output, outputSize, length);
        tmpl.LeaveElement();
        return result;
    }
    if (output && outputSize) memset(output, 0, outputSize);
    return kXmlWriteNoElement;
}

// A copy of the element under the cursor of `source`, kept apart from its
// document so that it can be appended elsewhere later.
class KeptElement {
public:
    void Take(const CXmlDoc &source) {
        m_holder = CXmlDoc();
        m_holder.AddRoot("Kept");
        m_has = m_holder.AddChildCopy(source);
    }
    bool Has() const { return m_has; }
    // Appends the copy as the last child of the target's current element;
    // the target's cursor stays where it was.
    void AppendTo(CXmlDoc &target) const {
        if (m_has && target.AddChildCopy(m_holder)) target.LeaveElement();
    }
    // The length of the kept element printed ("" without one: 0).
    size_t PrintedSize() const { return m_has ? m_holder.ToText().size() : 0; }
    // The text of the kept element's first child element ("" without one).
    std::string FirstChildText() const {
        if (!m_has) return {};
        CXmlDoc probe(m_holder);
        if (!probe.EnterElement() || !probe.EnterElement()) return {};
        return probe.GetText();
    }

private:
    CXmlDoc m_holder;
    bool m_has = false;
};

}  // namespace mergesteps

#endif  // ABILITY_MERGE_STEPS_H
