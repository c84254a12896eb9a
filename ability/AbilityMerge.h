// Merging a device's own capability answer into the local template of the
// same chapter: the template keeps its structure and element order, takes
// the device's values where the device has the same element and loses the
// elements the device reports as absent. Elements only the device has are
// never added. Every helper works at the current level of both cursors, the
// template first; look-ups search forward from the cursor, so a merge names
// the elements in the template's order.
#ifndef ABILITY_MERGE_H
#define ABILITY_MERGE_H

#include <stdint.h>

#include "ability/XmlDoc.h"

// Both have `name`: the template's text becomes the device's.
bool CopyChildText(CXmlDoc &tmpl, CXmlDoc &device, const char *name);
// The template has `name`: with the device having it too, the listed child
// texts are copied inside it; else the template's element is removed.
bool MergeOrRemoveElement(CXmlDoc &tmpl, CXmlDoc &device, const char *name, const char *child1,
                          const char *child2 = nullptr, const char *child3 = nullptr);
// Both have `name`: the listed child texts are copied inside it.
bool MergeChildTexts(CXmlDoc &tmpl, CXmlDoc &device, const char *name, const char *child1,
                     const char *child2 = nullptr, const char *child3 = nullptr);
// Both have `name`: a device text "0" removes the template's element (the
// cursor returns to the first element of the level), any other is copied.
bool CopyTextOrRemoveIfZero(CXmlDoc &tmpl, CXmlDoc &device, const char *name);
// The template has `name`: copied when the device has it, else removed.
bool CopyTextOrRemove(CXmlDoc &tmpl, CXmlDoc &device, const char *name);
// Appends a copy of `name` to its parent; the cursor ends on the parent's
// first child element.
bool DuplicateElement(CXmlDoc &doc, const char *name);

// The basic capability chapter: merges the device's BasicCapability into the
// template (cursor at its root level) and writes the template's chapter,
// marked "mix", into `output`. Returns 0, 1001 or 1006. keepCounts keeps the
// template's VideoInNum, AudioInNum and AnalogChannelNum.
int32_t MergeBasicCapability(CXmlDoc &tmpl, CXmlDoc &device, char *output, uint32_t outputSize, uint32_t *length,
                             bool keepCounts);
void MergeHardwareCapability(CXmlDoc &tmpl, CXmlDoc &device, bool keepCounts);
void MergeSoftwareCapability(CXmlDoc &tmpl, CXmlDoc &device);

// Camera parameter blocks (one level of a channel's camera parameters): when
// the template has the block, the device having it merges the listed
// sub-elements (each dropped when the device lacks it), the device lacking it
// drops the whole block.
void MergeWhiteBalance(CXmlDoc &tmpl, CXmlDoc &device);
void MergeExposure(CXmlDoc &tmpl, CXmlDoc &device);
void MergeGammaCorrection(CXmlDoc &tmpl, CXmlDoc &device);
void MergeWdr(CXmlDoc &tmpl, CXmlDoc &device);
void MergeDayNightFilter(CXmlDoc &tmpl, CXmlDoc &device);
void MergeBacklight(CXmlDoc &tmpl, CXmlDoc &device);
void MergeLowLightLimit(CXmlDoc &tmpl, CXmlDoc &device);
void MergeImageStabilize(CXmlDoc &tmpl, CXmlDoc &device);
void MergeDigitalNoiseReduction(CXmlDoc &tmpl, CXmlDoc &device);
void MergeAutoFocusMode(CXmlDoc &tmpl, CXmlDoc &device);
void MergeAutoExposureMode(CXmlDoc &tmpl, CXmlDoc &device);
void MergeZoomPara(CXmlDoc &tmpl, CXmlDoc &device);
void MergeSnapExposure(CXmlDoc &tmpl, CXmlDoc &device);
void MergeDynamicContrast(CXmlDoc &tmpl, CXmlDoc &device);

#endif  // ABILITY_MERGE_H
